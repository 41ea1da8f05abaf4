#include "engine/live/intake.h"

#include "airports/airports_list.h"
#include "core/log.h"
#include "core/settings.h"
#include "engine/engine_state.h"
#include "engine/live/admission.h"
#include "engine/live/categories.h"
#include "engine/live/motion.h"
#include "liveries/dbase.h"
#include "run_state/traffic_handover.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

using ozk::FlightPhase;
using ozk::LifecycleState;
using ozk::LiveAircraft;
using ozk::TrafficRecord;

namespace {

constexpr double feet450mAsNm = 0.2429805615550756;
constexpr double feet20mAsNm = 0.010799136069114472;

// A record more than this many seconds older than the median of its reply comes too late for the reply's
// delay: its aircraft gets a delay of its own, so that its reports come this many ticks before they are
// due. The delay grows again, in one step, whenever the reports' mean lead has fallen below the short lead
// (the record ages drift): with a lead shorter than a gap in the reports the aircraft reckons its way, and
// at the end of a turn it turns on past it. It never shrinks: the aircraft keeps a steady delay.
constexpr double oldRecordSeconds = 10;
constexpr std::int64_t ownLeadTicks = 3000;
constexpr double shortLeadTicks = 1000;
constexpr double leadMeanWeight = 0.05;

// The report's due tick with the aircraft's own delay; a growing lateness of old records raises the delay.
ozk::TrackPoint lf_withOwnDelay(LiveAircraft &a, const TrafficRecord &r) {
    ozk::TrackPoint point = r.point;
    const std::int64_t now = gf_tickNow();
    std::int64_t due = std::int64_t{point.dueTick} + a.dueShiftTicks;
    a.reportLeadTicks += leadMeanWeight * (static_cast<double>(due - now) - a.reportLeadTicks);
    if (a.reportLeadTicks < shortLeadTicks && r.ageOverMedian > oldRecordSeconds && due < now + ownLeadTicks) {
        a.dueShiftTicks = gf_clampTick(a.dueShiftTicks + now + ownLeadTicks - due);
        due = now + ownLeadTicks;
        a.reportLeadTicks = static_cast<double>(ownLeadTicks);
    }
    point.dueTick = gf_clampTick(due);
    return point;
}

// Straight, steady reports closer together than these are not needed.
bool lf_tooCloseForMotion(const TrafficRecord &r, const ozk::TrackPoint &last, double dt) {
    const double g = r.point.groundSpeedKt;
    const double turn = std::abs(r.point.trackDeg - last.trackDeg);
    if (r.point.airborne) return g > 120 && turn <= 1 && dt <= feet450mAsNm / (g / 3600);
    if (g > 30 || turn > 2) return false;
    return dt <= (g == 0 ? 15.0 : std::min(15.0, feet20mAsNm / (g / 3600)));
}

// The place of a stand moved with its latest report: the points queued at its place before move with it,
// unless the aircraft stands there already (it stays: the move is jitter).
void lf_moveQueuedStand(LiveAircraft &a) {
    const ozk::ReportFilter &f = a.reports;
    if (a.state == LifecycleState::InSim && a.fromLat == f.shiftedFromLat && a.fromLon == f.shiftedFromLon) return;
    for (ozk::TrackPoint &p : a.track) {
        if (p.lat != f.shiftedFromLat || p.lon != f.shiftedFromLon) continue;
        p.lat = f.lat;
        p.lon = f.lon;
    }
}

} // namespace

bool gf_categoryShown(ozk::AircraftCategory category) {
    switch (category) {
    case ozk::AircraftCategory::Light:
        return LIGHT_AIRCRAFT.get();
    case ozk::AircraftCategory::HighPerf:
        return HIGH_PERF_AIRCRAFT.get();
    case ozk::AircraftCategory::Rotorcraft:
        return HELICOPTERS.get();
    case ozk::AircraftCategory::Buzjets:
    case ozk::AircraftCategory::Large:
    case ozk::AircraftCategory::Heavy:
        return true;
    }
    return false;
}

void gf_feedTrafficBuffer() {
    for (TrafficRecord &record : trafficIntakeQueue)
        lf_intakeTrafficRecord(record);
    trafficIntakeQueue.clear();
    ++trafficFeedTicks;
    trafficFeedRemaining =
        std::min<std::int64_t>(trafficFeedRemaining, static_cast<std::int64_t>(trafficBuffer.size()));
    if (trafficFeedRemaining > 0) {
        for (int fed = 0; fed < (trafficFeedDouble ? 2 : 1) && trafficFeedRemaining > 0; ++fed) {
            lf_intakeTrafficRecord(trafficBuffer.back());
            trafficBuffer.pop_back();
            --trafficFeedRemaining;
        }
    } else if (trafficFeedTicks > 200 && trafficFeedTicks % 10 == 0 && !trafficBuffer.empty()) {
        trafficFeedRemaining = static_cast<std::int64_t>(trafficBuffer.size());
        trafficFeedDouble = trafficBuffer.size() > 150;
        trafficFeedTicks = 0;
    }
}

void lf_intakeTrafficRecord(TrafficRecord &record) {
    for (LiveAircraft &aircraft : liveAircraft)
        if (lf_applyUpdateRules(record, aircraft)) return;
    const ozk::AircraftIdentity &identity = record.identity;
    if (!identity.callsign.empty()) {
        // The same aircraft under another key.
        for (const LiveAircraft &aircraft : liveAircraft)
            if (aircraft.identity.callsign == identity.callsign && aircraft.identity.type == identity.type) return;
    }
    lf_completeIdentity(record);
}

bool lf_applyUpdateRules(const TrafficRecord &r, LiveAircraft &a) {
    if (a.key != r.key) return false;
    if (a.state == LifecycleState::Recreate || a.state == LifecycleState::Removing) return true;
    if (!a.track.empty()) {
        const ozk::TrackPoint &last = a.track.back();
        const double b = last.groundSpeedKt;
        const double g = r.point.groundSpeedKt;
        const double dt = r.timestamp - a.lastTimestamp;
        if (dt <= 1) return true;
        if ((b > 5 && g >= 10 * b) || (g > 5 && b >= 10 * g)) return true;
        if ((b <= 5 && g >= 80) || (g <= 5 && b >= 80)) return true;
    }
    TrafficRecord smoothed = r;
    if (!a.reports.take(smoothed.point, r.timestamp)) return true;
    if (a.reports.standShifted) lf_moveQueuedStand(a);
    if (!a.track.empty() && a.extrapolationsLeft <= 0 &&
        lf_tooCloseForMotion(smoothed, a.track.back(), r.timestamp - a.lastTimestamp))
        return true;
    if ((a.state != LifecycleState::NotCreated || lf_isPlausibleAltitude(r)) && lf_updateIdentity(a, r)) {
        a.lastTimestamp = r.timestamp;
        a.addTrackPoint(lf_withOwnDelay(a, smoothed));
    }
    return true;
}

bool lf_isPlausibleAltitude(const TrafficRecord &r) {
    const double altitude = r.point.altitudeFt;
    if (altitude >= 10000 || altitude <= 0) return true;
    const double field = parkAirport.code.empty() ? -1000.0 : parkAirport.alt;
    return std::abs(altitude - field) > 120;
}

void lf_completeIdentity(TrafficRecord &r) {
    ozk::AircraftIdentity &identity = r.identity;
    if (identity.type.empty()) {
        if (const std::optional<ozk::DbaseRecord> known = gf_lookupRegistration(identity.registration))
            identity.type = known->type;
    }
    if (!gf_isKnownType(identity.type)) {
        std::string type = gf_regType(identity.registration);
        if (type.empty()) return;
        identity.type = std::move(type);
    }
    lf_addLiveAircraft(r);
}

void lf_addLiveAircraft(TrafficRecord &r) {
    const ozk::AircraftCategory category = gf_sizeCategory(r.identity.type);
    if (!gf_categoryShown(category)) return;
    if (!lf_isPlausibleAltitude(r)) return;
    r.identity.coupleCallsignA = r.identity.callsign;
    r.identity.coupleCallsignB.clear();
    r.identity.coupleSearched = false;
    ozk::AiAircraft aircraft(r.identity);
    aircraft.category = category;
    aircraft.key = r.key;
    aircraft.turnRateBase = turnRateByCategory.at(category);
    aircraft.climbLimit = climbLimitByCategory.at(category);
    aircraft.pushSpeedKt = pushSpeedByCategory.at(category);
    // A record too old for the reply's delay would be due before its aircraft could be shown.
    const std::int64_t now = gf_tickNow();
    std::int32_t shift = 0;
    if (r.ageOverMedian > oldRecordSeconds)
        shift = gf_clampTick(std::max<std::int64_t>(0, now + ownLeadTicks - r.point.dueTick));
    ozk::TrackPoint point = r.point;
    point.dueTick = gf_clampTick(std::int64_t{point.dueTick} + shift);
    LiveAircraft &live = liveAircraft.emplace_back(point, std::move(aircraft), r.timestamp);
    live.reports.take(point, r.timestamp);
    live.dueShiftTicks = shift;
    live.reportLeadTicks = static_cast<double>(std::int64_t{point.dueTick} - now);
}

bool lf_updateIdentity(LiveAircraft &a, const TrafficRecord &r) {
    ozk::AircraftIdentity &mine = a.identity;
    const ozk::AircraftIdentity &reported = r.identity;
    if (a.takeOffRoll || a.approachConfig) return true;
    if (a.state == LifecycleState::NotCreated) {
        if (!reported.departure.empty()) mine.departure = reported.departure;
        if (!reported.destination.empty()) mine.destination = reported.destination;
        if (mine.registration.empty()) mine.registration = reported.registration;
        if (mine.callsign.empty()) mine.callsign = reported.callsign;
        return true;
    }
    if (a.state != LifecycleState::InSim || a.phase == FlightPhase::PushBack || a.phase == FlightPhase::PushBackDone)
        return true;
    bool routeChanged = false;
    if (mine.destination.empty() && !reported.destination.empty()) {
        mine.destination = reported.destination;
        routeChanged = true;
    }
    if (mine.departure.empty() && !reported.departure.empty()) {
        mine.departure = reported.departure;
        routeChanged = true;
    }
    if (!reported.departure.empty() && !reported.destination.empty() && reported.departure != mine.departure &&
        reported.destination != mine.destination) {
        // An aircraft back at the park airport keeps its route.
        const bool back = mine.departure == parkAirport.iata && mine.departure == reported.destination;
        if (!back) {
            mine.departure = reported.departure;
            mine.destination = reported.destination;
            routeChanged = true;
            if (a.groundMode && a.phase != FlightPhase::TaxiToStand && a.phase != FlightPhase::Parked) {
                a.phase = FlightPhase::Taxi;
                a.segmentCourse = a.heading;
            }
        }
    }
    bool callsignChanged = false;
    if (!reported.callsign.empty() && reported.callsign != mine.callsign && reported.callsign != mine.registration) {
        mine.callsign = reported.callsign;
        mine.coupleCallsignA = reported.callsign;
        mine.coupleCallsignB.clear();
        callsignChanged = true;
        if (mine.callsign.back() != '_') {
            gf_removeGhostOf(mine.callsign);
        } else if (gf_isGhost(mine.callsign)) {
            return false;
        }
    }
    if (!routeChanged && !callsignChanged) return true;
    if (!GUID_CHANGES.get()) return true;
    if (LOG.get()) gf_logText(fmt::format("          {}", mine.label()));
    a.prepareRecreate();
    a.keptHeading = a.heading;
    removalQueue.push_back(a.objectId);
    return false;
}
