/*
 * Plays a flight simulator to clients on loopback TCP and lets the calling code drive the
 * simulated world. An I/O thread accepts connections, cuts the incoming bytes into packets and
 * sends replies; an optional second thread advances frames and seconds in real time, which callers
 * can also step by hand. Both threads and the public methods share sessions, objects and counters
 * under one mutex. Outgoing messages are queued in a session's outbox and leave when its socket
 * takes them. A broken session is only marked dead; while the server runs, the I/O loop closes and
 * erases it at the start of a round.
 */
#include "standins/simulator/sim_server.h"

#include "platform/clock.h"
#include "standins/simulator/session.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace ozk::simstandin {

SimObject SimOptions::defaultUser() {
    SimObject user;
    user.kind = ObjectKind::Aircraft;
    user.title = "Stand-in Boeing 737-800";
    user.atcId = "N737SI";
    user.atcModel = "TT:ATCCOM.AC_MODEL_B738.0.text";
    user.latitudeDeg = 50.0379;
    user.longitudeDeg = 8.5622;
    user.headingDeg = 250;
    user.groundAltitudeFt = 364;
    user.staticCgFt = 7.5;
    // 364 + 7.5 = 371.5 ft, which stands the aircraft on the ground.
    user.altitudeFt = user.groundAltitudeFt + user.staticCgFt;
    user.lightStates = lightNav | lightBeacon;
    return user;
}

namespace {

// The reason is taken from errno, which must still hold the failed call's value on entry.
void lf_throwErrno(const char *what) {
    throw std::runtime_error(fmt::format("vlmr-sim: {} failed: {}", what, std::strerror(errno)));
}

// Moves a position along a great circle; one nautical mile is one minute of arc.
void lf_moveAlong(SimObject &object, double distanceNm) {
    constexpr double rad = std::numbers::pi / 180;
    // Distance becomes an angle: 60 NM is one degree, here in radians.
    const double delta = distanceNm / 60 * rad;
    const double lat1 = object.latitudeDeg * rad;
    const double lon1 = object.longitudeDeg * rad;
    const double course = object.headingDeg * rad;
    // The new latitude is also an input to the longitude formula below, so it must come first.
    const double lat2 =
        std::asin(std::sin(lat1) * std::cos(delta) + std::cos(lat1) * std::sin(delta) * std::cos(course));
    const double lon2 = lon1 + std::atan2(std::sin(course) * std::sin(delta) * std::cos(lat1),
                                          std::cos(delta) - std::sin(lat1) * std::sin(lat2));
    object.latitudeDeg = lat2 / rad;
    // Wraps across the date line: 181 becomes -179.
    object.longitudeDeg = std::remainder(lon2 / rad, 360.0);
}

} // namespace

SimServer::SimServer(SimOptions options) : options_(std::move(options)) {
    user_ = options_.user;
    user_.id = options_.userObjectId;
    // Ids count up from above the user's id, so a new object cannot be mistaken for the user
    // aircraft.
    nextObjectId_ = std::max(options_.firstAiObjectId, options_.userObjectId + 1);
    flightRunning_ = options_.flightRunning;
    installedTitles_ = options_.installedTitles;
    // Zero means starting from the system clock.
    zulu_ = options_.zuluEpochSeconds != 0 ? options_.zuluEpochSeconds : gf_systemSeconds();

    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) lf_throwErrno("socket");
    const int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options_.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // With port 0 the system picks a free port; getsockname then overwrites address with the real
    // one, which port_ takes below.
    if (::bind(listenFd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        // close may change errno, so the value is kept for the message. The socket is closed by
        // hand because a constructor that throws gets no destructor call.
        const int error = errno;
        ::close(listenFd_);
        errno = error;
        lf_throwErrno(fmt::format("listening on 127.0.0.1:{}", options_.port).c_str());
    }
    port_ = ntohs(address.sin_port);
    ::fcntl(listenFd_, F_SETFL, O_NONBLOCK);
    // A byte in this pipe ends the I/O thread's poll. Non-blocking ends mean a full pipe cannot
    // stall wake(), and the draining loop stops once the pipe is empty.
    if (::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(listenFd_);
        lf_throwErrno("pipe");
    }
    // The threads start last, as they use the state set above at once.
    io_ = std::thread([this] { ioLoop(); });
    if (options_.realTime) ticker_ = std::thread([this] { tickLoop(); });
}

SimServer::~SimServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // wake() releases the I/O thread from poll, and the notification releases callers of
    // waitUntil.
    wake();
    changed_.notify_all();
    // Both threads must have ended before the descriptors are closed, or they could still use
    // them.
    io_.join();
    if (ticker_.joinable()) ticker_.join();
    for (const auto &session : sessions_)
        ::close(session->fd);
    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
}

void SimServer::wake() {
    const char byte = 1;
    // The result can be ignored: when the pipe is full, a wake-up is already waiting.
    [[maybe_unused]] const auto written = ::write(wakeFds_[1], &byte, 1);
}

// Called with the mutex held. The counter lets waitUntil notice a change that came before it began
// to wait.
void SimServer::changed() {
    ++generation_;
    changed_.notify_all();
}

void SimServer::ioLoop() {
    std::vector<pollfd> fds;
    std::vector<Session *> polled;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            std::vector<int> closed;
            // Sessions are erased only here, before the raw pointers in polled are collected.
            // Those pointers thus stay valid while poll runs without the mutex, even if another
            // thread marks a session dead.
            std::erase_if(sessions_, [&](const std::unique_ptr<Session> &session) {
                if (!session->dead) return false;
                ::close(session->fd);
                closed.push_back(session->index);
                return true;
            });
            // Runs after erase_if, since removing objects walks sessions_ again, and before the
            // poll list is built, so that the removal notices just queued get POLLOUT.
            if (!closed.empty()) {
                eraseObjectsOf(closed);
                changed();
            }
            // Slots 0 and 1 are fixed, so session k is found at fds[k + 2].
            fds.assign({{wakeFds_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}});
            polled.clear();
            for (const auto &session : sessions_) {
                // POLLOUT is asked for only with output waiting; an idle socket is nearly always
                // writable and would make poll return at once, round after round.
                const short events = session->outbox.empty() ? POLLIN : POLLIN | POLLOUT;
                fds.push_back({session->fd, events, 0});
                polled.push_back(session.get());
            }
        }
        // The mutex is free during the wait so that other threads can work. After EINTR the round
        // goes on with revents still zero.
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        if (fds[0].revents != 0) {
            char buffer[64];
            while (::read(wakeFds_[0], buffer, sizeof buffer) > 0) {
            }
        }
        std::lock_guard lock(mutex_);
        // Accepting may grow sessions_, but the sessions are held by unique_ptr, so the pointers
        // in polled still hold. New clients are first polled in the next round.
        if (fds[1].revents & POLLIN) acceptClients();
        for (std::size_t k = 0; k < polled.size(); ++k) {
            const auto events = fds[k + 2].revents;
            // Hang-ups and errors go through the read path too, where recv reports them and the
            // session is marked dead.
            if (events & (POLLIN | POLLHUP | POLLERR)) readFrom(*polled[k]);
            if (events & POLLOUT) writeTo(*polled[k]);
        }
        changed();
    }
}

void SimServer::acceptClients() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto session = std::make_unique<Session>();
        session->fd = fd;
        // Each connection gets its own number, which ties objects (createdBy) and call records to
        // it after it has gone.
        session->index = sessionsAccepted_++;
        sessions_.push_back(std::move(session));
    }
}

void SimServer::readFrom(Session &session) {
    char buffer[65536];
    // The client's end of stream can arrive together with its last packets: those are still served.
    bool ended = false;
    for (;;) {
        const auto received = ::recv(session.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (received < 0 && errno == EINTR) continue;
        // Zero is the client's orderly close; other errors are treated the same way.
        if (received <= 0) {
            ended = true;
            break;
        }
        // Once our side is shut, bytes are read only to find the end of the stream, and are
        // dropped.
        if (!session.halfClosed) session.inbox.append(buffer, static_cast<std::size_t>(received));
    }
    std::size_t start = 0;
    while (!session.dead && !session.closeRequested && session.inbox.size() - start >= 4) {
        // A packet starts with its total size, header included.
        const std::uint32_t size = PacketReader(std::string_view(session.inbox).substr(start)).u32(0);
        // The lower limit also guarantees progress: a size of 0 would leave start where it is and
        // loop forever.
        if (size < clientHeaderSize || size > maxPacketSize) {
            logCall(session, 0, "(bad packet)", fmt::format("size {}", size));
            session.dead = true;
            return;
        }
        // An incomplete packet waits for more bytes. With 250 bytes holding packets of 100 and
        // 200, the first is served and the remaining 150 stay in the inbox.
        if (session.inbox.size() - start < size) break;
        // The packet is a view into the inbox, which must not change until the call returns.
        handlePacket(session, std::string_view(session.inbox).substr(start, size));
        start += size;
    }
    session.inbox.erase(0, start);
    writeTo(session);
    // Set last, because writeTo skips dead sessions and the replies to the final packets would not
    // be sent.
    if (ended) session.dead = true;
}

void SimServer::writeTo(Session &session) {
    while (!session.dead && !session.outbox.empty()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a lost
        // connection into an error instead of a SIGPIPE that would end the process.
        const auto sent = ::send(session.fd, session.outbox.data(), session.outbox.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        // The rest stays queued until poll reports the socket writable.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (sent < 0) {
            session.dead = true;
            return;
        }
        session.outbox.erase(0, static_cast<std::size_t>(sent));
    }
    // Only the sending side is shut, once all output is handed over, so the client can read
    // everything before it sees the end of the stream.
    if (session.closeRequested && !session.halfClosed && session.outbox.empty()) {
        ::shutdown(session.fd, SHUT_WR);
        session.halfClosed = true;
    }
}

// Only queues; writeTo sends. Nothing can be added after closeRequested is set, so a last message
// has to be queued before the flag.
void SimServer::sendTo(Session &session, std::string message) {
    if (session.dead || session.closeRequested) return;
    session.outbox += message;
}

void SimServer::logCall(Session &session, std::uint32_t packetId, std::string function, std::string arguments) {
    CallRecord record{session.index, packetId, std::move(function), std::move(arguments)};
    // The callback runs before the record is moved into the log. For packets read by the I/O
    // thread, it runs with the mutex held.
    if (options_.onCall) options_.onCall(record);
    if (options_.keepCallLog) calls_.push_back(std::move(record));
}

// The message is built anew for each matching subscription because it carries the client's own
// event id. A client with two ids for one kind gets two messages.
void SimServer::broadcastSystemEvent(std::uint32_t kind,
                                     const std::function<std::string(std::uint32_t eventId)> &build) {
    for (const auto &session : sessions_) {
        if (!session->opened) continue;
        for (const auto &[eventId, subscribed] : session->subscriptions)
            if (subscribed == kind) sendTo(*session, build(eventId));
    }
}

void SimServer::sendObjectAddRemove(std::uint32_t kind, const SimObject &object) {
    broadcastSystemEvent(kind, [&](std::uint32_t eventId) {
        return gf_addRemoveMessage(eventId, object.id, static_cast<std::uint32_t>(object.kind));
    });
}

bool SimServer::eraseObject(std::uint32_t id) {
    const auto found = objects_.find(id);
    if (found == objects_.end()) return false;
    // Taken out of the map first, because the removal notice still needs the object after the
    // entry is gone.
    const SimObject removed = std::move(found->second);
    objects_.erase(found);
    // Every session drops its data requests for this object, so none refers to an id that no
    // longer exists.
    for (const auto &session : sessions_)
        std::erase_if(session->requests, [&](const auto &entry) { return entry.second.objectId == id; });
    sendObjectAddRemove(sysObjectRemoved, removed);
    return true;
}

// The simulator removes the AI objects of a client whose connection has closed; the clients still
// connected see them go.
void SimServer::eraseObjectsOf(const std::vector<int> &clients) {
    // The ids are collected first, as eraseObject changes the map that is being walked.
    std::vector<std::uint32_t> created;
    for (const auto &[id, object] : objects_)
        if (std::find(clients.begin(), clients.end(), object.createdBy) != clients.end()) created.push_back(id);
    for (const std::uint32_t id : created)
        eraseObject(id);
}

// Both 0 and the user's own id mean the user aircraft. The caller must hold the mutex while it
// uses the pointer.
SimObject *SimServer::findObject(std::uint32_t id) {
    if (id == 0 || id == user_.id) return &user_;
    const auto found = objects_.find(id);
    return found == objects_.end() ? nullptr : &found->second;
}

const SimObject *SimServer::findObject(std::uint32_t id) const {
    return const_cast<SimServer *>(this)->findObject(id);
}

// Every hook ends here: queued messages go out at once where the sockets take them, the rest when
// the I/O thread sees the socket writable.
void SimServer::flushLocked() {
    for (const auto &session : sessions_)
        writeTo(*session);
    changed();
    // Makes the I/O thread rebuild its poll list, with POLLOUT for unsent output, and clear away
    // sessions that a failed send marked dead.
    wake();
}

void SimServer::stepFrames(int count) {
    std::lock_guard lock(mutex_);
    for (int k = 0; k < count; ++k) {
        // In each frame the event is queued ahead of the data. All frames of one call run under a
        // single lock and are flushed together.
        broadcastSystemEvent(sysFrame,
                             [&](std::uint32_t eventId) { return gf_frameMessage(eventId, options_.frameRate, 1.0f); });
        serveDataRequests(periodVisualFrame);
        serveDataRequests(periodSimFrame);
    }
    flushLocked();
}

void SimServer::stepSeconds(int count) {
    std::lock_guard lock(mutex_);
    for (int k = 0; k < count; ++k) {
        // Clock and position advance before the requests are served, so the data belongs to the
        // new second.
        ++zulu_;
        // Knots / 3600 is the distance in NM for one second: 180 kt gives 0.05 NM.
        if (user_.groundSpeedKt > 0) lf_moveAlong(user_, user_.groundSpeedKt / 3600);
        serveDataRequests(periodSecond);
    }
    flushLocked();
}

void SimServer::tickLoop() {
    using namespace std::chrono;
    const auto frame = duration_cast<steady_clock::duration>(duration<double>(1.0 / options_.frameRate));
    auto next = gf_steadyNow();
    auto nextSecond = next + seconds(1);
    for (;;) {
        {
            // The lock is released again before stepFrames, which takes the mutex itself.
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        next += frame;
        const auto now = gf_steadyNow();
        // A lag of up to a second is made up by frames that run without sleeping.
        if (next + seconds(1) < now) next = now; // fell far behind: skip the missed frames
        gf_sleepUntil(next);
        stepFrames(1);
        // At most one second is stepped per frame, so several overdue seconds are caught up over
        // the following frames.
        if (gf_steadyNow() >= nextSecond) {
            nextSecond += seconds(1);
            stepSeconds(1);
        }
    }
}

void SimServer::setFlightRunning(bool running) {
    std::lock_guard lock(mutex_);
    flightRunning_ = running;
    // Subscribers are told even when the value has not changed.
    broadcastSystemEvent(sysSim, [&](std::uint32_t eventId) { return gf_eventMessage(systemGroup, eventId, running); });
    flushLocked();
}

void SimServer::positionChanged() {
    std::lock_guard lock(mutex_);
    broadcastSystemEvent(sysPositionChanged,
                         [](std::uint32_t eventId) { return gf_eventMessage(systemGroup, eventId, 0); });
    flushLocked();
}

void SimServer::flightLoaded(std::string_view fileName) {
    std::lock_guard lock(mutex_);
    broadcastSystemEvent(sysFlightLoaded, [&](std::uint32_t eventId) { return gf_filenameMessage(eventId, fileName); });
    flushLocked();
}

std::uint32_t SimServer::addObject(SimObject object) {
    std::lock_guard lock(mutex_);
    object.id = nextObjectId_++;
    // Marks the object as no client's, so a closing connection does not take it away.
    object.createdBy = -1;
    const auto &added = objects_.emplace(object.id, std::move(object)).first->second;
    sendObjectAddRemove(sysObjectAdded, added);
    flushLocked();
    return added.id;
}

bool SimServer::removeObject(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    if (!eraseObject(id)) return false;
    flushLocked();
    return true;
}

bool SimServer::updateObject(std::uint32_t id, const std::function<void(SimObject &)> &change) {
    std::lock_guard lock(mutex_);
    SimObject *object = findObject(id);
    if (object != nullptr) {
        const auto keptId = object->id;
        change(*object);
        // The id is restored because it is also the map key; the callback may change everything
        // else. It runs with the mutex held.
        object->id = keptId;
    }
    changed();
    return object != nullptr;
}

void SimServer::setInstalledTitles(std::optional<std::vector<std::string>> titles) {
    std::lock_guard lock(mutex_);
    installedTitles_ = std::move(titles);
}

void SimServer::refuseNextCreations(int count) {
    std::lock_guard lock(mutex_);
    // Calls add up: 2 and then 3 leave 5 more refusals.
    refusals_ += count;
}

void SimServer::failNext(Fn function, std::uint32_t code, int count) {
    std::lock_guard lock(mutex_);
    // Replaces an earlier setting for the same function, unlike refuseNextCreations, which adds.
    failures_[static_cast<std::uint32_t>(function)] = {code, count};
}

void SimServer::sendException(std::uint32_t code, std::uint32_t sendId, std::uint32_t index) {
    std::lock_guard lock(mutex_);
    // Unlike broadcastSystemEvent, this also reaches connections that have not opened yet.
    for (const auto &session : sessions_)
        sendTo(*session, gf_exceptionMessage(code, sendId, index));
    flushLocked();
}

void SimServer::sendUnknownMessage(std::uint32_t recvId, std::string_view payload) {
    std::lock_guard lock(mutex_);
    for (const auto &session : sessions_)
        sendTo(*session, gf_serverMessage(recvId, payload));
    flushLocked();
}

// The bytes go out as given, without a header, so a caller can send a broken packet or split one
// over several calls.
void SimServer::sendRaw(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    for (const auto &session : sessions_)
        sendTo(*session, std::string(bytes));
    flushLocked();
}

void SimServer::closeAllLocked(bool withQuit) {
    for (const auto &session : sessions_) {
        // The quit message must be queued before the flag is set, since sendTo refuses messages
        // afterwards.
        if (withQuit) sendTo(*session, gf_quitMessage());
        session->closeRequested = true;
    }
}

void SimServer::quit() {
    std::lock_guard lock(mutex_);
    closeAllLocked(true);
    flushLocked();
}

void SimServer::dropConnections() {
    std::lock_guard lock(mutex_);
    closeAllLocked(false);
    flushLocked();
}

SimObject SimServer::user() const {
    std::lock_guard lock(mutex_);
    return user_;
}

// Returns copies, which stay usable after the lock is released and do not follow later changes.
std::vector<SimObject> SimServer::objects() const {
    std::lock_guard lock(mutex_);
    std::vector<SimObject> list;
    for (const auto &[id, object] : objects_)
        list.push_back(object);
    return list;
}

std::optional<SimObject> SimServer::object(std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    const SimObject *found = findObject(id);
    return found == nullptr ? std::nullopt : std::optional<SimObject>(*found);
}

std::vector<CallRecord> SimServer::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::size_t SimServer::callCount(std::string_view function) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [&](const CallRecord &call) { return call.function == function; }));
}

// Counts opened clients that are not on their way out, whereas connectionCount also includes
// unopened, closing and dead sessions not yet erased.
std::size_t SimServer::clientCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(sessions_.begin(), sessions_.end(), [](const auto &session) {
        return session->opened && !session->dead && !session->closeRequested;
    }));
}

std::size_t SimServer::connectionCount() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

std::int64_t SimServer::zuluEpochSeconds() const {
    std::lock_guard lock(mutex_);
    return zulu_;
}

bool SimServer::waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::uint64_t seen = 0;
        {
            std::lock_guard lock(mutex_);
            // Read before done() is tested: if the state changes between the test and the wait,
            // say from 7 to 8, the counter differs from seen and the wait ends at once.
            seen = generation_;
        }
        // Runs without the mutex, so done may call methods that lock it, as waitForCalls does with
        // callCount.
        if (done()) return true;
        std::unique_lock lock(mutex_);
        const bool moved = changed_.wait_until(lock, deadline, [&] { return generation_ != seen || stopping_; });
        // After a timeout or at shutdown the condition gets one last test, again with the mutex
        // released.
        if (!moved || stopping_) {
            lock.unlock();
            return done();
        }
    }
}

// Calls are logged only with keepCallLog set; without it, waiting for one or more calls lasts
// until the timeout.
bool SimServer::waitForCalls(std::string_view function, std::size_t count, std::chrono::milliseconds timeout) const {
    return waitUntil([&] { return callCount(function) >= count; }, timeout);
}

} // namespace ozk::simstandin
