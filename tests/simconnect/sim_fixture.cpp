/*
 * Connects a SimConnect client to a local server and collects what the client delivers. start()
 * creates the server, connect() writes its port into SimConnect.cfg and opens the client, and the
 * waits dispatch on the calling thread into received_. next() reads that vector through the cursor
 * consumed_, while all() rescans it from the beginning.
 */
#include "tests/simconnect/sim_fixture.h"

#include <fstream>
#include <thread>

namespace ozk::test {

namespace {

void lf_keep(SIMCONNECT_RECV *data, DWORD size, void *context) {
    static_cast<std::vector<Received> *>(context)->push_back({std::string(reinterpret_cast<const char *>(data), size)});
}

} // namespace

SimConnectTest::SimConnectTest() : current_(std::make_unique<CurrentFolder>(folder_.path())) {}

SimConnectTest::~SimConnectTest() {
    // The client closes before its server goes, and current_ is given up before folder_, the
    // folder it was made from, is destroyed.
    if (handle_ != nullptr) SimConnect_Close(handle_);
    server_.reset();
    current_.reset();
}

void SimConnectTest::start(simstandin::SimOptions options) {
    server_ = std::make_unique<simstandin::SimServer>(std::move(options));
    connect(server_->port());
}

void SimConnectTest::connect(std::uint16_t port) {
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // SimConnect_Open runs.
    std::ofstream(folder_.path() / "SimConnect.cfg")
        << "[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort=" << port << "\n";
    ASSERT_EQ(SimConnect_Open(&handle_, "VLMR_P3D", nullptr, 0, nullptr, 0), S_OK);
    ASSERT_TRUE(next(SIMCONNECT_RECV_ID_OPEN));
}

void SimConnectTest::dispatchOnce() {
    lastDispatch_ = SimConnect_CallDispatch(handle_, lf_keep, &received_);
}

bool SimConnectTest::pumpUntil(const std::function<bool()> &done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        dispatchOnce();
        // Tested before the deadline, so a success on the last dispatch still counts.
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

std::optional<Received> SimConnectTest::next(DWORD id) {
    std::optional<Received> found;
    pumpUntil([&] {
        // The cursor moves past the match and everything skipped before it: after next(QUIT) has
        // passed an EVENT, next(EVENT) waits for a newer one.
        for (; consumed_ < received_.size() && !found; ++consumed_)
            if (received_[consumed_].id() == id) found = received_[consumed_];
        return found.has_value();
    });
    return found;
}

void SimConnectTest::serverSaw(std::string_view function, std::size_t count) {
    ASSERT_TRUE(server_->waitForCalls(function, count)) << function;
}

std::vector<Received> SimConnectTest::all(DWORD id) const {
    std::vector<Received> found;
    for (const auto &message : received_)
        if (message.id() == id) found.push_back(message);
    return found;
}

DWORD SimConnectTest::lastPacketId() {
    DWORD id = 0;
    EXPECT_EQ(SimConnect_GetLastSentPacketID(handle_, &id), S_OK);
    return id;
}

} // namespace ozk::test
