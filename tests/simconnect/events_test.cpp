#include "tests/simconnect/sim_fixture.h"

namespace ozk::test {
namespace {

std::array<DWORD, 3> lf_event(const Received &message) {
    const auto event = message.as<SIMCONNECT_RECV_EVENT>();
    return {event.uGroupID, event.uEventID, event.dwData};
}

void lf_subscribeAll(HANDLE handle) {
    const std::pair<DWORD, const char *> events[] = {{201, "Sim"},           {202, "ObjectAdded"},
                                                     {203, "ObjectRemoved"}, {205, "PositionChanged"},
                                                     {206, "FlightLoaded"},  {204, "Frame"}};
    for (const auto &[id, name] : events)
        ASSERT_EQ(SimConnect_SubscribeToSystemEvent(handle, id, name), S_OK);
}

TEST_F(SimConnectTest, SystemEventsReachTheirSubscribers) {
    start();
    lf_subscribeAll(handle_);
    // Subscribing to Sim reports the present state without waiting for a change; the 1 says that a
    // flight is running.
    const auto running = next(SIMCONNECT_RECV_ID_EVENT);
    ASSERT_TRUE(running);
    EXPECT_EQ(lf_event(*running), (std::array<DWORD, 3>{0xFFFFFFFF, 201, 1}));

    // Frames stepped before the last subscription, the one for Frame, has arrived would not be
    // sent to this client.
    serverSaw("SubscribeToSystemEvent", 6);
    server_->stepFrames(2);
    for (int k = 0; k < 2; ++k) {
        const auto frame = next(SIMCONNECT_RECV_ID_EVENT_FRAME);
        ASSERT_TRUE(frame);
        const auto f = frame->as<SIMCONNECT_RECV_EVENT_FRAME>();
        EXPECT_EQ(f.uEventID, 204u);
        EXPECT_EQ(f.fFrameRate, 30.0f);
        EXPECT_EQ(f.fSimSpeed, 1.0f);
    }

    server_->setFlightRunning(false);
    server_->positionChanged();
    const auto stopped = next(SIMCONNECT_RECV_ID_EVENT);
    const auto moved = next(SIMCONNECT_RECV_ID_EVENT);
    ASSERT_TRUE(stopped && moved);
    EXPECT_EQ(lf_event(*stopped), (std::array<DWORD, 3>{0xFFFFFFFF, 201, 0}));
    EXPECT_EQ(lf_event(*moved), (std::array<DWORD, 3>{0xFFFFFFFF, 205, 0}));

    server_->flightLoaded("C:\\Users\\pilot\\Documents\\Prepar3D v5 Files\\default.fxml");
    const auto loaded = next(SIMCONNECT_RECV_ID_EVENT_FILENAME);
    ASSERT_TRUE(loaded);
    // 24 bytes of event header, 260 for the path and 4 of flags make 288, whatever the path's
    // length.
    EXPECT_EQ(loaded->bytes.size(), 288u);
    EXPECT_EQ(loaded->u32(16), 206u);
    EXPECT_EQ(loaded->text(24), "C:\\Users\\pilot\\Documents\\Prepar3D v5 Files\\default.fxml");

    // Unsubscribed, frames stop; the next PositionChanged shows that nothing came before it.
    ASSERT_EQ(SimConnect_UnsubscribeFromSystemEvent(handle_, 204), S_OK);
    serverSaw("UnsubscribeFromSystemEvent");
    server_->stepFrames(3);
    server_->positionChanged();
    ASSERT_TRUE(next(SIMCONNECT_RECV_ID_EVENT));
    // The two frames taken earlier are still counted; a third would mean that the cancelled
    // subscription was still served.
    EXPECT_EQ(all(SIMCONNECT_RECV_ID_EVENT_FRAME).size(), 2u);
}

TEST_F(SimConnectTest, SimIsReportedOnceAFlightRuns) {
    simstandin::SimOptions options;
    options.flightRunning = false;
    start(options);
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(handle_, 201, "Sim"), S_OK);
    // The lower-case name is matched as the same event, so this is refused as a repeat (26), not
    // as an unknown name (7).
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(handle_, 201, "sim"), S_OK);
    const DWORD twice = lastPacketId();
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(handle_, 207, "Pause"), S_OK);
    const DWORD unknown = lastPacketId();
    const auto first = next(SIMCONNECT_RECV_ID_EXCEPTION);
    const auto second = next(SIMCONNECT_RECV_ID_EXCEPTION);
    ASSERT_TRUE(first && second);
    EXPECT_EQ((std::array{first->u32(12), first->u32(16)}), (std::array<DWORD, 2>{26, twice}));
    EXPECT_EQ((std::array{second->u32(12), second->u32(16), second->u32(20)}), (std::array<DWORD, 3>{7, unknown, 2}));
    // Both exceptions have arrived, so the first subscription has been handled too, and with no
    // flight running it brought no event.
    EXPECT_TRUE(all(SIMCONNECT_RECV_ID_EVENT).empty());

    server_->setFlightRunning(true);
    const auto running = next(SIMCONNECT_RECV_ID_EVENT);
    ASSERT_TRUE(running);
    EXPECT_EQ(lf_event(*running), (std::array<DWORD, 3>{0xFFFFFFFF, 201, 1}));
}

TEST_F(SimConnectTest, InjectedExceptionsAndUnknownMessagesArrive) {
    start();
    server_->sendException(SIMCONNECT_EXCEPTION_LOAD_FLIGHTPLAN_FAILED, 77, 2);
    server_->sendUnknownMessage(99, "abcd");
    const auto exception = next(SIMCONNECT_RECV_ID_EXCEPTION);
    const auto unknown = next(99);
    ASSERT_TRUE(exception && unknown);
    EXPECT_EQ((std::array{exception->u32(12), exception->u32(16), exception->u32(20)}),
              (std::array<DWORD, 3>{23, 77, 2}));
    // Size 16 (12 header bytes and 4 of text), then version 4 and kind 0x63, which is 99. The
    // explicit length keeps the string from ending at its first NUL.
    EXPECT_EQ(unknown->bytes, std::string("\x10\0\0\0\x04\0\0\0\x63\0\0\0abcd", 16));
}

} // namespace
} // namespace ozk::test
