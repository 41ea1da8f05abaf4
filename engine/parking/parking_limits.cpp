#include "engine/parking/parking_limits.h"

#include "airports/stand_lookup.h"
#include "core/geodesy.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/slots.h"
#include "engine/engine_state.h"
#include "engine/live/motion.h"
#include "engine/parking/parked_traffic.h"
#include "engine/removal.h"
#include "engine/stands/stand_text.h"
#include "platform/clock.h"
#include "run_state/gui_state.h"
#include "run_state/user_stand.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <utility>
#include <vector>

namespace {

using ozk::LifecycleState;
using ozk::SlotTime;

constexpr std::int64_t ticksPerSecond = 10'000'000; // of 100 ns
constexpr std::int64_t ticksPerMinute = 60 * ticksPerSecond;

bool lf_isLiveParked(const ozk::LiveAircraft &aircraft) {
    return aircraft.phase == ozk::FlightPhase::Parked && aircraft.state == LifecycleState::InSim;
}

// Half-hours from the arrival to now, a Sunday arrival seen on a Monday included; 0 for an arrival that
// lies after now in the week order (the same day later, an earlier weekday, or a Monday seen on a Sunday).
int lf_parkedHalfHours(SlotTime arrival, SlotTime now) {
    return gf_isAtOrAfterInWeek(now, arrival) ? gf_slotDistance(now, arrival) : 0;
}

// mean / 2 + 0.5 hours (0 without aircraft) into the panel value; the bottom panel is repainted when it
// changed.
void lf_showAverage(std::atomic<float> &panelValue, std::int64_t sumHalfHours, int count) {
    const float average =
        count == 0 ? 0.0f : static_cast<float>(static_cast<double>(sumHalfHours) / (2.0 * count) + 0.5);
    if (average == panelValue.load()) return;
    panelValue.store(average);
    gf_invalidateBand(bottomPanelRect);
}

// The keys of the live parked aircraft, the one that has stood longest since it parked first. Reports at
// the stand do not count, and the time it parked decides to the 100 ns, so an arrival that has just parked
// comes last; equal times go by key, never by the list's order.
std::vector<std::int32_t> lf_longestParkedFirst() {
    std::vector<const ozk::LiveAircraft *> parked;
    parked.reserve(128);
    for (const ozk::LiveAircraft &aircraft : liveAircraft)
        if (lf_isLiveParked(aircraft)) parked.push_back(&aircraft);
    std::sort(parked.begin(), parked.end(), [](const ozk::LiveAircraft *a, const ozk::LiveAircraft *b) {
        return std::pair{a->parkedSince, a->key} < std::pair{b->parkedSince, b->key};
    });
    std::vector<std::int32_t> keys;
    keys.reserve(parked.size());
    for (const ozk::LiveAircraft *aircraft : parked)
        keys.push_back(aircraft->key);
    return keys;
}

std::vector<ozk::KeptOutAircraft>::iterator lf_keptOutEntry(std::int32_t key) {
    return std::find_if(keptOutAircraft.begin(), keptOutAircraft.end(),
                        [key](const ozk::KeptOutAircraft &k) { return k.key == key; });
}

// Kept out aircraft not reported standing for this long have gone from the service's reports.
constexpr std::int32_t keptOutForgottenTicks = 60000;

// A live parked aircraft at the engine's reset: its key, its stand and when it parked there.
struct KeptParkedTime {
    std::int32_t key = 0;
    ozk::LatLon stand;
    std::int64_t parkedSince = 0;
};
std::vector<KeptParkedTime> keptParkedTimes;
std::int64_t parkedTimesKeptAt = 0; // 100 ns
// After this long a restart is over: a kept time belongs to another stay on the stand.
constexpr std::int64_t keptParkedTimeUse = 10 * ticksPerMinute;

// Reports at most this fast are of an aircraft that stands.
constexpr double standingKt = 1;

// Removes the live aircraft with the key when it is in the simulator; true when it did.
bool lf_removeMaxParkExceeded(std::int32_t key, ozk::LiveAircraft &aircraft) {
    if (aircraft.key != key || aircraft.state != LifecycleState::InSim) return false;
    gf_logText(fmt::format("{:}: {:8} max park exceeded, removed", gf_standText(aircraft.standId),
                           aircraft.identity.callsign));
    gf_removeForParkLimit(aircraft);
    return true;
}

void lf_removeListedLiveParked(const std::set<std::int32_t> &keys, ozk::LiveAircraft &aircraft) {
    if (!keys.contains(aircraft.key)) return;
    gf_logText(fmt::format("live parked {} at {} removed", aircraft.identity.label(), gf_standText(aircraft.standId)));
    gf_removeForParkLimit(aircraft);
}

// The report shows the aircraft on the ground at the stand, not moving.
bool lf_standsAt(const ozk::TrackPoint &p, ozk::LatLon stand) {
    return !p.airborne && p.groundSpeedKt <= standingKt && gf_distanceNm(gf_pointPosition(p), stand) <= ozk::nm85m;
}

// The static aircraft that arrived earliest among those that can still be made to go (in the simulator,
// or queued and not yet cancelled); the first in list order among equals. None: staticAircraft.size().
std::size_t lf_earliestStaticToGo() {
    std::size_t best = staticAircraft.size();
    for (std::size_t i = 0; i < staticAircraft.size(); ++i) {
        const ozk::AiAircraft &parked = staticAircraft[i];
        if (gf_inSimOrQueued(parked) &&
            (best == staticAircraft.size() || parked.arrivalHalfHours < staticAircraft[best].arrivalHalfHours))
            best = i;
    }
    return best;
}

} // namespace

std::vector<ozk::KeptOutAircraft> keptOutAircraft;

int gf_countLiveParked(bool withAverage) {
    const SlotTime now = slotNow.load();
    int count = 0;
    std::int64_t sum = 0;
    for (const ozk::LiveAircraft &aircraft : liveAircraft) {
        if (!lf_isLiveParked(aircraft)) continue;
        ++count;
        if (withAverage) sum += lf_parkedHalfHours(aircraft.arrival, now);
    }
    if (withAverage) lf_showAverage(gui.avgParkHoursLive, sum, count);
    return count;
}

int gf_countStatics(bool updatePanel) {
    const SlotTime now = slotNow.load();
    int count = 0;
    std::int64_t sum = 0;
    for (const ozk::AiAircraft &parked : staticAircraft) {
        if (parked.state != LifecycleState::InSim && parked.state != LifecycleState::Removing) continue;
        ++count;
        if (updatePanel) sum += lf_parkedHalfHours(parked.arrival, now);
    }
    if (updatePanel && !WEEK.get()) lf_showAverage(gui.avgParkHoursStatic, sum, count);
    return count;
}

void gf_listLiveParked() {
    const std::int64_t now = gf_wallTime100ns();
    for (ozk::LiveAircraft &aircraft : liveAircraft) {
        if (!lf_isLiveParked(aircraft)) continue;
        if (aircraft.seenAtStand) {
            liveParkedList.push_back({aircraft.identity.callsign, aircraft.standId, 0});
            continue;
        }
        const std::int64_t minutes = (now - aircraft.parkedAt) / ticksPerMinute;
        const std::int64_t limit = aircraft.category == ozk::AircraftCategory::Heavy ? 180 : 90;
        if (!INITIAL_LOAD_ONLY.get() && minutes > limit) {
            gf_removeAct(aircraft);
            continue;
        }
        liveParkedList.push_back({aircraft.identity.callsign, aircraft.standId, static_cast<std::int32_t>(minutes)});
    }
    std::sort(
        liveParkedList.begin(), liveParkedList.end(),
        [](const ozk::LiveParkedEntry &a, const ozk::LiveParkedEntry &b) { return a.minutesParked < b.minutesParked; });
}

void gf_removeLongestParkedLive(std::int64_t n) {
    const std::vector<std::int32_t> longestFirst = lf_longestParkedFirst();
    std::set<std::int32_t> keys;
    for (std::size_t i = 0; i < longestFirst.size() && static_cast<std::int64_t>(i) < n; ++i)
        keys.insert(longestFirst[i]);
    for (ozk::LiveAircraft &aircraft : liveAircraft)
        lf_removeListedLiveParked(keys, aircraft);
}

void gf_enforceMaxPark(std::int32_t newcomers) {
    if (gf_parkedTrafficOnly()) return;
    const int live = gf_countLiveParked(false);
    const std::int64_t total = static_cast<std::int64_t>(live) + newcomers;
    const std::int32_t max = gui.maxPark.load();
    if (!INITIAL_LOAD_ONLY.get() && max > 0 && total > max) {
        const std::vector<std::int32_t> longestFirst = lf_longestParkedFirst();
        if (!longestFirst.empty())
            for (ozk::LiveAircraft &aircraft : liveAircraft)
                if (lf_removeMaxParkExceeded(longestFirst.front(), aircraft)) break;
    }
    const int statics = gf_countStatics(false);
    if (total + statics <= max) return;
    const std::size_t earliest = lf_earliestStaticToGo();
    if (earliest < staticAircraft.size()) gf_letStaticGo(staticAircraft[earliest]);
}

void gf_removeForParkLimit(ozk::LiveAircraft &aircraft) {
    const ozk::KeptOutAircraft removed{aircraft.key,     aircraft.identity.callsign,
                                       aircraft.standId, {aircraft.standLat, aircraft.standLon},
                                       gf_tickNow(),     false};
    if (const auto entry = lf_keptOutEntry(aircraft.key); entry != keptOutAircraft.end()) {
        *entry = removed;
    } else {
        keptOutAircraft.push_back(removed);
    }
    gf_removeAct(aircraft);
}

bool gf_keptOutAtStand(ozk::LiveAircraft &aircraft) {
    const auto entry = lf_keptOutEntry(aircraft.key);
    if (entry == keptOutAircraft.end()) return false;
    const ozk::LatLon stand = entry->stand;
    if (!std::all_of(aircraft.track.begin(), aircraft.track.end(),
                     [&](const ozk::TrackPoint &p) { return lf_standsAt(p, stand); })) {
        keptOutAircraft.erase(entry);
        // It stood where it was removed until now: it leaves its stand, no new parked aircraft.
        aircraft.leavingStand = !aircraft.track.empty() && lf_standsAt(aircraft.track.front(), stand);
        return false;
    }
    entry->seenTick = gf_tickNow();
    if (!entry->logged) {
        gf_logText(fmt::format("{:}: {:8} kept out while it stands where it was removed", gf_standText(entry->standId),
                               aircraft.identity.callsign));
        entry->logged = true;
    }
    return true;
}

void gf_letBackKeptOut(std::int64_t room) {
    const std::int32_t now = gf_tickNow();
    std::erase_if(keptOutAircraft,
                  [now](const ozk::KeptOutAircraft &k) { return now - k.seenTick > keptOutForgottenTicks; });
    const auto back =
        static_cast<std::size_t>(std::clamp<std::int64_t>(room, 0, static_cast<std::int64_t>(keptOutAircraft.size())));
    // Reported at their stands, they sort first as the list's zero minutes do.
    for (std::size_t i = 0; i < back; ++i)
        liveParkedList.insert(liveParkedList.begin(), {keptOutAircraft[i].callsign, keptOutAircraft[i].standId, 0});
    keptOutAircraft.erase(keptOutAircraft.begin(), keptOutAircraft.begin() + static_cast<std::ptrdiff_t>(back));
}

void gf_keepParkedTimes() {
    keptParkedTimes.clear();
    parkedTimesKeptAt = gf_wallTime100ns();
    for (const ozk::LiveAircraft &aircraft : liveAircraft)
        if (aircraft.phase == ozk::FlightPhase::Parked && gf_inSimOrQueued(aircraft))
            keptParkedTimes.push_back({aircraft.key, {aircraft.standLat, aircraft.standLon}, aircraft.parkedSince});
}

std::int64_t gf_parkedSinceOnStand(const ozk::LiveAircraft &aircraft) {
    const std::int64_t now = gf_wallTime100ns();
    const auto kept = std::find_if(keptParkedTimes.begin(), keptParkedTimes.end(), [&](const KeptParkedTime &k) {
        return k.key == aircraft.key && gf_distanceNm(k.stand, {aircraft.standLat, aircraft.standLon}) <= ozk::nm2m;
    });
    if (kept == keptParkedTimes.end()) return now;
    const std::int64_t parkedSince = kept->parkedSince;
    keptParkedTimes.erase(kept);
    return now - parkedTimesKeptAt <= keptParkedTimeUse ? parkedSince : now;
}

void gf_removeAllStatics() {
    gf_forEachStatic(gf_letStaticGo);
}

void gf_clearUserStand() {
    const std::string name = userReservedStand.get();
    if (name.empty()) return;
    const auto stand = gf_findStandByName(name);
    if (stand == stands.end()) return;
    const std::int32_t sid = stand->sid;
    for (ozk::AiAircraft &parked : staticAircraft) {
        if (parked.standId == sid && parked.state == LifecycleState::InSim) {
            gf_removeAct(parked);
            return;
        }
    }
    for (ozk::LiveAircraft &aircraft : liveAircraft) {
        if (aircraft.standId == sid && lf_isLiveParked(aircraft)) {
            gf_removeAct(aircraft);
            return;
        }
    }
}
