// The wait of a thread that only dispatches: it returns for a message, a closed connection or a
// stop request, and not before.
#include "tests/simconnect/sim_fixture.h"

#include "standins/simulator/wire.h"

#include <future>
#include <stdexcept>

namespace ozk::test {
namespace {

using namespace std::chrono_literals;

TEST_F(SimConnectTest, WaitForMessageEndsForMessageCloseOrStop) {
    const struct {
        const char *trigger;
        std::function<void(simstandin::SimServer &, std::stop_source &)> act;
    } cases[] = {
        {"message", [](auto &server, auto &) { server.sendRaw(simstandin::gf_eventMessage(0xFFFFFFFF, 201, 1)); }},
        {"closed", [](auto &server, auto &) { server.dropConnections(); }},
        {"stop", [](auto &, auto &stop) { stop.request_stop(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trigger);
        start();
        std::stop_source stop;
        auto waited =
            std::async(std::launch::async, [&] { return simconnect::waitForMessage(handle_, stop.get_token()); });
        EXPECT_EQ(waited.wait_for(20ms), std::future_status::timeout) << "nothing to deliver yet";
        c.act(*server_, stop);
        ASSERT_EQ(waited.wait_for(5s), std::future_status::ready);
        EXPECT_EQ(waited.get(), S_OK);
        SimConnect_Close(handle_);
        handle_ = nullptr;
    }
    EXPECT_EQ(simconnect::waitForMessage(nullptr, {}), E_INVALIDARG);
}

// Messages received but left undelivered by a procedure that threw end the wait at once.
TEST_F(SimConnectTest, WaitForMessageReturnsForUndeliveredMessages) {
    start();
    server_->sendRaw(simstandin::gf_eventMessage(0xFFFFFFFF, 201, 1) + simstandin::gf_eventMessage(0xFFFFFFFF, 201, 0));
    const auto throwing = [](SIMCONNECT_RECV *, DWORD, void *) { throw std::runtime_error("handler"); };
    ASSERT_TRUE(server_->waitUntil([&] {
        try {
            SimConnect_CallDispatch(handle_, throwing, nullptr);
        } catch (const std::runtime_error &) {
            return true;
        }
        return false;
    }));
    std::stop_source stop;
    EXPECT_EQ(simconnect::waitForMessage(handle_, stop.get_token()), S_OK);
    dispatchOnce();
    EXPECT_EQ(all(SIMCONNECT_RECV_ID_EVENT).size(), 1u) << "the second message";
}

} // namespace
} // namespace ozk::test
