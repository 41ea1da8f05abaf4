// Requests made while a dispatch delivers its messages (a frame's position sets) leave together once the
// dispatch ends, also when a handler throws; another thread's request leaves at once, dispatch or not.
#include "tests/simconnect/sim_fixture.h"

#include "standins/simulator/wire.h"

#include <stdexcept>
#include <thread>

namespace ozk::test {
namespace {

constexpr const char *subscribe = "SubscribeToSystemEvent";

struct Dispatching {
    HANDLE handle;
    simstandin::SimServer &server;
    std::size_t before; // subscriptions the server saw before
    bool sawTheOthers = false;
};

// Ten requests of the handler, then one of another thread, which goes out while the handler waits for it.
void lf_waitingHandler(SIMCONNECT_RECV *message, DWORD, void *context) {
    auto &d = *static_cast<Dispatching *>(context);
    if (message->dwID != SIMCONNECT_RECV_ID_EVENT) return;
    for (DWORD k = 0; k < 10; ++k)
        SimConnect_SubscribeToSystemEvent(d.handle, 500 + k, "Frame");
    std::thread([&] { SimConnect_SubscribeToSystemEvent(d.handle, 600, "Pause"); }).join();
    d.sawTheOthers = d.server.waitForCalls(subscribe, d.before + 11);
}

void lf_throwingHandler(SIMCONNECT_RECV *message, DWORD, void *context) {
    auto &d = *static_cast<Dispatching *>(context);
    if (message->dwID != SIMCONNECT_RECV_ID_EVENT) return;
    for (DWORD k = 0; k < 10; ++k)
        SimConnect_SubscribeToSystemEvent(d.handle, 700 + k, "Frame");
    throw std::runtime_error("handler");
}

TEST_F(SimConnectTest, ADispatchsRequestsLeaveWhenItEndsAndAnotherThreadsAtOnce) {
    start();
    Dispatching d{handle_, *server_, server_->callCount(subscribe)};
    server_->sendRaw(simstandin::gf_eventMessage(0xFFFFFFFF, 201, 1));
    ASSERT_TRUE(server_->waitUntil([&] {
        SimConnect_CallDispatch(handle_, lf_waitingHandler, &d);
        return d.sawTheOthers;
    }));
    // A handler that throws: its requests leave all the same.
    server_->sendRaw(simstandin::gf_eventMessage(0xFFFFFFFF, 201, 1));
    bool thrown = false;
    ASSERT_TRUE(server_->waitUntil([&] {
        try {
            SimConnect_CallDispatch(handle_, lf_throwingHandler, &d);
        } catch (const std::runtime_error &) {
            thrown = true;
        }
        return thrown;
    }));
    serverSaw(subscribe, d.before + 21);
}

} // namespace
} // namespace ozk::test
