// One parked entry of a parked-traffic reply into trafficReader.parkedRecord.
#include "airports/stand_lookup.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/slots.h"
#include "liveries/dbase.h"
#include "run_state/user_aircraft_state.h"
#include "run_state/user_stand.h"
#include "traffic_service/entry_fields.h"
#include "traffic_service/traffic_reader.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

using ozk::Json;

// Applied to the entry's own type. No new name is itself an old one, so the loop in
// lf_decodeParked renames a type at most once.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> typeRenames{
    {{"A380", "A388"}, {"B767", "B763"}, {"B747", "B744"}, {"B757", "B752"}}};
// The seconds of the year 2100; a time beyond it, or before 1970, cannot be a sighting.
constexpr std::int64_t latestSeen = 4102444800;

// The entry's time in whole seconds since 1970; an element that is no number is a JSON error.
std::int64_t lf_seenAt(const Json &entry) {
    if (entry.size() <= 5 || !entry[5].is_number()) throw std::invalid_argument("parked time is no number");
    const Json &time = entry[5];
    std::int64_t seconds = 0;
    // The fraction is cut off before the range test, so 1700000000.9 gives 1700000000. The test
    // must come before the cast, because casting a value that does not fit the integer type is
    // undefined.
    if (time.is_number_float()) {
        const double value = std::trunc(time.get<double>());
        if (!(value >= 0 && value <= static_cast<double>(latestSeen)))
            throw std::out_of_range(fmt::format("parked time out of range: {}", value));
        seconds = static_cast<std::int64_t>(value);
    } else {
        // An unsigned value is compared as unsigned; read as signed, a huge one could turn
        // negative.
        if (time.is_number_unsigned() ? time.get<std::uint64_t>() > static_cast<std::uint64_t>(latestSeen)
                                      : (time.get<std::int64_t>() < 0 || time.get<std::int64_t>() > latestSeen))
            throw std::out_of_range(fmt::format("parked time out of range: {}", time.dump()));
        seconds = time.get<std::int64_t>();
    }
    return seconds;
}

bool lf_categoryShown(ozk::AircraftCategory category) {
    switch (category) {
    case ozk::AircraftCategory::Buzjets:
    case ozk::AircraftCategory::Large:
    case ozk::AircraftCategory::Heavy:
        return true;
    case ozk::AircraftCategory::Light:
        return LIGHT_AIRCRAFT.get();
    case ozk::AircraftCategory::Rotorcraft:
        return HELICOPTERS.get();
    case ozk::AircraftCategory::HighPerf:
        return HIGH_PERF_AIRCRAFT.get();
    }
    // Reached only by a value outside the listed cases, which is not shown.
    return false;
}

bool lf_decodeParked(ozk::TrafficReader &reader, const std::string &name) {
    const Json &entry = reader.parkedJson;
    if (!entry.is_array()) throw std::invalid_argument("parked entry is not an array");
    // The record is reused from entry to entry, so a field that this entry may not fill, such as
    // the airline, has to be cleared first.
    ozk::ParkedTrafficRecord &record = reader.parkedRecord;
    ozk::AircraftIdentity &identity = record.identity;

    identity.airline.clear();
    // The key comes from name, not from the array, and the limit of 10000 is the one for live
    // entries.
    const std::uint32_t key = ozk::TrafficReader::parseHexId(name);
    if (key <= 10000) return false;
    record.key = static_cast<std::int32_t>(key);
    record.slot = gf_halfHourSlotAt(lf_seenAt(entry));
    reader.readParkedRegistration();

    identity.type = gf_entryText(entry, 3);
    if (identity.type == "0" || identity.type == "ZZZZ") identity.type.clear();
    for (const auto &[from, to] : typeRenames)
        if (identity.type == from) identity.type = to;

    record.lat = gf_entryFloat(entry, 0);
    record.lon = gf_entryFloat(entry, 1);
    gf_checkEntryPosition(record.lat, record.lon);

    identity.callsign = gf_entryText(entry, 6);
    // An unusable callsign is emptied and the entry kept. The length test counts a leading dot,
    // which is removed only from a callsign that passed: .ABC123 becomes ABC123.
    if (identity.callsign == "null" || identity.callsign.find('@') != std::string::npos ||
        identity.callsign.find("00000") != std::string::npos || identity.callsign.size() > 8)
        identity.callsign.clear();
    else if (identity.callsign.starts_with('.'))
        identity.callsign.erase(0, 1);

    if (!identity.registration.empty()) {
        // A registration found in the database overrides the entry's type, a renamed one included,
        // and gives the airline, preferring the operator's. It has to come before the two tests
        // below, since they judge the final type.
        if (const std::optional<ozk::DbaseRecord> known = gf_lookupRegistration(identity.registration)) {
            identity.airline = known->operatorAirline.empty() ? known->airline : known->operatorAirline;
            identity.type = known->type;
            if (identity.callsign.empty()) identity.callsign = identity.registration;
        }
    }
    if (!gf_isKnownType(identity.type)) return false;
    if (!lf_categoryShown(gf_sizeCategory(identity.type))) return false;
    identity.coupleSearched = false;

    if (entry.size() <= 2 || !entry[2].is_string()) return false;
    record.standId = entry[2].get<std::string>();
    ozk::LatLon user;
    {
        // The position is copied under the lock, so that the stand search runs without holding it.
        std::lock_guard lock(userAcMutex);
        user = {userAcState.latitude, userAcState.longitude};
    }
    // Keeps parked traffic off the stand the user has reserved and the one nearest to the user's
    // position.
    if (record.standId == userReservedStand.get() || record.standId == gf_nearestStandName(user)) return false;
    reader.parkedRecords.push_back(record);
    return true;
}

} // namespace

namespace ozk {

// A failure ends just this entry and leaves parkedRecords as it was, since appending is the last
// step of lf_decodeParked.
void TrafficReader::processParkedLine(const std::string &name) {
    try {
        lf_decodeParked(*this, name);
    } catch (const SysErrorException &) {
        // A bad position drops the entry without a word.
    } catch (const std::exception &error) {
        gf_logText(fmt::format("exception in processLine: {}", error.what()));
    }
}

// An empty result makes lf_decodeParked skip the database lookup, so the entry's own type then
// decides.
void TrafficReader::readParkedRegistration() {
    std::string &registration = parkedRecord.identity.registration;
    registration = gf_entryText(parkedJson, 4);
    if (registration.size() > 12 || registration == "null") registration.clear();
}

} // namespace ozk
