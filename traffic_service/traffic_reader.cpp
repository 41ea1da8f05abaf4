/*
 * Feeds the engine with the aircraft the traffic service reports. The reader thread first asks for
 * a set of buffered snapshots, then polls live traffic until it is stopped or a reply's status
 * ends it; each reply is decoded entry by entry into trafficReader.liveRecords and handed over as
 * a batch with the time its stamps are judged against. Parked traffic is a separate query that its
 * caller waits for, with its own record list. The global trafficReader holds the state of both,
 * with the query box guarded by its mutex. gf_resetTrafficReader prepares that state for the next
 * run.
 */
#include "traffic_service/traffic_reader.h"

#include "airports/airports_list.h"
#include "core/errors.h"
#include "core/geodesy.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/program_clock.h"
#include "core/settings.h"
#include "run_state/gui_state.h"
#include "run_state/traffic_handover.h"
#include "run_state/user_aircraft_state.h"
#include "traffic_service/credential.h"
#include "traffic_service/reader_thread.h"
#include "traffic_service/service_clock.h"
#include "traffic_service/weather_reader.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>

ozk::TrafficReader trafficReader;

namespace ozk {

TrafficReader::TrafficReader() {
    // Room for a usual batch up front; the list is cleared and refilled for each request, so the
    // room is used again.
    liveRecords.reserve(384);
}

TrafficReader::~TrafficReader() = default;

} // namespace ozk

namespace {

using ozk::Json;
using ozk::QueryBox;

// The order matters: an entry's place here times 6 s is the delay its records are handed over
// with, so buffer_4 gets 0 s and buffer_0 gets 24 s.
constexpr std::array<const char *, 5> bufferNames{"buffer_4", "buffer_3", "buffer_2", "buffer_1", "buffer_0"};

// The box whose half height is range nm of latitude and whose sides lie range nm west and east.
QueryBox lf_boxAround(ozk::LatLon centre, double rangeNm) {
    // Nautical miles to kilometres, then to degrees at 111.2 km each: 3 nm give 5.556 km, or about
    // 0.05 degrees.
    const double d = rangeNm * 1.852 / 111.2;
    // The same distance in feet for gf_destinationPoint, whose bearings are in radians: minus a
    // quarter turn is west, plus a quarter turn is east. Going through it lets the sides widen in
    // degrees with the latitude.
    const double feet = rangeNm * 6076.11549;
    return {centre.lat + d, centre.lat - d, gf_destinationPoint(centre, -std::numbers::pi / 2, feet).lon,
            gf_destinationPoint(centre, std::numbers::pi / 2, feet).lon};
}

QueryBox lf_liveBox() {
    // Copied under the lock, so that a request never mixes the edges of two boxes while
    // gf_updateTrafficBox writes a new one.
    std::lock_guard lock(trafficReader.mutex);
    return trafficReader.liveBox;
}

std::string lf_boxForm(const QueryBox &box, std::string_view queryType, std::int32_t timeOffset) {
    // The edges go out with two decimals, so a move of less than about a hundredth of a degree may
    // leave the form unchanged. The session id is percent-encoded because it comes from outside
    // and could hold '&' or '='.
    return fmt::format("GUID={}&top={:.2F}&bottom={:.2F}&left={:.2F}&right={:.2F}&querytype={}&toffset={}",
                       gf_formValue(trafficReader.sessionId()), box.top, box.bottom, box.left, box.right, queryType,
                       timeOffset);
}

// The decoded batch to the engine, its stamps judged against the time given; the traffic light counts only
// the records it took.
void lf_handOver(int delaySeconds, double judgedOn) {
    // Counted before the intake, so the difference below holds whatever the intake does with the
    // list.
    const auto decoded = static_cast<std::int64_t>(trafficReader.liveRecords.size());
    const auto taken =
        static_cast<std::int64_t>(gf_intakeTrafficBatch(trafficReader.liveRecords, delaySeconds, judgedOn));
    // batchCount is replaced by each batch while refusedRecords adds up until the reset: 120
    // decoded and 117 taken give a count of 117 and 3 more refused.
    trafficReader.batchCount = taken;
    trafficReader.refusedRecords += decoded - taken;
}

// Each buffer of a reply that gave no service's time is judged on its own stamps: they are 6 s apart.
void lf_processBuffer(Json &data, const char *name, int index, std::optional<double> serviceTime) {
    const auto buffer = data.find(name);
    // A missing or null buffer decodes nothing, but the hand-over below still runs with that
    // buffer's delay.
    if (buffer != data.end() && !buffer->is_null()) gf_decodeTrafficData(std::move(*buffer), true);
    lf_handOver(6 * index, serviceTime ? *serviceTime : gf_ownStampsTime(trafficReader.liveRecords));
}

bool lf_requestBufferedTraffic(std::int32_t &status, const ReaderStop &stop, std::string &text) {
    bool result = false;
    try {
        trafficReader.liveRecords.clear();
        ozk::RtTransfer transfer;
        if (transfer.created()) {
            // Read once, because the time shift may change it while the request runs: the reply
            // has to be judged with the same offset the form asked for.
            const std::int32_t timeOffsetMin = trafficReader.timeOffsetMin;
            const std::string form = lf_boxForm(lf_liveBox(), "locationtraffic", timeOffsetMin) +
                                     fmt::format("&buffercount={}&buffertime={}", 5, 6);
            // Five snapshots of a busy sky take longer than any fixed limit on a slow link: the
            // transfer goes on while it moves, and the reader's stop ends it.
            const CURLcode code = transfer.post("/v4/traffic", form, text, 0, stop.predicate());
            // A reply that arrives after the run ended is not read: its state belongs to the next run. A
            // transfer the stop ended is no failure, and no request follows to wait for.
            if (stop.runEnded() || code == CURLE_ABORTED_BY_CALLBACK) {
                status = statusStopped;
                return false;
            }
            if (code != CURLE_OK) {
                gf_logMarked(fmt::format("{} buffer traffic code_t: {}", gf_utcTimeText(), curl_easy_strerror(code)));
            } else if (text.empty()) {
                gf_logMarked("buffer traffic: empty content");
            } else {
                Json reply = gf_parseReply(text);
                // Set even when the status is not 200, so that the caller's "buffer failed" line
                // can show it.
                status = gf_replyStatus(reply);
                if (status == 200) {
                    trafficReader.rrlMs = gf_replyRate(reply, "rrl", trafficReader.rrlMs);
                    trafficReader.recordSeen = true;
                    const std::optional<double> serviceTime = gf_replyServiceTime(reply, timeOffsetMin);
                    const auto data = reply.find("data");
                    if (data != reply.end() && !data->is_null()) {
                        if (!data->is_object()) throw std::invalid_argument("traffic data is not an object");
                        // Set before the buffers are read: if a later one throws, the result is
                        // still true and the buffers before it have already been handed over.
                        result = true;
                        for (std::size_t k = 0; k < bufferNames.size(); ++k)
                            lf_processBuffer(*data, bufferNames[k], static_cast<int>(k), serviceTime);
                    }
                    gf_showRtAccount();
                } else if (status == 406) {
                    gf_logMarked(fmt::format(" buffer traffic msg {}", gf_replyText(reply, "message")));
                }
            }
        }
    } catch (const std::exception &error) {
        // A reply that cannot be parsed or has the wrong shape ends here; it costs this one
        // request, not the thread.
        gf_logMarked(fmt::format("buffer traffic exception: {}", error.what()));
    }
    // Failures wait as well as successes, so the first live query does not follow at once. The
    // rate is the one just taken from the reply, or the earlier one if there was none.
    gf_waitRate(trafficReader.rrlMs, "buffer traffic exception: ", stop.predicate());
    // The wait also returns early on a stop, so the stop is tested again before the result is
    // reported.
    if (stop.requested()) {
        status = statusStopped;
        return false;
    }
    return result;
}

// One live query; false ends the loop with status.
bool lf_requestLiveTraffic(std::int32_t &status, const ReaderStop &stop, std::string &text) {
    try {
        trafficReader.liveRecords.clear();
        ozk::RtTransfer transfer;
        // True means try again: the loop waits for the rate and asks anew. Missing handles,
        // transport failures, empty replies and exceptions are all treated this way.
        if (!transfer.created()) return true;
        const std::int32_t timeOffsetMin = trafficReader.timeOffsetMin;
        const CURLcode code = transfer.post("/v4/traffic", lf_boxForm(lf_liveBox(), "locationtraffic", timeOffsetMin),
                                            text, rtRequestSeconds, stop.predicate());
        // Tested before anything of the reply is stored. A stop request alone does not discard a
        // reply that arrived complete; the loop ends after it has been taken.
        if (stop.runEnded() || code == CURLE_ABORTED_BY_CALLBACK) {
            status = statusStopped;
            return false;
        }
        if (code != CURLE_OK) {
            gf_logMarked(fmt::format("{} curl traffic code_t: {}", gf_utcTimeText(), curl_easy_strerror(code)));
            return true;
        }
        if (text.empty()) {
            gf_logMarked("traffic receive: empty content");
            return true;
        }
        Json reply = gf_parseReply(text);
        // gf_replyStatus gives 100 for a missing status as well as for a real one, so the absence
        // has to be tested on its own first.
        if (!gf_integerMember(reply, "status")) {
            status = stop.requested() ? statusStopped : statusMissing;
            return false;
        }
        const std::int32_t replyStatus = gf_replyStatus(reply);
        if (replyStatus == 200) {
            gf_takeLiveReply(reply, timeOffsetMin);
        } else if (replyStatus == 406) {
            // A 406 is logged and polling goes on, unlike the other statuses below.
            gf_logMarked(fmt::format("curl traffic msg {}", gf_replyText(reply, "message")));
        } else {
            // Any status but 200 and 406 ends the loop, for example 401. If a stop was requested
            // meanwhile, the end is reported as that stop, so that the thread's frame does not
            // take it for a failure.
            status = stop.requested() ? statusStopped : replyStatus;
            return false;
        }
    } catch (const std::exception &error) {
        gf_logMarked(fmt::format("traffic exception: {}", error.what()));
    }
    return true;
}

void lf_pollLiveTraffic(std::int32_t &status, const ReaderStop &stop) {
    // The thread's own reply text, reserved once so that polling does not reallocate.
    std::string text;
    text.reserve(16384);
    // The buffered traffic is only a head start: without it the live polling begins all the same.
    // A stop is not logged as a failure.
    if (!lf_requestBufferedTraffic(status, stop, text) && !stop.requested())
        gf_logMarked(fmt::format("buffer failed {}", status));
    while (!stop.requested()) {
        // On false the request has already set status to the reason of the end, so it must not be
        // overwritten by the line after the loop.
        if (!lf_requestLiveTraffic(status, stop, text)) return;
        if (stop.requested()) break;
        gf_waitRate(trafficReader.rrlMs, "traffic exception: ", stop.predicate());
    }
    status = statusStopped;
}

// Removes every record older than MAX_FIT half hours, keeping the order of the others.
void lf_dropOldParked() {
    // Works only after gf_refreshParkedTraffic has turned slot from a time of day into an age. An
    // age equal to the limit stays: with 6, an aircraft parked for three hours is kept.
    const std::int32_t maxFit = MAX_FIT.get();
    std::erase_if(trafficReader.parkedRecords,
                  [maxFit](const ozk::ParkedTrafficRecord &record) { return record.slot > maxFit; });
}

// Over the list sorted youngest first: each stand and each callsign keeps its most recent aircraft.
void lf_dedupeParked() {
    std::vector<ozk::ParkedTrafficRecord> kept;
    kept.reserve(trafficReader.parkedRecords.size());
    std::set<std::string> stands;
    std::set<std::string> callsigns;
    bool skipped = false;
    for (const ozk::ParkedTrafficRecord &record : trafficReader.parkedRecords) {
        const std::string &callsign = record.identity.callsign;
        // An aircraft that is skipped claims nothing. Say X stands at S1, an older X at S2 and a
        // still older Y at S2: the second is dropped for its callsign, and Y then keeps S2.
        // Records without a callsign are compared by stand only.
        if (stands.contains(record.standId) || (!callsign.empty() && callsigns.contains(callsign))) {
            skipped = true;
            continue;
        }
        stands.insert(record.standId);
        if (!callsign.empty()) callsigns.insert(callsign);
        kept.push_back(record);
    }
    // With nothing skipped the list is already right, and the copy is thrown away.
    if (skipped) trafficReader.parkedRecords = std::move(kept);
}

} // namespace

namespace ozk {

bool TrafficReader::requestParkedTraffic(std::int32_t &status) {
    // Emptied before anything can fail, so a failed query does not leave the previous query's
    // aircraft behind.
    parkedRecords.clear();
    try {
        RtTransfer transfer;
        if (!transfer.created()) return false;
        std::string text;
        // The engine's aircraft wait for this query: it has a shorter limit of its own.
        const CURLcode code = transfer.post("/v4/traffic", lf_boxForm(parkedBox, "parkedtraffic", timeOffsetMin), text,
                                            rtParkedRequestSeconds);
        // status is left as the caller set it when the transfer or the parse fails;
        // gf_refreshParkedTraffic starts it at 0 and logs that. An empty reply is not tested for
        // here: the parser throws on it.
        if (code != CURLE_OK) {
            gf_logMarked(fmt::format("{} curl parkedtraffic code_pt: {}", gf_utcTimeText(), curl_easy_strerror(code)));
            return false;
        }
        // The reply is kept apart from parkedJson, which takes one entry at a time while the reply's
        // members are walked.
        Json reply = gf_parseReply(text);
        if (!gf_integerMember(reply, "status")) {
            status = statusMissing;
            return false;
        }
        status = gf_replyStatus(reply);
        if (status != 200) return false;
        const auto data = reply.find("data");
        if (data != reply.end() && !data->is_null()) {
            if (!data->is_object()) throw std::invalid_argument("parked data is not an object");
            for (auto &member : data->items()) {
                parkedJson = std::move(member.value());
                processParkedLine(member.key());
            }
        }
        return true;
    } catch (const std::exception &error) {
        gf_logMarked(fmt::format("parkedtraffic exception: {}", error.what()));
        return false;
    }
}

} // namespace ozk

void gf_takeLiveReply(Json &reply, std::int32_t timeOffsetMin) {
    // Taken before the data is read, so the new rate holds even if decoding throws.
    trafficReader.rrlMs = gf_replyRate(reply, "rrl", trafficReader.rrlMs);
    const std::optional<double> serviceTime = gf_replyServiceTime(reply, timeOffsetMin);
    const auto data = reply.find("data");
    // The data is moved out of the reply, so the service's time has to be read from it first or on
    // its own, as here. Decoding adds to liveRecords, which lf_requestLiveTraffic emptied before
    // the request.
    if (data != reply.end() && !data->is_null()) gf_decodeTrafficData(std::move(*data), false);
    // A reply without data still hands over its empty batch, which brings batchCount up to date.
    // gf_liveStampsTime reads the decoded records, so it can be called only after the decoding,
    // and is called only when the reply gave no time.
    lf_handOver(ozk::liveTrafficDelaySeconds,
                serviceTime ? *serviceTime : gf_liveStampsTime(trafficReader.liveRecords, timeOffsetMin));
    // The days left of the key wait for the service's time.
    gf_showRtAccount();
}

void gf_decodeTrafficData(Json &&data, bool skipEmpty) {
    if (!data.is_object()) throw std::invalid_argument("traffic data is not an object");
    for (auto &member : data.items()) {
        Json &value = member.value();
        // With skipEmpty, null, {} and [] are passed over; without it they reach processLine like
        // any other entry.
        if (skipEmpty && (value.is_null() || ((value.is_object() || value.is_array()) && value.empty()))) continue;
        // processLine takes its input from this shared value, so entries are handled strictly one
        // after the other, in reply order.
        trafficReader.json = std::move(value);
        trafficReader.processLine();
    }
}

void gf_updateTrafficBox() {
    if (!hasRtCredential) return;
    ozk::LatLon user;
    {
        // Released before trafficReader.mutex is taken, so the two locks are never held together
        // here.
        std::lock_guard lock(userAcMutex);
        user = {userAcSnapshot.latitude, userAcSnapshot.longitude};
    }
    // A position at zero latitude and longitude counts as not known yet, and the box stays as it
    // was.
    if (!gf_isNotNullIsland(user)) return;
    const double range = lateralRangeNm.load();
    std::lock_guard lock(trafficReader.mutex);
    const ozk::LatLon centre = trafficReader.lastBoxCentre;
    // 0.00015 degrees is about 17 m of latitude. The comparison is with the centre of the last
    // box, not with the last position seen, so slow movement adds up: two steps of 0.0001 make
    // 0.0002 and move the box.
    if (std::abs(user.lat - centre.lat) < 0.00015 && std::abs(user.lon - centre.lon) < 0.00015 &&
        range == trafficReader.lastRange)
        return;
    trafficReader.lastRange = range;
    trafficReader.lastBoxCentre = user;
    trafficReader.liveBox = lf_boxAround(user, range);
}

void gf_trafficReaderThread(std::uint32_t run) {
    // The weather reader is passed as the other client, the one to be stopped when this loop ends
    // by itself.
    gf_runReaderThread("Traffic", trafficLight, trafficReader, weatherReader, run, lf_pollLiveTraffic);
}

bool gf_refreshParkedTraffic() {
    if (hasRtCredential) {
        // The airport is copied under its lock, and the box reaches 3 nm from it each way. Without
        // a credential the earlier box is kept.
        Airport airport;
        {
            std::lock_guard lock(parkAirportMutex);
            airport = parkAirport;
        }
        trafficReader.parkedBox = lf_boxAround({airport.lat, airport.lon}, 3);
    }
    std::int32_t status = 0;
    if (trafficReader.requestParkedTraffic(status)) {
        const int now = gf_halfHourSlot();
        for (ozk::ParkedTrafficRecord &record : trafficReader.parkedRecords) {
            // The slot arrives as a half hour of the day and becomes an age. With now at 3 and a
            // slot of 46, the difference is -43, and adding 48 gives 5: two and a half hours,
            // across midnight.
            record.slot = now - record.slot;
            if (record.slot < 0) record.slot += 48;
        }
        if (!RT_PARKTRAFFIC_ONLY.get()) lf_dropOldParked();
        // Youngest first is what lf_dedupeParked relies on: it keeps the first aircraft it meets
        // for a stand or callsign. It needs the ages computed above, not the slots as received.
        std::sort(trafficReader.parkedRecords.begin(), trafficReader.parkedRecords.end(),
                  [](const ozk::ParkedTrafficRecord &a, const ozk::ParkedTrafficRecord &b) { return a.slot < b.slot; });
        lf_dedupeParked();
        return true;
    }
    // 400 and 403 are thrown to the caller; the others are logged and give false. A status of 0
    // means that no reply was read.
    switch (status) {
    case 400:
        throw ozk::SysErrorException(400, "RT API parameter fault");
    case 403:
        throw ozk::SysErrorException(403, "No data for this license type");
    case 401:
        gf_logMarked(fmt::format("RT Parked traffic: re-authentication to RT API is needed {}", appTitle));
        break;
    default:
        gf_logMarked(fmt::format("RT parkedtraffic error status: {}", status));
    }
    return false;
}

void gf_takeSeenTraffic() {
    // Lowered before the sets are taken: a flag raised while they are being copied then stays up
    // for the next call. Lowered afterwards, it would be lost.
    trafficReader.recordSeen.exchange(false);
    std::lock_guard lock(trafficReader.seenMutex);
    // The earlier contents are replaced, not added to, so each call gives what was gathered since
    // the one before. Both sets are taken under one hold of the lock, so they belong to the same
    // moment.
    seenLiveCallsigns = trafficReader.seenCallsigns;
    trafficReader.seenCallsigns.clear();
    seenLiveKeys = trafficReader.seenHexIds;
    trafficReader.seenHexIds.clear();
}

void gf_resetTrafficReader() {
    // Also clears the stop flag, so a reader of the run before can no longer rely on it and ends
    // by its run number instead.
    trafficReader.reset();
    latestTrafficEpoch = 0;
    {
        std::lock_guard lock(trafficReader.seenMutex);
        trafficReader.seenCallsigns.clear();
    }
    trafficReader.recordSeen = false;
    trafficReader.liveRecords.clear();
    trafficReader.liveRecord = ozk::TrafficRecord{};
    trafficReader.batchCount = 0;
    trafficReader.refusedRecords = 0;
    // Takes its own lock, so it is called while none of the others is held. The locks in this
    // function are taken one after another, never nested.
    gf_resetServiceClock();
    {
        std::lock_guard lock(parkAirportMutex);
        parkAirportAltitude.reset();
    }
    {
        std::lock_guard lock(trafficReader.mutex);
        // No range equals -1, so the next gf_updateTrafficBox with a known position builds a new
        // box even if the aircraft has not moved.
        trafficReader.lastRange = -1;
        trafficReader.lastBoxCentre = {};
        trafficReader.liveBox = ozk::initialQueryBox;
    }
    trafficReader.qnh.exchange(1013);
    trafficReader.receiving = true;
    trafficReader.blockNoticeArmed = true;
}
