/*
 * Turns control settings for an AI aircraft into simulator requests. Throttle, flaps, gear and
 * spoilers go as events into a shared queue, while the touch-down values are sent directly over
 * the connection; both ways hold simRequestMutex. Throttle and flaps steps are remembered in the
 * aircraft, so that repeating a step queues nothing, whereas gear and spoilers have no such
 * memory.
 */
#include "engine/controls.h"

#include "core/random.h"
#include "core/settings.h"
#include "simlink/sim_calls.h"
#include "simlink/sim_ids.h"
#include "simlink/sim_queues.h"

#include <array>
#include <stdexcept>

namespace {

constexpr std::array<std::int32_t, 5> flapsValues{0, 3072, 10240, 16383, 0};
constexpr std::array<std::int32_t, 5> throttleValues{0, 4914, 8191, 11468, 16383};
constexpr std::int32_t noThrottleStep = 5;
constexpr std::int32_t spoilersDeployed = 16383;

template <std::size_t N> std::int32_t lf_tableValue(const std::array<std::int32_t, N> &table, std::int32_t step) {
    // Negative steps are refused before the cast to an unsigned index. The exception leaves the
    // callers before they queue an event or store the step.
    if (step < 0 || static_cast<std::size_t>(step) >= N) throw std::out_of_range("invalid array<T, N> subscript");
    return table[static_cast<std::size_t>(step)];
}

void lf_queueEvent(const ozk::AiAircraft &aircraft, SimEventId event, std::int32_t data) {
    std::lock_guard lock(simRequestMutex);
    simEventQueue.push_back({aircraft.objectId, static_cast<std::int32_t>(event), data});
}

bool lf_isRotorcraft(const ozk::AiAircraft &aircraft) {
    return aircraft.category == ozk::AircraftCategory::Rotorcraft;
}

void lf_setControlData(const ozk::AiAircraft &aircraft, const std::array<double, 3> &percent) {
    if (aircraft.category == ozk::AircraftCategory::Light) return;
    std::lock_guard lock(simRequestMutex);
    // The handle is tested and used under one lock; without a connection the values are dropped,
    // not kept for later.
    if (simConnectHandle) gf_simSetAiControls(simConnectHandle, aircraft.objectId, percent);
}

} // namespace

void gf_setThrottle(ozk::AiAircraft &aircraft, std::int32_t step) {
    if (step == aircraft.throttleIndex) return;
    // This step lies outside the table and sends no event, but it is remembered. After the steps
    // 2, 5, 2 the second 2 therefore counts as a change and queues 8191 again.
    if (step == noThrottleStep) {
        aircraft.throttleIndex = step;
        return;
    }
    lf_queueEvent(aircraft, EventThrottleSet, lf_tableValue(throttleValues, step));
    aircraft.throttleIndex = step;
}

void gf_setFlaps(ozk::AiAircraft &aircraft, std::int32_t step) {
    // For rotorcraft flapsIndex stays as it was, and the step is not checked against the table.
    if (step == aircraft.flapsIndex || lf_isRotorcraft(aircraft)) return;
    lf_queueEvent(aircraft, EventFlapsSet, lf_tableValue(flapsValues, step));
    aircraft.flapsIndex = step;
}

void gf_setGear(const ozk::AiAircraft &aircraft, bool down) {
    if (lf_isRotorcraft(aircraft)) return;
    lf_queueEvent(aircraft, EventGearSet, down ? 1 : 0);
}

void gf_setSpoilers(const ozk::AiAircraft &aircraft, bool deployed) {
    if (lf_isRotorcraft(aircraft)) return;
    lf_queueEvent(aircraft, EventSpoilersSet, deployed ? spoilersDeployed : 0);
}

void gf_shutDownParked(ozk::AiAircraft &aircraft) {
    gf_setThrottle(aircraft, 0);
    gf_setFlaps(aircraft, 0);
    gf_queueEngineShutdown(aircraft.objectId);
    // A cargo stand gives 0 without drawing a random number. Otherwise the remainders 0 to 8 give
    // 1 and 9 gives 0.
    const std::int32_t cabin = aircraft.standCargo ? 0 : (gf_randomEngine()() % 10 != 9 ? 1 : 0);
    gf_queueLights(aircraft.objectId, AcLights{.nav = NAV_LIGHTS_WHILE_PARKED.get() ? 1 : 0,
                                               .beacon = 0,
                                               .landing = 0,
                                               .taxi = 0,
                                               .strobe = 0,
                                               .logo = 1,
                                               .cabin = cabin});
}

void gf_setTouchDownControls(const ozk::AiAircraft &aircraft) {
    // The flag only turns the sign of the last two values; the first is 100 either way.
    const double throttle = aircraft.fsltlLivery ? -100 : 100;
    lf_setControlData(aircraft, {100, throttle, throttle});
}

void gf_clearTouchDownControls(const ozk::AiAircraft &aircraft) {
    lf_setControlData(aircraft, {0, 0, 0});
}
