// The flight controls, lights and engines of an AI aircraft as client events for the simulator link,
// and the control data (spoiler handle and throttle levers) set directly. Main-loop thread; each call
// holds simRequestMutex only for its one append or request.
#pragma once

#include "engine/live/aircraft.h"

#include <cstdint>

// Throttle steps 0..4 send THROTTLE_SET; step 5 means no throttle setting and is only recorded. A step
// equal to the last one sent sends nothing. Another step throws std::out_of_range.
void gf_setThrottle(ozk::AiAircraft &aircraft, std::int32_t step);
// Flaps steps 0..4 send FLAPS_SET unless equal to the last one; nothing for a rotorcraft. Another step
// throws std::out_of_range.
void gf_setFlaps(ozk::AiAircraft &aircraft, std::int32_t step);
// Sent every time; nothing for a rotorcraft.
void gf_setGear(const ozk::AiAircraft &aircraft, bool down);
void gf_setSpoilers(const ozk::AiAircraft &aircraft, bool deployed);
// A parked aircraft: throttle 0, flaps 0, engines off, nav lights as NAV_LIGHTS_WHILE_PARKED, logo on,
// cabin lights off on a cargo stand and else on nine times in ten.
void gf_shutDownParked(ozk::AiAircraft &aircraft);
// The control data at touch-down: spoiler handle 100 %, both throttle levers -100 % (reverse) for an
// FSLTL livery, else +100 %. Nothing for a light aircraft.
void gf_setTouchDownControls(const ozk::AiAircraft &aircraft);
// The control data back to 0 % after the fast roll-out and at the runway exit; nothing for a light aircraft.
void gf_clearTouchDownControls(const ozk::AiAircraft &aircraft);
