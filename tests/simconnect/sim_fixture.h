// A SimConnect client connected to a stand-in simulator over 127.0.0.1, in a temporary working
// folder whose SimConnect.cfg names the stand-in's port. Messages the client delivers are kept in order.
#pragma once

#include "platform/simconnect/simconnect.h"
#include "standins/simulator/sim_server.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ozk::test {

// One delivered message, copied.
struct Received {
    std::string bytes;

    DWORD id() const { return u32(8); }
    DWORD u32(std::size_t offset) const {
        DWORD value = 0;
        std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    }
    double f64(std::size_t offset) const {
        double value = 0;
        std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    }
    std::int64_t i64(std::size_t offset) const {
        std::int64_t value = 0;
        std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    }
    template <class T> T as() const {
        T value{};
        std::memcpy(&value, bytes.data(), std::min(sizeof value, bytes.size()));
        return value;
    }
    // A NUL-ended text starting at the offset.
    std::string text(std::size_t offset) const { return std::string(bytes.c_str() + offset); }
};

class SimConnectTest : public ::testing::Test {
protected:
    SimConnectTest();
    ~SimConnectTest() override;

    // Starts the stand-in (once per test) and opens the client; the OPEN message is the first received.
    void start(simstandin::SimOptions options = {});
    // Opens the client on a server at this port of 127.0.0.1.
    void connect(std::uint16_t port);
    // One CallDispatch; what it delivers is kept.
    void dispatchOnce();
    // Dispatches until the predicate holds (at most a few seconds); the last result of CallDispatch is kept.
    bool pumpUntil(const std::function<bool()> &done);
    // Dispatches until a message of the kind arrives after the ones next() has passed; none when none came.
    std::optional<Received> next(DWORD id);
    // Dispatches until the stand-in has seen `count` calls of the function.
    void serverSaw(std::string_view function, std::size_t count = 1);
    std::vector<Received> all(DWORD id) const;
    DWORD lastPacketId();

    TempFolder folder_;
    std::unique_ptr<CurrentFolder> current_;
    std::unique_ptr<simstandin::SimServer> server_;
    HANDLE handle_ = nullptr;
    std::vector<Received> received_;
    std::size_t consumed_ = 0; // messages next() has looked at
    HRESULT lastDispatch_ = S_OK;
};

} // namespace ozk::test
