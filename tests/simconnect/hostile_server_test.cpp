// The client against servers of our own making that misbehave: a first message cut short, and a
// server that stops reading.
#include "platform/clock.h"
#include "platform/simconnect/simconnect.h"
#include "standins/simulator/wire.h"
#include "tests/simconnect/raw_socket.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

namespace ozk::test {
namespace {

std::string lf_openReply() {
    return simstandin::gf_openMessage("Stand-in", {5, 3, 17, 28160}, {5, 3, 0, 0});
}

class HostileServer : public ::testing::Test {
protected:
    HostileServer() : current_(folder_.path()) {}
    ~HostileServer() override {
        if (handle_) SimConnect_Close(handle_);
    }
    // Opens the client on the server, which takes the Open and answers with the reply.
    HRESULT open(RawServer &server, const std::string &reply) {
        std::ofstream(folder_.path() / "SimConnect.cfg")
            << "[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort=" << server.port() << "\n";
        HRESULT opened = E_FAIL;
        std::thread opener([&] { opened = SimConnect_Open(&handle_, "VLMR_P3D", nullptr, 0, nullptr, 0); });
        server.accept();
        server.receive(296);
        server.send(reply);
        opener.join();
        return opened;
    }

    TempFolder folder_;
    CurrentFolder current_;
    HANDLE handle_ = nullptr;
};

TEST_F(HostileServer, OpenFailsOnAFirstMessageTooShortForItsKind) {
    struct Case {
        const char *name;
        std::size_t size; // of the OPEN sent, its size field saying so
        bool opens;
    };
    const Case cases[] = {{"header only", 12, false}, {"a byte short", 307, false}, {"whole", 308, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string reply = lf_openReply().substr(0, c.size);
        const auto size = static_cast<std::uint32_t>(c.size);
        std::memcpy(reply.data(), &size, sizeof size);
        RawServer server;
        EXPECT_EQ(open(server, reply) == S_OK, c.opens);
        EXPECT_EQ(handle_ != nullptr, c.opens);
        if (handle_) {
            SimConnect_Close(handle_);
            handle_ = nullptr;
        }
    }
}

TEST_F(HostileServer, CloseIsBoundedWhenTheServerStopsReading) {
    RawServer server(4096); // and it reads nothing after the Open
    ASSERT_EQ(open(server, lf_openReply()), S_OK);
    // Requests until the client refuses more: its writer is then stuck in a send the server never takes.
    const std::vector<char> record(SIMCONNECT_MAX_PACKET_SIZE - 36);
    int queued = 0;
    while (queued < 2000 && SimConnect_SetDataOnSimObject(handle_, 401, 1, 0, 0, static_cast<DWORD>(record.size()),
                                                          const_cast<char *>(record.data())) == S_OK)
        ++queued;
    ASSERT_LT(queued, 2000);

    // The flush time passes on the test clock; the close must not wait for the socket's send timeout.
    ManualClock clock(SystemTime{}, true);
    setClock(&clock);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SimConnect_Close(handle_), S_OK);
    const auto took = std::chrono::steady_clock::now() - start;
    setClock(nullptr);
    handle_ = nullptr;
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_TRUE(server.clientEnded());
}

} // namespace
} // namespace ozk::test
