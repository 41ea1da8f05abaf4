#include "standins/traffic_service/rt_server.h"

#include "platform/clock.h"

#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace ozk::rtstandin {

namespace {

using Form = std::multimap<std::string, std::string>;

// A missing field reads the same as an empty one, so callers test for empty only.
std::string lf_field(const Form &form, const std::string &name) {
    const auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
}

// A number field; none when it is missing or no number.
std::optional<double> lf_numberField(const Form &form, const std::string &name) {
    const std::string text = lf_field(form, name);
    if (text.empty()) return std::nullopt;
    std::size_t used = 0;
    try {
        const double value = std::stod(text, &used);
        // std::stod accepts a number with text behind it; "12abc" uses 2 of 5 characters and
        // counts as no number.
        if (used != text.size()) return std::nullopt;
        return value;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Errors travel in the JSON body; handle sets no HTTP status code of its own.
Json lf_status(std::int32_t status, std::string_view message) {
    Json reply = Json::object();
    reply["status"] = status;
    reply["message"] = message;
    return reply;
}

// All four edges belong to the box.
bool lf_inBox(double lat, double lon, double top, double bottom, double left, double right) {
    return lat >= bottom && lat <= top && lon >= left && lon <= right;
}

// The traffic entries with elements of the wrong JSON types: a text latitude, an integer time stamp,
// an entry that is no array, a number as callsign.
void lf_spoilTraffic(Json &data) {
    // When the normal reply was an error it has no data, and asking for it by key has just added a
    // null; there is nothing to spoil then.
    if (!data.is_object()) return;
    std::size_t k = 0;
    for (auto &member : data.items()) {
        Json &entry = member.value();
        // The kind of damage goes by the entry's place: entries 0, 4, 8 get the first, 1, 5, 9 the
        // second and so on. It takes four entries to see all kinds in one reply.
        switch (k++ % 4) {
        case 0:
            // The indexes here follow the array built in liveData: 1 is the latitude, 10 the
            // report time, 13 the callsign. A change of order there must be made here too.
            if (entry.is_array() && entry.size() > 1) entry[1] = fmt::format("{}", entry[1].dump());
            break;
        case 1:
            if (entry.is_array() && entry.size() > 10) entry[10] = static_cast<std::int64_t>(entry[10].get<double>());
            break;
        case 2:
            entry = "not an entry";
            break;
        default:
            if (entry.is_array() && entry.size() > 13) entry[13] = 1234;
            break;
        }
    }
}

// The same by thirds for the arrays of parkedData: a text as time seen, a number as stand, an
// object in place of the array. A null, as after an error reply, has no items and stays as it is.
void lf_spoilParked(Json &data) {
    std::size_t k = 0;
    for (auto &member : data.items()) {
        Json &entry = member.value();
        switch (k++ % 3) {
        case 0:
            if (entry.is_array() && entry.size() > 5) entry[5] = "yesterday";
            break;
        case 1:
            if (entry.is_array() && entry.size() > 2) entry[2] = 7;
            break;
        default:
            entry = Json::object();
            break;
        }
    }
}

// Works on the finished reply, after normalReply has done its work: a spoiled sign-in has still
// opened its session, though the client gets a number instead of the GUID.
void lf_spoil(Endpoint endpoint, Json &reply) {
    switch (endpoint) {
    case Endpoint::Auth:
        reply["GUID"] = 12345;
        reply["wrrl"] = "fast";
        reply["expiry"] = "soon";
        break;
    case Endpoint::Deauth:
        reply["status"] = "200";
        break;
    case Endpoint::NearestMetar:
        reply["data"] = Json::object({{"ICAO", 7}});
        break;
    case Endpoint::Weather:
        reply["data"]["QNH"] = Json::array({1013});
        break;
    case Endpoint::LiveTraffic:
        reply["rrl"] = "slow";
        lf_spoilTraffic(reply["data"]);
        break;
    case Endpoint::BufferedTraffic:
        for (auto &buffer : reply["data"].items())
            lf_spoilTraffic(buffer.value());
        break;
    case Endpoint::ParkedTraffic:
        lf_spoilParked(reply["data"]);
        break;
    }
}

} // namespace

// The order matters: the reports need the options in place, the routes must be set before requests
// come in, and the port is bound before the thread starts, so that a port already taken throws
// here with no thread left to join.
RtServer::RtServer(RtOptions options) : options_(std::move(options)), http_(std::make_unique<httplib::Server>()) {
    makeReports();
    startEpoch_ = serviceNow();
    // One request for each connection, so no idle connection is kept open between requests.
    http_->set_keep_alive_max_count(1);
    const auto route = [this](const std::string &path, Endpoint endpoint) {
        http_->Post(path, [this, endpoint](const httplib::Request &request, httplib::Response &response) {
            handle(endpoint, request, response);
        });
    };
    // Parked and buffered traffic have no path of their own; they come in on /v4/traffic and
    // handle tells them apart.
    route("/v4/auth", Endpoint::Auth);
    route("/v4/deauth", Endpoint::Deauth);
    route("/v4/nearestmetar", Endpoint::NearestMetar);
    route("/v4/weather", Endpoint::Weather);
    route("/v4/traffic", Endpoint::LiveTraffic);
    // For port 0 the system picks a free port and the bind call returns it; port_ then holds the
    // real number for baseUrl and port().
    if (options_.port == 0) {
        const int port = http_->bind_to_any_port("127.0.0.1");
        if (port <= 0) throw std::runtime_error("stand-in traffic service: no free port on 127.0.0.1");
        port_ = static_cast<std::uint16_t>(port);
    } else {
        if (!http_->bind_to_port("127.0.0.1", options_.port))
            throw std::runtime_error(
                fmt::format("stand-in traffic service: cannot listen on 127.0.0.1:{}", options_.port));
        port_ = options_.port;
    }
    // The call blocks until http_->stop(), so it has a thread to itself.
    thread_ = std::thread([this] { http_->listen_after_bind(); });
    // A stop before the accept loop runs would be lost, and the loop would never end.
    while (!http_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

RtServer::~RtServer() {
    stop();
}

// May be called again, as the destructor does after an explicit stop; later calls return at the
// flag. The flag is set and announced first so that handlers waiting on a fault finish. The lock
// is given up before the join because those handlers need mutex_ to go on, and joining with it
// held would never end.
void RtServer::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    changed_.notify_all();
    http_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string RtServer::baseUrl() const {
    return fmt::format("http://127.0.0.1:{}", port_);
}

// Faults wait in a queue for each endpoint and each request uses up one, in the order queued. The
// endpoint is the one handle settles on, so a fault for LiveTraffic does not touch a buffered or
// parked query.
void RtServer::queueFault(Endpoint endpoint, Fault fault, int times) {
    std::lock_guard lock(mutex_);
    for (int k = 0; k < times; ++k)
        faults_[endpoint].push_back(fault);
}

// The flag stays set: stall faults met after this call no longer hold up their reply.
void RtServer::releaseStalls() {
    {
        std::lock_guard lock(mutex_);
        stallsReleased_ = true;
    }
    changed_.notify_all();
}

// The reports are made anew under the same lock as the scenario they refer to, so no reply mixes
// old and new. Sessions, queued faults and the server's start time stay.
void RtServer::setScenario(Scenario scenario) {
    std::lock_guard lock(mutex_);
    options_.scenario = std::move(scenario);
    makeReports();
}

// NoisyReports keeps a reference to the scenario and tables sized by its flights, so it cannot
// outlast a change of scenario. The caller holds mutex_, except in the constructor, where no other
// thread runs yet.
void RtServer::makeReports() {
    reports_.reset();
    if (options_.scenario.noise) reports_ = std::make_unique<NoisyReports>(options_.scenario);
}

std::size_t RtServer::sessionCount() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

// Gives a copy, which the caller can read while new requests are being recorded.
std::vector<RequestRecord> RtServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t RtServer::requestCount(Endpoint endpoint) const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const RequestRecord &record : requests_)
        if (record.endpoint == endpoint) ++count;
    return count;
}

// Counts from the server's start, not from the call: with two sign-ins already recorded, waiting
// for two returns at once. A request counts when it is recorded, before its reply is made, so a
// stalled one is seen too. The result is false if the count is not reached in time.
bool RtServer::waitForRequests(Endpoint endpoint, std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        std::size_t seen = 0;
        for (const RequestRecord &record : requests_)
            if (record.endpoint == endpoint) ++seen;
        return seen >= count;
    });
}

double RtServer::scenarioTime(double epoch) const {
    // A scenario without a start begins with the server.
    const Scenario &scenario = options_.scenario;
    // Without a start the scenario gets the seconds since the server began: started at epoch 1000,
    // an epoch of 1060 is passed on as 60.
    return scenario.scenarioTime(scenario.start == 0 ? epoch - startEpoch_ : epoch);
}

// Builds the traffic object for one moment, which may lie in the past for offset and buffered
// queries. The caller holds mutex_, since the scenario and the reports can be exchanged.
Json RtServer::liveData(double epoch, double top, double bottom, double left, double right) const {
    Json data = Json::object();
    // Entries go in by their place, so that a dense scenario's reply takes no search per entry; a hex id
    // that comes again replaces the value at its first place.
    Json::object_t &entries = data.get_ref<Json::object_t &>();
    // The keys are views of the hex ids in the scenario, which the caller's lock keeps unchanged
    // for the length of the call.
    std::unordered_map<std::string_view, std::size_t> placed;
    const double now = scenarioTime(epoch);
    for (std::size_t index = 0; index < options_.scenario.flights.size(); ++index) {
        const Flight &flight = options_.scenario.flights[index];
        double reported = 0;
        Report report;
        if (reports_) {
            const Report *noisy = reports_->at(index, now);
            if (!noisy) continue;
            report = *noisy;
            // The report's age is measured in scenario time and taken off the epoch: with now at
            // 100 and a report from 97.5, the time stamp is 2.5 s before the epoch.
            reported = epoch - (now - noisy->point.t);
        } else {
            // The position is computed for the time the stamp names, not for now, so the two
            // agree. Flight 7, for example, has an age of 0.8 s (7 % 5 = 2, times 0.4).
            reported = epoch - gf_cleanReportAge(index);
            const std::optional<TrackPoint> point = flight.at(scenarioTime(reported));
            if (!point) continue;
            report = {*point, gf_reportedOnGround(*point)};
        }
        const TrackPoint &point = report.point;
        // The box is tested against the reported position, so with noise a flight near the edge
        // may fall on either side of it.
        if (!lf_inBox(point.lat, point.lon, top, bottom, left, right)) continue;
        // Clients read these values by their place. The casts cut the altitude to a whole number,
        // while the report time keeps its fraction.
        Json entry = Json::array({flight.hex,
                                  point.lat,
                                  point.lon,
                                  point.trackDeg,
                                  static_cast<std::int64_t>(point.altitudeFt),
                                  point.groundSpeedKt,
                                  "1000",
                                  "",
                                  flight.type,
                                  flight.registration,
                                  reported,
                                  flight.from,
                                  flight.to,
                                  flight.callsign,
                                  report.onGround ? 1 : 0,
                                  point.verticalSpeedFpm,
                                  flight.callsign,
                                  flight.source,
                                  static_cast<std::int64_t>(point.altitudeFt),
                                  point.groundSpeedKt,
                                  point.groundSpeedKt,
                                  0.0,
                                  0.0,
                                  0.0,
                                  point.trackDeg,
                                  point.trackDeg,
                                  0,
                                  0,
                                  flight.category});
        // The current size is the place a new entry is about to take; for a known hex id the
        // stored place comes back instead. Ids A, B, A give places 0 and 1, and the third entry
        // overwrites place 0.
        const auto [at, isNew] = placed.try_emplace(flight.hex, entries.size());
        if (isNew) {
            entries.emplace_back(flight.hex, std::move(entry));
        } else {
            (entries.begin() + static_cast<std::ptrdiff_t>(at->second))->second = std::move(entry);
        }
    }
    return data;
}

// Parked aircraft do not move, so the epoch only sets the time they were last seen. A hex id that
// comes again replaces the earlier entry.
Json RtServer::parkedData(double epoch, double top, double bottom, double left, double right) const {
    Json data = Json::object();
    for (const ParkedAircraft &parked : options_.scenario.parked) {
        if (!lf_inBox(parked.lat, parked.lon, top, bottom, left, right)) continue;
        data[parked.hex] = Json::array({parked.lat, parked.lon, parked.stand, parked.type, parked.registration,
                                        static_cast<std::int64_t>(epoch - parked.seenAgo), parked.callsign});
    }
    return data;
}

// The offset goes into the session expiry, the data epochs and the scenario time alike, so the
// whole service appears to run on a shifted clock.
double RtServer::serviceNow() const {
    return std::chrono::duration<double>(gf_systemNow().time_since_epoch()).count() + options_.clockOffsetSeconds;
}

Json RtServer::liveReply(double epoch, double top, double bottom, double left, double right) const {
    Json reply = Json::object();
    reply["status"] = 200;
    reply["rrl"] = options_.rrlMs;
    reply["dataepoch"] = static_cast<std::int64_t>(epoch);
    Json data = liveData(epoch, top, bottom, left, right);
    // Read before the move below, which leaves data without its entries.
    reply["full_count"] = data.size();
    reply["data"] = std::move(data);
    return reply;
}

// Runs with mutex_ held, since it adds and removes sessions. Sign-in comes first as the only
// request without a session; everything after the GUID test can rely on a valid one.
Json RtServer::normalReply(Endpoint endpoint, const Form &form) {
    const double now = serviceNow();
    if (endpoint == Endpoint::Auth) {
        const std::string license = lf_field(form, "license");
        if (license.empty()) return lf_status(400, "no license");
        // An empty set of licenses lets in any key that is not empty.
        if (!options_.licenses.empty() && !options_.licenses.contains(license))
            return lf_status(404, "license not recognised");
        // The running number fills the last twelve hex digits, so ids never repeat within a
        // server's life; number 10 ends in 00000000000a.
        const std::string guid = fmt::format("5e1f0c2a-0000-4000-8000-{:012x}", nextSession_++);
        sessions_.insert(guid);
        Json reply = Json::object();
        reply["status"] = 200;
        reply["wrrl"] = options_.wrrlMs;
        reply["server"] = "stand-in";
        reply["type"] = 2;
        reply["GUID"] = guid;
        // Days become seconds on top of the current time: 30 days add 2592000. A negative number
        // of days gives an expiry in the past.
        reply["expiry"] = static_cast<std::int64_t>(now) + static_cast<std::int64_t>(options_.expiryDays) * 86400;
        return reply;
    }
    const std::string guid = lf_field(form, "GUID");
    // A missing GUID reads as an empty string, which is never in the set, and so gets the same 401
    // as an unknown one.
    if (!sessions_.contains(guid)) return lf_status(401, "session not valid");
    if (endpoint == Endpoint::Deauth) {
        // A second sign-out with the same GUID therefore ends at the 401 above.
        sessions_.erase(guid);
        Json reply = lf_status(200, "signed out");
        reply["server"] = "stand-in";
        return reply;
    }
    // toffset counts minutes into the past: 5 moves the epoch back 300 s. If it is missing or no
    // number, the reply is for now.
    const double epoch = now - 60.0 * lf_numberField(form, "toffset").value_or(0);
    if (endpoint == Endpoint::NearestMetar || endpoint == Endpoint::Weather) {
        // A position must be given, but its value has no effect: the scenario has one station and
        // one pressure.
        if (!lf_numberField(form, "lat") || !lf_numberField(form, "lon")) return lf_status(400, "no position");
        Json reply = Json::object();
        reply["status"] = 200;
        if (endpoint == Endpoint::NearestMetar) {
            // This endpoint wraps its object in an array, whereas the weather reply holds the
            // object itself.
            reply["data"] = Json::array({Json::object({{"ICAO", options_.scenario.metar}, {"Dist", 1.5}})});
        } else {
            reply["wrrl"] = options_.wrrlMs;
            reply["data"] = Json::object({{"ICAO", options_.scenario.metar}, {"QNH", options_.scenario.qnh}});
        }
        return reply;
    }
    const auto top = lf_numberField(form, "top");
    const auto bottom = lf_numberField(form, "bottom");
    const auto left = lf_numberField(form, "left");
    const auto right = lf_numberField(form, "right");
    if (!top || !bottom || !left || !right) return lf_status(400, "no query box");
    if (endpoint == Endpoint::LiveTraffic) return liveReply(epoch, *top, *bottom, *left, *right);
    Json reply = Json::object();
    reply["status"] = 200;
    if (endpoint == Endpoint::ParkedTraffic) {
        reply["data"] = parkedData(epoch, *top, *bottom, *left, *right);
        return reply;
    }
    reply["rrl"] = options_.rrlMs;
    reply["dataepoch"] = static_cast<std::int64_t>(epoch);
    const auto count = lf_numberField(form, "buffercount");
    const auto spacing = lf_numberField(form, "buffertime");
    // The count is checked before it is cast to int and used as the loop's length.
    if (!count || !spacing || *count < 1 || *count > 10 || *spacing < 1) return lf_status(400, "bad buffer query");
    Json data = Json::object();
    std::size_t total = 0;
    // Counts down so that the oldest buffer is built first. For 3 buffers 10 s apart, buffer_2
    // lies 30 s before the epoch, buffer_1 20 s and buffer_0 10 s; none lies at the epoch itself.
    for (int k = static_cast<int>(*count) - 1; k >= 0; --k) {
        Json buffer = liveData(epoch - *spacing * (k + 1), *top, *bottom, *left, *right);
        // A flight present in several buffers counts once in each.
        total += buffer.size();
        data[fmt::format("buffer_{}", k)] = std::move(buffer);
    }
    reply["full_count"] = total;
    reply["data"] = std::move(data);
    return reply;
}

// Waiting on a fault and building the reply happen under the lock, sending does not. An endpoint
// changed here is the one used for the record, the fault queue and the reply.
void RtServer::handle(Endpoint endpoint, const httplib::Request &request, httplib::Response &response) {
    Form form;
    httplib::detail::parse_query_text(request.body, form);
    if (endpoint == Endpoint::LiveTraffic) {
        const std::string type = lf_field(form, "querytype");
        // The query type is looked at first: a parked query that also carries a buffercount stays
        // a parked query.
        if (type == "parkedtraffic")
            endpoint = Endpoint::ParkedTraffic;
        else if (form.contains("buffercount"))
            endpoint = Endpoint::BufferedTraffic;
    }
    std::optional<Fault> fault;
    std::string body;
    {
        std::unique_lock lock(mutex_);
        // Recorded before any fault takes effect, so a caller of waitForRequests can learn that a
        // request has reached its stall and then release it.
        requests_.push_back({endpoint, request.path, request.body});
        changed_.notify_all();
        auto &queue = faults_[endpoint];
        if (!queue.empty()) {
            fault = queue.front();
            queue.pop_front();
        }
        // The wait gives up mutex_, so other requests are served meanwhile; a stop cuts the delay
        // short.
        if (fault && fault->kind == Fault::Kind::Slow)
            changed_.wait_for(lock, fault->delay, [this] { return stopping_; });
        // No time limit: only a release or the stop ends it. The reply is built afterwards and so
        // shows the traffic and the sessions of that later moment.
        if (fault && fault->kind == Fault::Kind::Stall)
            changed_.wait(lock, [this] { return stopping_ || stallsReleased_; });
        // Tested with the settled endpoint, so only plain live queries need this type; a missing
        // one is refused as well.
        const bool unknownQuery = endpoint == Endpoint::LiveTraffic && lf_field(form, "querytype") != "locationtraffic";
        // These kinds change when or in what shape the reply arrives, so the request has its usual
        // effect. The other kinds skip normalReply: a Status fault on a sign-in opens no session.
        if (!fault || fault->kind == Fault::Kind::Slow || fault->kind == Fault::Kind::WrongTypes ||
            fault->kind == Fault::Kind::Stall || fault->kind == Fault::Kind::Trickle ||
            fault->kind == Fault::Kind::Spread) {
            Json reply = unknownQuery ? lf_status(400, "unknown querytype") : normalReply(endpoint, form);
            if (fault && fault->kind == Fault::Kind::WrongTypes) lf_spoil(endpoint, reply);
            body = reply.dump();
        } else if (fault->kind == Fault::Kind::Status) {
            body = lf_status(fault->status, fmt::format("stand-in status {}", fault->status)).dump();
        } else if (fault->kind == Fault::Kind::MalformedJson) {
            // The text breaks off inside an array, so it fails in the JSON parser and not in a
            // later check of the contents.
            body = R"({"status": 200, "data": {"4840d6": [)";
        } else if (fault->kind == Fault::Kind::Body) {
            body = fault->body;
        }
    }
    if (fault && (fault->kind == Fault::Kind::Trickle || fault->kind == Fault::Kind::Spread)) {
        // With its length known the reply goes out uncompressed, each piece as it is written.
        const auto text = std::make_shared<const std::string>(std::move(body));
        std::chrono::milliseconds every = fault->delay;
        std::size_t piece = 1;
        // Trickle sends one byte for each delay. Spread treats the delay as the time for the whole
        // reply, cut into steps, at least one. The piece size is rounded up so that the steps
        // suffice: 1000 bytes in 3 pieces give 334, 334 and 332.
        if (fault->kind == Fault::Kind::Spread) {
            every = spreadStep;
            const auto pieces = static_cast<std::size_t>(std::max<std::int64_t>(1, fault->delay / spreadStep));
            piece = std::max<std::size_t>(1, (text->size() + pieces - 1) / pieces);
        }
        // The library calls the provider after handle has returned, again and again until the full
        // length is written, so the text is held by a shared pointer and the rest is captured by
        // value.
        response.set_content_provider(
            text->size(), "application/json",
            [this, text, every, piece](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                {
                    std::unique_lock lock(mutex_);
                    // Waiting on changed_ instead of sleeping lets a stop break off the reply at
                    // once; returning false ends it. The lock is gone before the write, so a slow
                    // reader does not hold up other requests.
                    if (changed_.wait_for(lock, every, [this] { return stopping_; })) return false;
                }
                return sink.write(text->data() + offset, std::min(piece, text->size() - offset));
            });
        return;
    }
    response.set_content(body, "application/json");
}

} // namespace ozk::rtstandin
