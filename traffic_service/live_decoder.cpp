// One live entry of a traffic reply into trafficReader.liveRecord, with every filter that decides
// whether the aircraft may reach the simulator.
#include "airports/airports_list.h"
#include "core/errors.h"
#include "core/geodesy.h"
#include "core/log.h"
#include "core/settings.h"
#include "run_state/engine_events.h"
#include "run_state/status_line.h"
#include "traffic_service/entry_fields.h"
#include "traffic_service/traffic_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace {

using ozk::Json;

constexpr std::array<std::string_view, 5> unwantedCategories{"B1", "B2", "B4", "C1", "C2"};
constexpr std::array<std::string_view, 6> unwantedTypes{"GRND", "GLID", "SERV", "BALL", "PARA", "SHIP"};
constexpr double twoPi = 6.283185307179586;
// Latest time stamp taken: the year 2100. Anything beyond, or before 1970, cannot be a report.
constexpr double latestTimestamp = 4102444800.0;

// The callsign last blocked, for the notices; kept across entries and batches.
std::string lastBlockedCallsign;

template <std::size_t N> bool lf_isOneOf(std::string_view text, const std::array<std::string_view, N> &list) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The service writes the source with its provider's prefix, "X_adsb_icao".
bool lf_isAdsbIcao(std::string_view source) {
    return source == "adsb_icao" || source.ends_with("_adsb_icao");
}

// An entry without a category passes whatever its type. With one, the type must be empty, or at
// most four characters and not unwanted: category A3 passes with B738 but not with SERV.
bool lf_passesTypeFilter(const Json &entry, const std::string &type) {
    const std::string category = gf_entryText(entry, 28);
    if (category.empty()) return true;
    if (lf_isOneOf(category, unwantedCategories)) return false;
    return type.empty() || (type.size() <= 4 && !lf_isOneOf(type, unwantedTypes));
}

double lf_airspeedByAltitude(double altitudeFt) {
    if (altitudeFt <= 2000) return 180;
    if (altitudeFt <= 5000) return 220;
    if (altitudeFt <= 10000) return 250;
    if (altitudeFt <= 20000) return 350;
    return 430;
}

// Appends the record when it passes; false when it is dropped.
bool lf_decodeLive(ozk::TrafficReader &reader) {
    const Json &entry = reader.json;
    if (!entry.is_array()) throw std::invalid_argument("traffic entry is not an array");
    // The record is reused from entry to entry, so each field must be set or cleared on the way;
    // one left alone would carry over the previous aircraft's value.
    ozk::TrafficRecord &record = reader.liveRecord;
    ozk::TrackPoint &point = record.point;

    const double timestamp = gf_entryFloat(entry, 10);
    if (!(timestamp >= 0 && timestamp <= latestTimestamp))
        throw std::out_of_range(fmt::format("time stamp out of range: {}", timestamp));
    record.timestamp = timestamp;

    reader.readLiveRegistration();
    if (record.identity.registration.empty() && gf_entryText(entry, 7) == "F") return false;

    record.identity.airline.clear();
    record.identity.type = gf_entryText(entry, 8);
    if (record.identity.type == "0" || record.identity.type == "ZZZZ") record.identity.type.clear();
    if (!lf_passesTypeFilter(entry, record.identity.type)) return false;

    point.lat = gf_entryFloat(entry, 1);
    point.lon = gf_entryFloat(entry, 2);
    gf_checkEntryPosition(point.lat, point.lon);
    ozk::LatLon reference;
    {
        std::lock_guard lock(reader.mutex);
        reference = reader.referencePosition;
    }
    if (gf_distanceNm(reference, {point.lat, point.lon}) > lateralRangeNm.load()) return false;

    // Cleared first, since only an adsb_icao source sets it again. 0 is stored as a full turn and
    // 90 as about 1.571 radians; a negative value leaves it unset, and one above 360 throws and so
    // drops the entry.
    point.heading.reset();
    point.headingUsable = false;
    if (lf_isAdsbIcao(gf_entryText(entry, 17))) {
        const double h = gf_entryNumber(entry, 25);
        if (h > 360) throw ozk::SysErrorException(746, fmt::format("true heading:{:.2F}", h));
        if (h == 0) {
            point.heading = twoPi;
            point.headingUsable = true;
        } else if (h > 0) {
            point.heading = h * ozk::degToRad;
            point.headingUsable = true;
        }
    }

    // Refusing keys up to 10000 also refuses the 0 that an empty text gives: 2710 is 10000 and is
    // dropped, 2711 is 10001 and goes on.
    const std::uint32_t key = ozk::TrafficReader::parseHexId(gf_entryText(entry, 0));
    if (key <= 10000) return false;
    record.key = static_cast<std::int32_t>(key);

    // The order matters: computeAltitude uses the ground speed set here, airborne follows from its
    // result, and checkCallsign puts the key set above into its event.
    point.groundSpeedKt = gf_entryNumber(entry, 5);
    reader.computeAltitude();
    point.airborne = point.altitudeFt > 0;
    if (!reader.checkCallsign()) return false;
    if (record.identity.registration.empty() && record.identity.callsign.empty()) return false;

    // Noted before the ground filter below, so an aircraft on the ground away from the park
    // airport still counts as seen although its record is dropped.
    if (reader.recordSeen) {
        std::lock_guard lock(reader.seenMutex);
        if (!record.identity.callsign.empty()) reader.seenCallsigns.insert(record.identity.callsign);
        reader.seenHexIds.insert(key);
    }

    if (!point.airborne) {
        // An aircraft on the ground is only taken at the park airport.
        Airport airport;
        {
            std::lock_guard lock(parkAirportMutex);
            airport = parkAirport;
        }
        if (airport.code.empty()) return false;
        if (gf_distanceNm({airport.lat, airport.lon}, {point.lat, point.lon}) > 5) return false;
    }

    point.trackDeg = gf_entryNumber(entry, 3);
    if (point.trackDeg == 0 && point.headingUsable) point.trackDeg = *point.heading * ozk::radToDeg;
    point.verticalSpeedFpm = gf_entryNumber(entry, 15);
    record.identity.departure = gf_entryText(entry, 11);
    if (record.identity.departure == "null") record.identity.departure.clear();
    record.identity.destination = gf_entryText(entry, 12);
    if (record.identity.destination == "null") record.identity.destination.clear();

    // Bank is kept only in the air, in radians and with the sign turned: 20 becomes about -0.349.
    // The values 0 and -1 leave it unset.
    point.bank.reset();
    if (point.airborne && gf_entryIsNumber(entry, 23)) {
        const double bank = gf_entryNumber(entry, 23);
        if (bank != 0 && bank != -1) point.bank = bank * -ozk::degToRad;
    }
    // A missing element and a -1 sent in the entry are treated alike: the speed is then estimated
    // from the altitude, so computeAltitude must have run.
    point.trueAirspeedKt = gf_entryNumber(entry, 20, -1);
    if (point.trueAirspeedKt == -1) point.trueAirspeedKt = lf_airspeedByAltitude(point.altitudeFt);
    point.stationary = false;
    reader.liveRecords.push_back(record);
    return true;
}

} // namespace

namespace ozk {

// A standard exception ends just this entry, not the caller's batch. The result of lf_decodeLive
// is not passed on; a record that passed is found in liveRecords.
void TrafficReader::processLine() {
    try {
        lf_decodeLive(*this);
    } catch (const SysErrorException &) {
        // A bad position or heading drops the entry without a word.
    } catch (const std::exception &error) {
        gf_logText(fmt::format("exception in processLine: {}", error.what()));
    }
}

void TrafficReader::readLiveRegistration() {
    std::string &registration = liveRecord.identity.registration;
    registration = gf_entryText(json, 9);
    if (registration.size() > 12 || registration == "null") registration.clear();
}

// Reads hexadecimal digits up to the first other character: a1b2c3 gives 10597059, an empty text
// 0. Testing the limit after each digit also keeps the 64-bit value from overflowing; 7fffffff is
// taken, 80000000 throws.
std::uint32_t TrafficReader::parseHexId(std::string_view text) {
    std::uint64_t value = 0;
    for (const char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // Keys are 32-bit signed: a longer address is no ICAO address.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            throw std::out_of_range(fmt::format("hex id out of range: {}", text.substr(0, 16)));
    }
    return static_cast<std::uint32_t>(value);
}

void TrafficReader::computeAltitude() {
    TrackPoint &point = liveRecord.point;
    // Element 18 is used only when element 4 is no number; a numeric 0 in element 4 stands and
    // means on the ground.
    double a = gf_entryIsNumber(json, 4) ? gf_entryNumber(json, 4) : gf_entryNumber(json, 18);
    if (a <= 0) {
        point.altitudeFt = 0;
        return;
    }
    // Corrects by 30 ft for each unit of qnh away from 1013: 3000 ft at 1023 becomes 3300. The
    // floor keeps a low altitude at low pressure from going negative.
    a = std::max(0.0, a + (qnh.load() - 1013) * 30.0);
    point.altitudeFt = a;
    const double s = point.groundSpeedKt;
    if (a > 0 && a < 14000) {
        std::optional<double> field;
        {
            std::lock_guard lock(parkAirportMutex);
            field = parkAirportAltitude;
        }
        // The closer to the field's altitude, the faster an aircraft may be and still count as on
        // the ground. With the field at 500 ft, 580 ft at 75 kt becomes 0, but at 90 kt it stays
        // airborne. An unknown field counts as -1000 ft, so the difference exceeds 1000 and none
        // of these tests can hit.
        const double d = a - field.value_or(-1000);
        const double distance = std::abs(d);
        if (d <= 0 || (distance <= 45 && s <= 120) || (distance <= 90 && s <= 80) || (distance <= 120 && s <= 43))
            point.altitudeFt = 0;
    }
    if (s <= 35 && point.altitudeFt > 0) point.altitudeFt = 0;
}

// False drops the aircraft. A callsign of null or with an @ is only emptied, and the registration
// must then identify the aircraft, or lf_decodeLive drops it.
bool TrafficReader::checkCallsign() {
    std::string &callsign = liveRecord.identity.callsign;
    callsign = gf_entryText(json, 13);
    if (callsign == "null" || callsign.find('@') != std::string::npos) {
        callsign.clear();
        return true;
    }
    if (callsign.starts_with(towCallsignPrefix) || callsign == "ERARMTR0") return false;
    const std::string blocked = BLOCK_CALLSIGN.get();
    if (blocked.empty() || blocked != callsign) return true;
    // A block is announced once: the first hit posts the event and disarms the notice, and later
    // hits on that callsign are dropped silently. After the setting changes, the first hit on the
    // new callsign reports the old one as no longer blocked and arms the notice again, so the next
    // hit announces the new one.
    if (blockNoticeArmed) {
        blockNoticeArmed = false;
        lastBlockedCallsign = blocked;
        EngineEvent event;
        event.kind = EngineEventKind::Blocked;
        event.key = liveRecord.key;
        gf_postEngineEvent(event);
        gf_showMessage(fmt::format("Reader: Live aircraft {} blocked", lastBlockedCallsign), true);
    } else if (blocked != lastBlockedCallsign) {
        gf_showMessage(fmt::format("Reader: Live aircraft {} no longer blocked", lastBlockedCallsign), true);
        blockNoticeArmed = true;
        lastBlockedCallsign.clear();
    }
    return false;
}

} // namespace ozk
