// The stand-in simulator: a SimConnect server on 127.0.0.1 with a small world. Tests run it in their
// own process and step it by hand; vlmr-sim runs the same server in real time.
#pragma once

#include "standins/simulator/sim_world.h"
#include "standins/simulator/wire.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ozk::simstandin {

struct Session;

class SimServer {
public:
    // Listens on 127.0.0.1 at once; throws std::runtime_error when the port cannot be bound.
    explicit SimServer(SimOptions options = {});
    ~SimServer();
    SimServer(const SimServer &) = delete;
    SimServer &operator=(const SimServer &) = delete;

    std::uint16_t port() const { return port_; }

    // Time, when not in real time: frames send Frame events and per-frame data; a second moves the
    // zulu clock and the user aircraft's path and sends the once-a-second data.
    void stepFrames(int count = 1);
    void stepSeconds(int count = 1);

    // The simulator's own doings, sent to every client that subscribed.
    void setFlightRunning(bool running); // the Sim event
    void positionChanged();
    void flightLoaded(std::string_view fileName);
    // Adds an aircraft the simulator made itself (ObjectAdded); returns its id.
    std::uint32_t addObject(SimObject object);
    // Removes an object as the simulator would (ObjectRemoved); false when there is none.
    bool removeObject(std::uint32_t id);
    // Changes an object (0: the user aircraft) in place; false when there is none.
    bool updateObject(std::uint32_t id, const std::function<void(SimObject &)> &change);

    // Faults. Each takes effect for every connected client.
    void setInstalledTitles(std::optional<std::vector<std::string>> titles);
    void refuseNextCreations(int count = 1);                       // exception 22 instead of the object
    void failNext(Fn function, std::uint32_t code, int count = 1); // that call answers with the exception
    void sendException(std::uint32_t code, std::uint32_t sendId, std::uint32_t index);
    void sendUnknownMessage(std::uint32_t recvId, std::string_view payload = {});
    void sendRaw(std::string_view bytes); // bytes as they stand, in one write where the socket allows
    void quit();                          // QUIT, then the connections close
    void dropConnections();               // what is queued goes out, then the connections close

    // The world as it stands.
    SimObject user() const;
    std::vector<SimObject> objects() const; // AI objects, by id; a client's own go when its connection closes
    std::optional<SimObject> object(std::uint32_t id) const;
    std::vector<CallRecord> calls() const;
    std::size_t callCount(std::string_view function) const;
    std::size_t clientCount() const;     // connections that completed Open and are not closing
    std::size_t connectionCount() const; // sockets still open, closing ones included
    std::int64_t zuluEpochSeconds() const;

    // Waits (at most the timeout, in real time) until the predicate holds; it is evaluated after every
    // change of the world and may call the functions above.
    bool waitUntil(const std::function<bool()> &done,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;
    bool waitForCalls(std::string_view function, std::size_t count,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;

private:
    friend struct Handlers;

    void ioLoop();
    void tickLoop();
    void acceptClients();
    void readFrom(Session &session);
    void writeTo(Session &session);
    void handlePacket(Session &session, std::string_view packet);
    void sendTo(Session &session, std::string message);
    void broadcastSystemEvent(std::uint32_t kind, const std::function<std::string(std::uint32_t eventId)> &build);
    void sendObjectAddRemove(std::uint32_t kind, const SimObject &object);
    // Removes an AI object with the data requests on it and sends ObjectRemoved; false when there is none.
    bool eraseObject(std::uint32_t id);
    void eraseObjectsOf(const std::vector<int> &clients);
    void serveDataRequests(std::uint32_t period);
    void logCall(Session &session, std::uint32_t packetId, std::string function, std::string arguments);
    void closeAllLocked(bool withQuit);
    void flushLocked();
    void changed();
    void wake();
    SimObject *findObject(std::uint32_t id);
    const SimObject *findObject(std::uint32_t id) const;

    SimOptions options_;
    std::uint16_t port_ = 0;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::uint64_t generation_ = 0;
    bool stopping_ = false;

    SimObject user_;
    std::map<std::uint32_t, SimObject> objects_;
    std::uint32_t nextObjectId_ = 0;
    std::int64_t zulu_ = 0;
    bool flightRunning_ = true;
    std::optional<std::vector<std::string>> installedTitles_;
    int refusals_ = 0;
    std::map<std::uint32_t, std::pair<std::uint32_t, int>> failures_; // function -> code, count
    std::vector<CallRecord> calls_;
    std::vector<std::unique_ptr<Session>> sessions_;
    int sessionsAccepted_ = 0;

    std::thread io_;
    std::thread ticker_;
};

} // namespace ozk::simstandin
