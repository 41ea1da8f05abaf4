// One simulator frame's worth of SimConnect work for 300 AI objects: the frame event dispatched and
// 300 position sets sent, through the client, to a peer on 127.0.0.1 that only reads.
#include "simlink/sim_calls.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string lf_u32(DWORD value) {
    return std::string(reinterpret_cast<const char *>(&value), 4);
}

std::string lf_serverMessage(DWORD id, std::string_view payload) {
    return lf_u32(static_cast<DWORD>(12 + payload.size())) + lf_u32(4) + lf_u32(id) + std::string(payload);
}

// Accepts one client, answers its Open and reads everything it sends afterwards.
class ReadingPeer {
public:
    ReadingPeer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listen_, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(listen_, 1) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        reader_ = std::thread([this] { serve(); });
    }
    ~ReadingPeer() {
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        reader_.join();
        if (client_ >= 0) ::close(client_);
    }
    std::uint16_t port() const { return port_; }
    int client() const { return client_; }

private:
    void serve() {
        const int fd = ::accept(listen_, nullptr, nullptr);
        if (fd < 0) return;
        char buffer[65536];
        if (::recv(fd, buffer, 296, MSG_WAITALL) != 296) return;
        const std::string open = lf_serverMessage(SIMCONNECT_RECV_ID_OPEN, std::string(296, '\0'));
        const int on = 1; // each frame event leaves at once, as a simulator's would
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        client_ = fd; // set before the OPEN goes out, so it is visible once the client has opened
        ::send(fd, open.data(), open.size(), MSG_NOSIGNAL);
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
    }

    int listen_ = -1;
    std::atomic<int> client_{-1};
    std::uint16_t port_ = 0;
    std::thread reader_;
};

int framesSeen = 0;

void lf_onMessage(SIMCONNECT_RECV *message, DWORD, void *) {
    if (message->dwID == SIMCONNECT_RECV_ID_EVENT_FRAME) ++framesSeen;
}

void BM_FrameWith300PositionSets(benchmark::State &state) {
    ozk::test::TempFolder folder;
    ozk::test::CurrentFolder current(folder.path());
    ReadingPeer peer;
    std::ofstream("SimConnect.cfg") << "[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort=" << peer.port() << "\n";
    HANDLE handle = nullptr;
    if (gf_simOpen(handle) != S_OK) {
        state.SkipWithError("open failed");
        return;
    }
    gf_simDispatch(handle, lf_onMessage); // the OPEN

    std::vector<AiPositionSet> sets(300);
    for (std::uint32_t i = 0; i < sets.size(); ++i) {
        sets[i] = AiPositionSet{50.0 + i * 1e-4, 8.5, 0.01, 0, 1.2, 350, 0, 0, 100 + i};
    }
    const std::string frame = lf_serverMessage(SIMCONNECT_RECV_ID_EVENT_FRAME,
                                               lf_u32(0xFFFFFFFFu) + lf_u32(204) + lf_u32(0) +
                                                   std::string("\0\0\xF0\x41", 4) + std::string("\0\0\x80\x3F", 4));
    for (auto _ : state) {
        ::send(peer.client(), frame.data(), frame.size(), MSG_NOSIGNAL);
        const int before = framesSeen;
        while (framesSeen == before)
            gf_simDispatch(handle, lf_onMessage);
        for (const auto &set : sets)
            gf_simSetAiPosition(handle, set);
    }
    DWORD lastId = 0;
    if (gf_simLastSendId(handle, lastId) != S_OK) state.SkipWithError("connection failed");
    gf_simClose(handle);
}

BENCHMARK(BM_FrameWith300PositionSets)->Unit(benchmark::kMicrosecond);

} // namespace
