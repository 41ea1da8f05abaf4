// The stand-in traffic service: API version 4 over HTTP on 127.0.0.1, answering from a scenario.
// Tests run it in their own process; vlmr-rt runs the same server as a program.
#pragma once

#include "standins/traffic_service/report_noise.h"
#include "standins/traffic_service/scenario.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace ozk::rtstandin {

enum class Endpoint { Auth, Deauth, NearestMetar, Weather, LiveTraffic, BufferedTraffic, ParkedTraffic };

// A reply the service gives in place of its normal one, once per queued fault.
struct Fault {
    enum class Kind {
        Status,        // {"status": N, "message": "..."}
        EmptyReply,    // HTTP 200 with no body
        MalformedJson, // a body that is no JSON
        WrongTypes,    // the normal reply with members and elements of the wrong JSON types
        Slow,          // the normal reply after delay (real time; the server's stop ends the wait)
        Body,          // body as it stands
        Stall,         // the normal reply once the test releases the stalls (or the server stops)
        Trickle,       // the normal reply one byte per delay (real time), until the server stops
        Spread,        // the normal reply in even pieces over delay (real time), one every spreadStep
    };
    Kind kind = Kind::Status;
    std::int32_t status = 0;
    std::chrono::milliseconds delay{0};
    std::string body;

    static Fault withStatus(std::int32_t status) { return {Kind::Status, status, {}, {}}; }
    static Fault empty() { return {Kind::EmptyReply, 0, {}, {}}; }
    static Fault malformed() { return {Kind::MalformedJson, 0, {}, {}}; }
    static Fault wrongTypes() { return {Kind::WrongTypes, 0, {}, {}}; }
    static Fault slow(std::chrono::milliseconds delay) { return {Kind::Slow, 0, delay, {}}; }
    static Fault reply(std::string body) { return {Kind::Body, 0, {}, std::move(body)}; }
    static Fault stall() { return {Kind::Stall, 0, {}, {}}; }
    static Fault trickle(std::chrono::milliseconds perByte) { return {Kind::Trickle, 0, perByte, {}}; }
    static Fault spread(std::chrono::milliseconds over) { return {Kind::Spread, 0, over, {}}; }
};

inline constexpr std::chrono::milliseconds spreadStep{50};

struct RtOptions {
    std::uint16_t port = 0; // 0: any free port
    Scenario scenario = gf_defaultScenario();
    // Keys the sign-in accepts; empty: any non-empty key.
    std::set<std::string> licenses;
    std::int32_t wrrlMs = 2000;
    std::int32_t rrlMs = 2000;
    std::int32_t expiryDays = 30;
    // The service's clock against the process's clock, in seconds: a test's PC clock that is off.
    double clockOffsetSeconds = 0;
};

struct RequestRecord {
    Endpoint endpoint;
    std::string path;
    std::string body; // the form as it arrived
};

class RtServer {
public:
    // Listens on 127.0.0.1 at once; throws std::runtime_error when the port cannot be bound.
    explicit RtServer(RtOptions options = {});
    ~RtServer();
    RtServer(const RtServer &) = delete;
    RtServer &operator=(const RtServer &) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT", the base of every request.
    std::string baseUrl() const;

    // The next request of that endpoint gets the fault instead of its normal reply; faults queue.
    void queueFault(Endpoint endpoint, Fault fault, int times = 1);
    // Every stalled request, and every later one, gets its reply.
    void releaseStalls();
    void setScenario(Scenario scenario);
    // Sessions signed in and not signed out.
    std::size_t sessionCount() const;
    std::vector<RequestRecord> requests() const;
    std::size_t requestCount(Endpoint endpoint) const;
    // Waits (at most the timeout, in real time) until that many requests of the endpoint arrived.
    bool waitForRequests(Endpoint endpoint, std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;
    void stop();

    // The live traffic reply at a service time (epoch seconds, less the asked time offset) for the box.
    Json liveReply(double epoch, double top, double bottom, double left, double right) const;
    // The traffic at a service time (epoch seconds) in the box, as the reply's "data" object.
    Json liveData(double epoch, double top, double bottom, double left, double right) const;
    Json parkedData(double epoch, double top, double bottom, double left, double right) const;

private:
    void handle(Endpoint endpoint, const httplib::Request &request, httplib::Response &response);
    // The service's clock: the process's, moved by clockOffsetSeconds.
    double serviceNow() const;
    // Scenario time of a service time; a scenario without a start begins with the server.
    double scenarioTime(double epoch) const;
    Json normalReply(Endpoint endpoint, const std::multimap<std::string, std::string> &form);
    // The scenario's noisy reports, none when it has no noise.
    void makeReports();

    RtOptions options_;
    std::unique_ptr<NoisyReports> reports_;
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    bool stallsReleased_ = false;
    std::map<Endpoint, std::deque<Fault>> faults_;
    std::set<std::string> sessions_;
    std::vector<RequestRecord> requests_;
    std::uint64_t nextSession_ = 1;
    double startEpoch_ = 0;
};

} // namespace ozk::rtstandin
