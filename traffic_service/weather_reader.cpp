/*
 * Polls a web service in a loop for the nearest METAR station and then for the QNH at the user's
 * position, until a stop is asked or a status ends the run. The station found by the first request
 * is kept in the client and sent with the second, so a turn without a station sends no weather
 * request. An accepted QNH is copied to the weather client, the traffic reader, the shared value
 * and the top panel. The main loop separately turns the success flag and the traffic batch count
 * into the two reader lights.
 */
#include "traffic_service/weather_reader.h"

#include "core/helpers.h"
#include "core/log.h"
#include "run_state/gui_state.h"
#include "run_state/traffic_handover.h"
#include "run_state/user_aircraft_state.h"
#include "traffic_service/credential.h"
#include "traffic_service/reader_thread.h"
#include "traffic_service/traffic_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

ozk::WeatherReader weatherReader;

namespace ozk {

WeatherReader::~WeatherReader() = default;

} // namespace ozk

namespace {

using ozk::Json;

struct UserPosition {
    double lat = 0;
    double lon = 0;
    double altitude = 0;
};

// Copies the three values under one lock, so they belong to the same snapshot and the mutex is
// free again before the slow network request starts.
UserPosition lf_userPosition() {
    std::lock_guard lock(userAcMutex);
    return {userAcSnapshot.latitude, userAcSnapshot.longitude, userAcSnapshot.altitude};
}

// The 406 and 500 line of a weather request.
void lf_logDeclined(std::string_view request, std::int32_t status, const Json &reply) {
    gf_logMarked(fmt::format("{} json {} {}", status, request, gf_replyText(reply, "message")));
}

// True only when a reply of status 200 names a station. A transfer error or an empty reply leaves
// status as it was; a declined one puts its code there for lf_pollWeather to judge.
bool lf_requestNearestMetar(ozk::WeatherReader &client, std::int32_t &status, const ReaderStop &stop,
                            std::string &text) {
    bool result = false;
    try {
        ozk::RtTransfer transfer;
        if (transfer.created()) {
            const UserPosition user = lf_userPosition();
            const std::string form =
                fmt::format("GUID={}&toffset={}&lat={:.4F}&lon={:.4F}", gf_formValue(client.sessionId()),
                            client.timeOffsetMin.load(), user.lat, user.lon);
            const CURLcode code = transfer.post("/v4/nearestmetar", form, text, rtRequestSeconds, stop.predicate());
            // A transfer cut short by the stop predicate is no error, so it leaves without a log
            // line and without the wait below.
            if (stop.runEnded() || code == CURLE_ABORTED_BY_CALLBACK) return false;
            if (code != CURLE_OK) {
                gf_logMarked(fmt::format("{} nearestmetar code_w: {}", gf_utcTimeText(), curl_easy_strerror(code)));
            } else if (text.empty()) {
                gf_logMarked("nearest metar: empty content");
            } else {
                const Json reply = gf_parseReply(text);
                if (!gf_integerMember(reply, "status")) {
                    status = statusMissing;
                } else if ((status = gf_replyStatus(reply)) == 200) {
                    // Cleared before the data is looked at, so a 200 reply that names no station
                    // cannot leave the previous one behind.
                    client.metarIcao.clear();
                    const auto data = reply.find("data");
                    if (data != reply.end() && !data->is_null()) {
                        if (!data->is_array()) throw std::invalid_argument("nearestmetar data is not an array");
                        if (!data->empty() && data->front().is_object()) {
                            const auto icao = data->front().find("ICAO");
                            if (icao != data->front().end() && icao->is_string()) {
                                client.metarIcao = icao->get<std::string>();
                                client.weatherOk = true;
                                result = true;
                            }
                        }
                    }
                } else if (status == 406 || status == 500) {
                    lf_logDeclined("nearestmetar", status, reply);
                }
            }
        }
    } catch (const std::exception &error) {
        gf_logMarked(fmt::format("nearestmetar exception: {}", error.what()));
    }
    // Spaces the station request from the weather request that follows it. After a failure the
    // turn waits here and then once more in lf_pollWeather.
    if (!stop.requested()) gf_waitRate(client.wrrlMs, "nearestmetar exception: ", stop.predicate());
    return result;
}

// The reply as the QNH lines show it: its first loggedReplyChars characters, so that a huge reply does
// not fill the log at every turn.
constexpr std::size_t loggedReplyChars = 4000;

std::string lf_loggedReply(const Json &reply) {
    std::string text = reply.dump();
    if (text.size() <= loggedReplyChars) return text;
    std::size_t cut = loggedReplyChars;
    // Steps back over UTF-8 continuation bytes so that no character is split. With a three-byte
    // character at 3999 to 4001, text[4000] is a continuation byte, cut becomes 3999 and the whole
    // character is dropped.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
    return text + "...";
}

// The QNH of a weather reply with status 200, in hPa; none when the reply holds none that may be used.
std::optional<std::int64_t> lf_readQnh(const Json &reply) {
    const auto data = reply.find("data");
    const Json *value = nullptr;
    if (data != reply.end() && data->is_object()) {
        const auto qnh = data->find("QNH");
        if (qnh != data->end() && !qnh->is_null()) value = &*qnh;
    } else if (data != reply.end() && !data->is_null()) {
        // Caught in lf_requestWeather, which logs it and lets the loop go on; weatherOk then keeps
        // its earlier value.
        throw std::invalid_argument("weather data is not an object");
    }
    if (value == nullptr) {
        gf_logMarked(fmt::format("No QNH found in {}", lf_loggedReply(reply)));
        return std::nullopt;
    }
    // This value stands when a string cannot be read or the member has another type, so such a
    // reply is logged and yields 1013 rather than none.
    std::int64_t q = 1013;
    if (value->is_number_integer()) {
        // An unsigned value above the signed maximum is capped first; a plain cast would turn it
        // negative. The range test below then refuses it.
        q = value->is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                              value->get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()))
                                        : value->get<std::int64_t>();
    } else if (value->is_number_float()) {
        // Rounds halves away from zero, so 1013.5 gives 1014. The clamp keeps the cast to an
        // integer defined for huge values.
        const double rounded = std::round(static_cast<double>(static_cast<float>(value->get<double>())));
        q = static_cast<std::int64_t>(std::clamp(rounded, -1e15, 1e15));
    } else if (value->is_string()) {
        try {
            q = gf_stoi(value->get<std::string>());
        } catch (const std::invalid_argument &error) {
            gf_logMarked(fmt::format("QNH string invalid arg: {}", error.what()));
        } catch (const std::out_of_range &error) {
            gf_logMarked(fmt::format("QNH string out of range: {}", error.what()));
        }
    } else {
        gf_logMarked(fmt::format("No QNH found in {}", lf_loggedReply(reply)));
    }
    // Above 1080 the value is inches of mercury times 100.
    if (q > 1080) q = std::llround(static_cast<double>(q) * 0.33865307);
    // Tests the value after conversion: 2992 becomes 1013 and passes, while 1081 becomes 366 and
    // is refused. Both 930 and 1080 are accepted.
    if (q < 930 || q > 1080) {
        gf_logMarked(fmt::format("Strange QNH {} found in {}", q, lf_loggedReply(reply)));
        return std::nullopt;
    }
    return q;
}

void lf_takeQnh(ozk::WeatherReader &client, const Json &reply) {
    const std::optional<std::int64_t> found = lf_readQnh(reply);
    // Without a usable QNH the last accepted one stays in force everywhere, and the request still
    // counts as successful.
    if (!found) return;
    const auto q = static_cast<std::int32_t>(*found);
    // A 1013 is stored even when it repeats: a first QNH of exactly 1013 must reach the panel.
    if (q == client.qnh && q != 1013) return;
    client.qnh = q;
    trafficReader.qnh.exchange(q);
    qnhHpa.exchange(q);
    panelQnh = q;
    // Only a light standing at 2 is changed to 1; any other state is left alone. It has to be a
    // variable because a failed exchange writes the value it found into it.
    std::int32_t waiting = 2;
    weatherLight.compare_exchange_strong(waiting, 1);
    gf_invalidateBand(topPanelRect);
}

// One weather request; false ends the loop with status.
bool lf_requestWeather(ozk::WeatherReader &client, std::int32_t &status, bool &ok, const ReaderStop &stop,
                       std::string &text) {
    try {
        ozk::RtTransfer transfer;
        if (!transfer.created()) {
            if (stop.requested()) status = statusStopped;
            return false;
        }
        const UserPosition user = lf_userPosition();
        // Altitudes below 1, negative ones and NaN are sent as 0, and the rest lose their
        // fraction: 2500.7 becomes 2500. The cap keeps the cast in range.
        const std::int64_t alt = user.altitude >= 1 ? static_cast<std::int64_t>(std::min(user.altitude, 1e9)) : 0;
        const std::string form =
            fmt::format("GUID={}&querytype=locwx&toffset={}&lat={:.4F}&lon={:.4F}&alt={}&airports={}",
                        gf_formValue(client.sessionId()), client.timeOffsetMin.load(), user.lat, user.lon, alt,
                        gf_formValue(client.metarIcao));
        const CURLcode code = transfer.post("/v4/weather", form, text, rtRequestSeconds, stop.predicate());
        if (stop.runEnded() || code == CURLE_ABORTED_BY_CALLBACK) {
            status = statusStopped;
            return false;
        }
        if (code != CURLE_OK) {
            gf_logMarked(fmt::format("{} weather code_w: {}", gf_utcTimeText(), curl_easy_strerror(code)));
            // A failed transfer does not end the loop: the function still returns true and the
            // next turn tries again.
            ok = false;
        } else if (text.empty()) {
            gf_logMarked("Empty content?, no QNH to be found");
            ok = false;
        } else {
            const Json reply = gf_parseReply(text);
            if (!gf_integerMember(reply, "status")) {
                status = statusMissing;
                if (stop.requested()) status = statusStopped;
                return false;
            }
            status = gf_replyStatus(reply);
            if (status == 200) {
                // Taken before the QNH, so the new request rate holds even when reading the QNH
                // throws.
                client.wrrlMs = gf_replyRate(reply, "wrrl", client.wrrlMs);
                lf_takeQnh(client, reply);
                ok = true;
            } else if (status == 406 || status == 500) {
                lf_logDeclined("weather", status, reply);
                ok = false;
            } else {
                // Any status other than 200, 406 and 500 ends the loop, and a stop asked meanwhile
                // takes precedence over it as the reason.
                if (stop.requested()) status = statusStopped;
                return false;
            }
        }
        // Not reached after an exception or an early return, which leave the flag as it was.
        client.weatherOk = ok;
    } catch (const std::exception &error) {
        gf_logMarked(fmt::format("weather exception: {}", error.what()));
    }
    return true;
}

// Returns false on every path; the reason for ending travels in status.
bool lf_pollWeather(ozk::WeatherReader &client, std::int32_t &status, const ReaderStop &stop) {
    // The thread's own reply text, reserved once so that polling does not reallocate.
    std::string text;
    text.reserve(16384);
    while (!stop.requested()) {
        bool ok = lf_requestNearestMetar(client, status, stop, text);
        // A stop asked during the station's request ends the turn before the weather request.
        if (ok && !stop.requested() && !lf_requestWeather(client, status, ok, stop, text)) return false;
        // Concerns the station request, since lf_requestWeather ends the loop itself on these two.
        // After another declined status, such as 406, polling goes on.
        if (!ok && (status == 400 || status == 401)) {
            if (stop.requested()) status = statusStopped;
            return false;
        }
        if (stop.requested()) break;
        gf_waitRate(client.wrrlMs, "weather exception: ", stop.predicate());
    }
    status = statusStopped;
    return false;
}

} // namespace

// The result of lf_pollWeather is dropped here, as gf_runReaderThread is given the reason through
// status.
void gf_weatherReaderThread(std::uint32_t run) {
    gf_runReaderThread(
        "Weather", weatherLight, weatherReader, trafficReader, run,
        [](std::int32_t &status, const ReaderStop &stop) { lf_pollWeather(weatherReader, status, stop); });
}

// Compares what the readers last achieved with their receiving flags and writes a light and
// redraws the panel only when the two differ. A light set elsewhere is therefore not overwritten
// at each call.
void gf_updateReaderLights() {
    if (!hasRtCredential || !rtAuthenticated) return;
    if (!weatherReader.weatherOk) {
        if (weatherReader.receiving) {
            weatherLight = 2;
            gf_invalidateBand(topPanelRect);
        }
        weatherReader.receiving = false;
    } else if (!weatherReader.receiving) {
        weatherReader.receiving = true;
        weatherLight = 1;
        gf_invalidateBand(topPanelRect);
    }
    // One record taken from the last batch is enough to count as receiving; a batch that yields
    // none turns the light to 2.
    if (trafficReader.batchCount > 0) {
        if (!trafficReader.receiving) {
            trafficReader.receiving = true;
            trafficLight = 1;
            gf_invalidateBand(topPanelRect);
        }
    } else {
        if (trafficReader.receiving) {
            trafficLight = 2;
            gf_invalidateBand(topPanelRect);
        }
        trafficReader.receiving = false;
    }
}

// With receiving set and weatherOk cleared, the next gf_updateReaderLights that gets past its
// credential check turns the light to 2 until a station is found.
void gf_resetWeatherReader() {
    weatherReader.reset();
    weatherReader.qnh = 1013;
    weatherReader.weatherOk = false;
    weatherReader.receiving = true;
    weatherReader.metarIcao.clear();
}
