// One simulator frame's worth of SimConnect work for 300 AI objects: the frame event dispatched and,
// from its handler as the connection thread does, 300 position sets sent through the client to a peer on
// 127.0.0.1 that only reads, with the wake-ups of the client's writer thread per frame; the frame
// flush of the connection thread, timed for as long as it holds simRequestMutex; and the share of
// one core the connection thread takes while its pump idles against the stand-in simulator.
#include "frame/exit.h"
#include "run_state/exit_request.h"
#include "simlink/sim_calls.h"
#include "simlink/sim_client.h"
#include "simlink/sim_handlers.h"
#include "standins/simulator/sim_server.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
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
    // Segments with data that came from the client: one for each of its writes that the network did not
    // have to split.
    std::uint32_t dataSegmentsIn() const {
        tcp_info info{};
        socklen_t length = sizeof info;
        return ::getsockopt(client_, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 ? info.tcpi_data_segs_in : 0;
    }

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
HANDLE frameHandle = nullptr;
std::vector<AiPositionSet> frameSets;

// A frame's position sets are made while its event is delivered, as the connection thread's frame
// flush makes them.
void lf_onMessage(SIMCONNECT_RECV *message, DWORD, void *) {
    if (message->dwID != SIMCONNECT_RECV_ID_EVENT_FRAME) return;
    ++framesSeen;
    for (const auto &set : frameSets)
        gf_simSetAiPosition(frameHandle, set);
}

std::set<std::string> lf_threadIds() {
    std::set<std::string> ids;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(entry.path().filename().string());
    return ids;
}

// The voluntary context switches of the thread: each is one wait, so one wake-up after it.
long lf_waits(const std::string &threadId) {
    std::ifstream status("/proc/self/task/" + threadId + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    return 0;
}

void BM_FrameWith300PositionSets(benchmark::State &state) {
    ozk::test::TempFolder folder;
    ozk::test::CurrentFolder current(folder.path());
    ReadingPeer peer;
    std::ofstream("SimConnect.cfg") << "[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort=" << peer.port() << "\n";
    HANDLE handle = nullptr;
    // The frame's requests and the client's writer thread on one processor, as the scheduler may put them
    // in the program: a writer woken too early would take turns with the requests.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    cpu_set_t all;
    pthread_getaffinity_np(pthread_self(), sizeof all, &all);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    const std::set<std::string> before = lf_threadIds();
    if (gf_simOpen(handle) != S_OK) {
        state.SkipWithError("open failed");
        return;
    }
    std::string writer; // the one thread the open started
    for (const std::string &id : lf_threadIds())
        if (!before.contains(id)) writer = id;
    frameHandle = handle;
    frameSets.clear();
    gf_simDispatch(handle, lf_onMessage); // the OPEN

    for (std::uint32_t i = 0; i < 300; ++i)
        frameSets.push_back(AiPositionSet{50.0 + i * 1e-4, 8.5, 0.01, 0, 1.2, 350, 0, 0, 100 + i});
    const std::string frame = lf_serverMessage(SIMCONNECT_RECV_ID_EVENT_FRAME,
                                               lf_u32(0xFFFFFFFFu) + lf_u32(204) + lf_u32(0) +
                                                   std::string("\0\0\xF0\x41", 4) + std::string("\0\0\x80\x3F", 4));
    const long waitsBefore = lf_waits(writer);
    const std::uint32_t segmentsBefore = peer.dataSegmentsIn();
    for (auto _ : state) {
        ::send(peer.client(), frame.data(), frame.size(), MSG_NOSIGNAL);
        const int seen = framesSeen;
        while (framesSeen == seen)
            gf_simDispatch(handle, lf_onMessage);
    }
    const auto frames = static_cast<double>(state.iterations());
    state.counters["writer_wakeups_per_frame"] = static_cast<double>(lf_waits(writer) - waitsBefore) / frames;
    state.counters["writes_per_frame"] = static_cast<double>(peer.dataSegmentsIn() - segmentsBefore) / frames;
    DWORD lastId = 0;
    if (gf_simLastSendId(handle, lastId) != S_OK) state.SkipWithError("connection failed");
    gf_simClose(handle);
    pthread_setaffinity_np(pthread_self(), sizeof all, &all);
}

BENCHMARK(BM_FrameWith300PositionSets)->Unit(benchmark::kMicrosecond);

// The flush of one frame: 300 position sets, 200 client events, one creation and one removal, all
// sent under simRequestMutex. The time is the time the lock is held.
void BM_FrameFlushHoldsTheLock(benchmark::State &state) {
    ozk::test::TempFolder folder;
    ozk::test::CurrentFolder current(folder.path());
    ReadingPeer peer;
    std::ofstream("SimConnect.cfg") << "[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort=" << peer.port() << "\n";
    gf_resetSimQueues();
    gf_reserveSimQueues();
    HANDLE handle = nullptr;
    if (gf_simOpen(handle) != S_OK) {
        state.SkipWithError("open failed");
        return;
    }
    simConnectHandle = handle;
    AiCreateRequest creation{};
    creation.initPos = {50.03, 8.56, 364, 0, 0, 90, 1, 0};
    creation.callsign = "DLH4AB";
    creation.liveryTitle = "Airbus A320 Lufthansa";
    creation.hexId = 4000001;
    for (auto _ : state) {
        {
            std::lock_guard lock(simRequestMutex);
            for (std::uint32_t i = 0; i < 300; ++i)
                aiPositionRead->push_back(AiPositionSet{50.0 + i * 1e-4, 8.5, 0.01, 0, 1.2, 350, 0, 0, 100 + i});
            for (std::uint32_t i = 0; i < 200; ++i)
                simEventQueue.push_back({100 + i % 300, EventNavLightsSet, 1});
            aiCreateQueue.push_back(creation);
            aiRemoveQueue.push_back(399);
        }
        const auto start = std::chrono::steady_clock::now();
        lf_onSimFrame();
        const auto held = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(held).count());
        pendingCreations.clear();
        // Frames come some milliseconds apart; meanwhile the writer hands the frame's bytes to the peer.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    DWORD lastId = 0;
    if (gf_simLastSendId(handle, lastId) != S_OK || simRequestErrors != 0) state.SkipWithError("requests failed");
    gf_resetSimQueues();
    gf_simClose(handle);
}

BENCHMARK(BM_FrameFlushHoldsTheLock)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

double lf_threadCpuSeconds(pthread_t thread) {
    clockid_t clock{};
    timespec spent{};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &spent) != 0) return 0;
    return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) * 1e-9;
}

// SimClient connected to an idle stand-in: the dispatch pump every millisecond with nothing to deliver.
// cpu_percent is the connection thread's share of one core.
void BM_IdlePumpShareOfACore(benchmark::State &state) {
    ozk::test::TempFolder folder;
    ozk::test::CurrentFolder current(folder.path());
    ozk::simstandin::SimServer server;
    std::ofstream("SimConnect.cfg") << "[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort=" << server.port() << "\n";
    gf_resetSimQueues();
    exitInProgress = false;
    p3dVersionAtStart = 5;
    simConnectThread = std::jthread(SimClient);
    if (!server.waitForCalls("SetNotificationGroupPriority", 1)) {
        state.SkipWithError("no connection");
        simConnectThread = std::jthread();
        return;
    }
    const pthread_t thread = simConnectThread.native_handle();
    double share = 0;
    for (auto _ : state) {
        const double cpuBefore = lf_threadCpuSeconds(thread);
        const auto wallBefore = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        share = (lf_threadCpuSeconds(thread) - cpuBefore) / wall;
    }
    state.counters["cpu_percent"] = share * 100;
    simConnectThread = std::jthread();
    gf_resetSimQueues();
}

BENCHMARK(BM_IdlePumpShareOfACore)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
