// The SimConnect operations over one TCP connection per handle. Requests are appended to an outbox
// under the connection's lock and written by the connection's writer thread, so a burst of small
// requests costs one lock and a copy each. The requests a dispatch's handlers make (a frame's position
// sets) wake the writer once, when the dispatch returns, and leave in one write; the requests of other
// threads wake it at once. Received bytes are read by whoever dispatches, split into packets and
// delivered one at a time with the lock released.
#include "platform/simconnect/simconnect.h"

#include "platform/clock.h"
#include "platform/simconnect/config.h"
#include "platform/simconnect/protocol.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace ozk {

namespace {

// More queued bytes than this means the server has stopped reading; further requests fail.
constexpr std::size_t maxOutboxBytes = 4 * 1024 * 1024;
// Bytes read from the socket by one dispatch at most, so a flooding server cannot hold it forever.
constexpr std::size_t maxReadPerDispatch = 4 * 1024 * 1024;
// A write the server does not take within this time breaks the connection.
constexpr int sendTimeoutSeconds = 5;
// What is still queued at a close gets this long to go out; then the socket is shut down, which ends a
// send blocked on a server that has stopped reading.
constexpr auto closeFlushTime = std::chrono::milliseconds(500);

struct Connection {
    int fd = -1;
    std::mutex mutex;
    std::condition_variable wake; // the writer: outbox filled or closing
    std::string outbox;
    bool writerIdle = false;     // the writer waits for wake; cleared by whoever wakes it
    std::thread::id dispatching; // the thread inside CallDispatch; none outside it
    bool writerDone = false;     // the writer has ended
    bool closing = false;
    bool failed = false;
    DWORD lastPacketId = 0;
    std::string inbox;            // received bytes; those before inboxRead are delivered
    std::size_t inboxRead = 0;    //
    std::uint64_t streamRead = 0; // stream offset of inbox[inboxRead]
    ScDefinitions definitions;
    SimConnectLogProc log = nullptr;
    std::thread writer;
};

bool lf_sendAll(int fd, const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

void lf_writerLoop(Connection &c) {
    std::string sending;
    std::unique_lock lock(c.mutex);
    for (;;) {
        while (c.outbox.empty() && !c.closing) {
            c.writerIdle = true;
            c.wake.wait(lock);
        }
        c.writerIdle = false;
        if (c.outbox.empty()) {
            c.writerDone = true;
            return;
        }
        sending.swap(c.outbox);
        lock.unlock();
        const bool sent = lf_sendAll(c.fd, sending);
        sending.clear();
        lock.lock();
        if (!sent) {
            c.failed = true;
            c.outbox.clear();
        }
    }
}

// Appends what the socket holds to the inbox, without waiting; with the lock held. The server
// closing the socket or a read error marks the connection failed.
void lf_receive(Connection &c) {
    if (c.inboxRead > 0) {
        c.inbox.erase(0, c.inboxRead);
        c.inboxRead = 0;
    }
    char buffer[16384];
    std::size_t total = 0;
    while (!c.failed && total < maxReadPerDispatch) {
        const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            c.inbox.append(buffer, static_cast<std::size_t>(got));
            total += static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) c.failed = true;
            return;
        }
    }
}

// Takes the next complete packet that ends at or before the stream offset `end` into `message`
// (8-byte aligned storage); with the lock held. A broken size field fails the connection.
std::optional<DWORD> lf_takePacket(Connection &c, std::uint64_t end, std::vector<std::uint64_t> &message) {
    for (;;) {
        DWORD size = 0;
        const std::string_view rest(c.inbox.data() + c.inboxRead, c.inbox.size() - c.inboxRead);
        const ScFrame frame = gf_nextServerPacket(rest, size);
        if (frame == ScFrame::Broken) {
            c.failed = true;
            c.inbox.clear();
            c.inboxRead = 0;
            return std::nullopt;
        }
        if (frame == ScFrame::NeedMore || c.streamRead + size > end) return std::nullopt;
        message.resize((size + 7) / 8);
        char *bytes = reinterpret_cast<char *>(message.data());
        std::memcpy(bytes, rest.data(), size);
        c.inboxRead += size;
        c.streamRead += size;
        if (gf_prepareServerMessage(bytes, size, c.definitions)) return size;
    }
}

// Queues one request: `fill` adds the fields after the header.
template <class Fill> HRESULT lf_request(HANDLE handle, ScFunction function, Fill fill) {
    auto *c = static_cast<Connection *>(handle);
    if (!c) return E_INVALIDARG;
    bool wakeWriter = false;
    {
        std::lock_guard lock(c->mutex);
        if (c->failed || c->closing || c->outbox.size() > maxOutboxBytes) return E_FAIL;
        ScPacketBuilder packet(c->outbox, function, c->lastPacketId + 1);
        fill(packet);
        packet.finish();
        ++c->lastPacketId;
        // A dispatch's handlers leave the wake-up to the end of the dispatch.
        if (c->dispatching != std::this_thread::get_id()) std::swap(wakeWriter, c->writerIdle);
    }
    // Woken outside the lock, so that the writer does not wake only to wait for it.
    if (wakeWriter) c->wake.notify_one();
    return S_OK;
}

// Marks the calling thread as dispatching; at the end (also when a handler throws) the writer is woken
// when the handlers' requests wait for it.
class DispatchScope {
public:
    explicit DispatchScope(Connection &c) : c_(c) {
        std::lock_guard lock(c_.mutex);
        c_.dispatching = std::this_thread::get_id();
    }
    ~DispatchScope() {
        bool wakeWriter = false;
        {
            std::lock_guard lock(c_.mutex);
            c_.dispatching = std::thread::id();
            if (!c_.outbox.empty()) std::swap(wakeWriter, c_.writerIdle);
        }
        if (wakeWriter) c_.wake.notify_one();
    }
    DispatchScope(const DispatchScope &) = delete;
    DispatchScope &operator=(const DispatchScope &) = delete;

private:
    Connection &c_;
};

std::optional<sockaddr_in> lf_resolve(const SimConnectServer &server) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(server.address.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
    sockaddr_in address;
    std::memcpy(&address, found->ai_addr, sizeof address);
    freeaddrinfo(found);
    address.sin_port = htons(server.port);
    return address;
}

// Waits for the socket to become ready in 1 ms slices until the deadline of the program clock.
bool lf_waitReady(int fd, short events, SteadyTime deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, 1);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
        if (gf_steadyNow() >= deadline) return false;
    }
}

bool lf_connect(int fd, const sockaddr_in &address, SteadyTime deadline) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS || !lf_waitReady(fd, POLLOUT, deadline)) return false;
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;
    }
    fcntl(fd, F_SETFL, flags);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const timeval timeout{sendTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    return true;
}

// Sends Open and waits until the server's first message is complete in the inbox.
bool lf_handshake(Connection &c, const char *name, SteadyTime deadline) {
    std::string open;
    gf_appendOpenPacket(open, name, 1);
    if (!lf_sendAll(c.fd, open)) return false;
    c.lastPacketId = 1;
    for (;;) {
        lf_receive(c);
        DWORD size = 0;
        const ScFrame frame = gf_nextServerPacket(c.inbox, size);
        if (frame == ScFrame::Packet) {
            // A first message too short for its kind (an OPEN cut short) would be dropped unseen.
            std::vector<std::uint64_t> first((size + 7) / 8);
            std::memcpy(first.data(), c.inbox.data(), size);
            return gf_prepareServerMessage(reinterpret_cast<char *>(first.data()), size, c.definitions);
        }
        if (frame == ScFrame::Broken || c.failed || !lf_waitReady(c.fd, POLLIN, deadline)) return false;
    }
}

} // namespace

} // namespace ozk

using ozk::Connection;
using ozk::ScFunction;
using ozk::ScPacketBuilder;

HRESULT SimConnect_Open(HANDLE *phSimConnect, const char *szName, void *, DWORD, HANDLE, DWORD ConfigIndex) {
    if (!phSimConnect) return E_INVALIDARG;
    *phSimConnect = nullptr;
    const auto server = ozk::gf_readSimConnectCfg("SimConnect.cfg", ConfigIndex);
    if (!server) return E_FAIL;
    const auto address = ozk::lf_resolve(*server);
    if (!address) return E_FAIL;
    auto c = std::make_unique<Connection>();
    c->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (c->fd < 0) return E_FAIL;
    const auto deadline = gf_steadyNow() + std::chrono::milliseconds(SIMCONNECT_OPEN_TIMEOUT_MS);
    if (!ozk::lf_connect(c->fd, *address, deadline) || !ozk::lf_handshake(*c, szName, deadline)) {
        ::close(c->fd);
        return E_FAIL;
    }
    c->writer = std::thread(ozk::lf_writerLoop, std::ref(*c));
    *phSimConnect = c.release();
    return S_OK;
}

HRESULT SimConnect_Close(HANDLE hSimConnect) {
    auto *c = static_cast<Connection *>(hSimConnect);
    if (!c) return E_INVALIDARG;
    {
        std::lock_guard lock(c->mutex);
        c->closing = true;
        c->wake.notify_one();
    }
    const auto deadline = gf_steadyNow() + ozk::closeFlushTime;
    for (;;) {
        {
            std::lock_guard lock(c->mutex);
            if (c->writerDone) break;
        }
        if (gf_steadyNow() >= deadline) break;
        gf_sleepFor(std::chrono::milliseconds(1));
    }
    ::shutdown(c->fd, SHUT_RDWR);
    c->writer.join();
    ::close(c->fd);
    delete c;
    return S_OK;
}

HRESULT SimConnect_SetLog(HANDLE hSimConnect, SimConnectLogProc log) {
    auto *c = static_cast<Connection *>(hSimConnect);
    if (!c) return E_INVALIDARG;
    std::lock_guard lock(c->mutex);
    c->log = log;
    return S_OK;
}

HRESULT SimConnect_CallDispatch(HANDLE hSimConnect, DispatchProc pfcnDispatch, void *pContext) {
    auto *c = static_cast<Connection *>(hSimConnect);
    if (!c || !pfcnDispatch) return E_INVALIDARG;
    std::uint64_t end;
    {
        std::lock_guard lock(c->mutex);
        ozk::lf_receive(*c);
        end = c->streamRead + (c->inbox.size() - c->inboxRead);
    }
    std::vector<std::uint64_t> message;
    bool delivered = false;
    const ozk::DispatchScope scope(*c);
    for (;;) {
        std::optional<DWORD> size;
        std::string refused;
        SimConnectLogProc log;
        {
            std::lock_guard lock(c->mutex);
            size = ozk::lf_takePacket(*c, end, message);
            if (size) refused = ozk::gf_dropRefusedItem(reinterpret_cast<const char *>(message.data()), c->definitions);
            log = c->log;
        }
        if (!size) break;
        if (!refused.empty() && log) log(refused);
        pfcnDispatch(reinterpret_cast<SIMCONNECT_RECV *>(message.data()), *size, pContext);
        delivered = true;
    }
    std::lock_guard lock(c->mutex);
    return c->failed && !delivered ? E_FAIL : S_OK;
}

HRESULT SimConnect_GetLastSentPacketID(HANDLE hSimConnect, DWORD *pdwSendID) {
    auto *c = static_cast<Connection *>(hSimConnect);
    if (!c || !pdwSendID) return E_INVALIDARG;
    std::lock_guard lock(c->mutex);
    if (c->failed) return E_FAIL;
    *pdwSendID = c->lastPacketId;
    return S_OK;
}

HRESULT SimConnect_SubscribeToSystemEvent(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID,
                                          const char *SystemEventName) {
    return ozk::lf_request(hSimConnect, ScFunction::SubscribeToSystemEvent,
                           [&](ScPacketBuilder &p) { p.u32(EventID).text(SystemEventName, 256); });
}

HRESULT SimConnect_UnsubscribeFromSystemEvent(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID) {
    return ozk::lf_request(hSimConnect, ScFunction::UnsubscribeFromSystemEvent,
                           [&](ScPacketBuilder &p) { p.u32(EventID); });
}

HRESULT SimConnect_AddToDataDefinition(HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID DefineID,
                                       const char *DatumName, const char *UnitsName, SIMCONNECT_DATATYPE DatumType,
                                       float fEpsilon, DWORD DatumID) {
    if (!ozk::gf_isValidDataType(DatumType)) return E_INVALIDARG;
    auto *c = static_cast<Connection *>(hSimConnect);
    return ozk::lf_request(hSimConnect, ScFunction::AddToDataDefinition, [&](ScPacketBuilder &p) {
        p.u32(DefineID).text(DatumName, 256).text(UnitsName, 256).u32(DatumType).f32(fEpsilon).u32(DatumID);
        c->definitions[DefineID].push_back({DatumType, c->lastPacketId + 1, DatumName ? DatumName : ""});
    });
}

HRESULT SimConnect_ClearDataDefinition(HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID DefineID) {
    auto *c = static_cast<Connection *>(hSimConnect);
    return ozk::lf_request(hSimConnect, ScFunction::ClearDataDefinition, [&](ScPacketBuilder &p) {
        p.u32(DefineID);
        c->definitions.erase(DefineID);
    });
}

HRESULT SimConnect_MapClientEventToSimEvent(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID,
                                            const char *EventName) {
    return ozk::lf_request(hSimConnect, ScFunction::MapClientEventToSimEvent,
                           [&](ScPacketBuilder &p) { p.u32(EventID).text(EventName, 256); });
}

HRESULT SimConnect_AddClientEventToNotificationGroup(HANDLE hSimConnect, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID,
                                                     SIMCONNECT_CLIENT_EVENT_ID EventID, BOOL bMaskable) {
    return ozk::lf_request(hSimConnect, ScFunction::AddClientEventToNotificationGroup,
                           [&](ScPacketBuilder &p) { p.u32(GroupID).u32(EventID).u32(bMaskable ? 1 : 0); });
}

HRESULT SimConnect_SetNotificationGroupPriority(HANDLE hSimConnect, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID,
                                                DWORD uPriority) {
    return ozk::lf_request(hSimConnect, ScFunction::SetNotificationGroupPriority,
                           [&](ScPacketBuilder &p) { p.u32(GroupID).u32(uPriority); });
}

HRESULT SimConnect_TransmitClientEvent(HANDLE hSimConnect, SIMCONNECT_OBJECT_ID ObjectID,
                                       SIMCONNECT_CLIENT_EVENT_ID EventID, DWORD dwData,
                                       SIMCONNECT_NOTIFICATION_GROUP_ID GroupID, SIMCONNECT_EVENT_FLAG Flags) {
    return ozk::lf_request(hSimConnect, ScFunction::TransmitClientEvent, [&](ScPacketBuilder &p) {
        p.u32(ObjectID).u32(EventID).u32(dwData).u32(GroupID).u32(Flags);
    });
}

HRESULT SimConnect_RequestDataOnSimObject(HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID,
                                          SIMCONNECT_DATA_DEFINITION_ID DefineID, SIMCONNECT_OBJECT_ID ObjectID,
                                          SIMCONNECT_PERIOD Period, SIMCONNECT_DATA_REQUEST_FLAG Flags, DWORD origin,
                                          DWORD interval, DWORD limit) {
    return ozk::lf_request(hSimConnect, ScFunction::RequestDataOnSimObject, [&](ScPacketBuilder &p) {
        p.u32(RequestID).u32(DefineID).u32(ObjectID).u32(Period).u32(Flags).u32(origin).u32(interval).u32(limit);
    });
}

HRESULT SimConnect_RequestDataOnSimObjectType(HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID,
                                              SIMCONNECT_DATA_DEFINITION_ID DefineID, DWORD dwRadiusMeters,
                                              SIMCONNECT_SIMOBJECT_TYPE type) {
    return ozk::lf_request(hSimConnect, ScFunction::RequestDataOnSimObjectType,
                           [&](ScPacketBuilder &p) { p.u32(RequestID).u32(DefineID).u32(dwRadiusMeters).u32(type); });
}

HRESULT SimConnect_SetDataOnSimObject(HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID DefineID,
                                      SIMCONNECT_OBJECT_ID ObjectID, SIMCONNECT_DATA_SET_FLAG Flags, DWORD ArrayCount,
                                      DWORD cbUnitSize, void *pDataSet) {
    const DWORD count = ArrayCount == 0 ? 1 : ArrayCount;
    const std::uint64_t size = std::uint64_t{count} * cbUnitSize;
    if (size > SIMCONNECT_MAX_PACKET_SIZE - 36 || (size > 0 && !pDataSet)) return E_INVALIDARG;
    return ozk::lf_request(hSimConnect, ScFunction::SetDataOnSimObject, [&](ScPacketBuilder &p) {
        p.u32(DefineID).u32(ObjectID).u32(Flags).u32(count).u32(cbUnitSize).bytes(pDataSet, size);
    });
}

HRESULT SimConnect_AICreateNonATCAircraft(HANDLE hSimConnect, const char *szContainerTitle, const char *szTailNumber,
                                          SIMCONNECT_DATA_INITPOSITION InitPos, SIMCONNECT_DATA_REQUEST_ID RequestID) {
    return ozk::lf_request(hSimConnect, ScFunction::AICreateNonATCAircraft, [&](ScPacketBuilder &p) {
        p.text(szContainerTitle, 256).text(szTailNumber, 12).bytes(&InitPos, sizeof InitPos).u32(RequestID);
    });
}

HRESULT SimConnect_AIReleaseControl(HANDLE hSimConnect, SIMCONNECT_OBJECT_ID ObjectID,
                                    SIMCONNECT_DATA_REQUEST_ID RequestID) {
    return ozk::lf_request(hSimConnect, ScFunction::AIReleaseControl,
                           [&](ScPacketBuilder &p) { p.u32(ObjectID).u32(RequestID); });
}

HRESULT SimConnect_AIRemoveObject(HANDLE hSimConnect, SIMCONNECT_OBJECT_ID ObjectID,
                                  SIMCONNECT_DATA_REQUEST_ID RequestID) {
    return ozk::lf_request(hSimConnect, ScFunction::AIRemoveObject,
                           [&](ScPacketBuilder &p) { p.u32(ObjectID).u32(RequestID); });
}

HRESULT SimConnect_AISetAircraftFlightPlan(HANDLE hSimConnect, SIMCONNECT_OBJECT_ID ObjectID,
                                           const char *szFlightPlanPath, SIMCONNECT_DATA_REQUEST_ID RequestID) {
    return ozk::lf_request(hSimConnect, ScFunction::AISetAircraftFlightPlan,
                           [&](ScPacketBuilder &p) { p.u32(ObjectID).text(szFlightPlanPath, 260).u32(RequestID); });
}

HRESULT simconnect::waitForMessage(HANDLE hSimConnect, std::stop_token stop) {
    auto *c = static_cast<Connection *>(hSimConnect);
    if (!c) return E_INVALIDARG;
    {
        std::lock_guard lock(c->mutex);
        DWORD size = 0;
        const std::string_view rest(c->inbox.data() + c->inboxRead, c->inbox.size() - c->inboxRead);
        if (c->failed || ozk::gf_nextServerPacket(rest, size) != ozk::ScFrame::NeedMore) return S_OK;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) return S_OK; // the caller's pacing goes on without the wait
    {
        const std::stop_callback onStop(stop, [wake] {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(wake, &one, sizeof one);
        });
        pollfd entries[2] = {{c->fd, POLLIN, 0}, {wake, POLLIN, 0}};
        while (::poll(entries, 2, -1) < 0 && errno == EINTR) {
        }
    }
    ::close(wake);
    return S_OK;
}
