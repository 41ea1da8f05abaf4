/*
 * Carries a live aircraft through take-off, climb, approach, flare and roll-out by turning its
 * reported track points into steps of pitch, bank and altitude and into throttle, flaps, gear,
 * spoiler and light settings. The segment methods read track[0] and track[1], so they need two
 * points, and set the steps; the tick methods use them up a hundredth of a second at a time. Flags
 * hand control on: takeOffRoll lets rotateWhenDue act, startTakeOff arms takeOffCounter for
 * takeOffTick, and a nonzero landingStage keeps segment set-up away from the flare's pitch and
 * altitude. touchDown opens the roll-out that rollOutStep ends.
 */
#include "engine/live/motion.h"

#include "airports/airports_list.h"
#include "core/geodesy.h"
#include "core/log.h"
#include "core/program_clock.h"
#include "core/slots.h"
#include "engine/controls.h"
#include "engine/engine_state.h"
#include "engine/live/categories.h"
#include "engine/live/ground_plane.h"
#include "engine/stands/soft_learning.h"
#include "run_state/traffic_handover.h"
#include "simlink/sim_queues.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using ozk::AircraftCategory;
using ozk::FlightPhase;
using ozk::TrackPoint;

namespace {

constexpr AcLights rollLights{1, 1, 1, 1, 1, 1, 0};
constexpr AcLights highLights{1, 1, 0, 0, 0, 0, 1};
constexpr AcLights allLights{1, 1, 1, 1, 1, 1, 1};
constexpr AcLights runwayExitLights{1, 1, 0, 1, 0, 1, 1};
constexpr double fourDegreesNoseUp = -0.06981317007977318;
constexpr double approachRangeNm = 10;

bool lf_parkAirportSet() {
    return !parkAirport.code.empty();
}

} // namespace

namespace ozk {

// Compares two reports, back and n, and marks the roll once. From a taxi, a single airborne report
// is enough, but speed counts when both reports show 43 kt or more, so one fast outlier starts
// nothing.
void LiveAircraft::detectTakeOffRoll(const TrackPoint &back, const TrackPoint &n) {
    if (takeOffRoll || !groundMode || state != LifecycleState::InSim) return;
    if (rollOut) {
        // A touch-and-go: the reports climb again during the roll-out.
        if (!back.airborne || !n.airborne) return;
        // The phase is assigned directly, so previousPhase keeps its value. rollOut stays true as
        // well: startTakeOff reads it later to tell a touch-and-go from a normal departure.
        phase = FlightPhase::Taxi;
        takeOffRoll = true;
        gf_setThrottle(*this, 3);
        gf_setSpoilers(*this, true);
        gf_setFlaps(*this, 1);
        approachConfig = false;
        landed = false;
        climbConfig = false;
        gf_queueLights(objectId, rollLights);
        maxAdvanceTicks = 3000;
        maxDelayTicks = 5000;
    } else if (phase == FlightPhase::Taxi && (n.airborne || (n.groundSpeedKt >= 43 && back.groundSpeedKt >= 43))) {
        startTakeOffRoll();
    }
}

// Puts the controls in their state for the start of the roll and clears what an earlier landing or
// climb left behind, so that the next climb and approach are configured anew. finishGroundSegment
// raises the throttle from 0 as the reports speed up.
void LiveAircraft::startTakeOffRoll() {
    if (towed) gf_logMarked("towed aircraft takes-off?");
    takeOffRoll = true;
    gf_setThrottle(*this, 0);
    gf_setSpoilers(*this, false);
    gf_setFlaps(*this, 1);
    approachConfig = false;
    landed = false;
    climbConfig = false;
    gf_queueLights(objectId, rollLights);
    maxDelayTicks = 5000;
    maxAdvanceTicks = 3000;
    if (!identity.airline.empty()) gf_learnSoftOption(*this);
}

// The index is cut to the track's size, so one past the end gives an empty range and true instead
// of an invalid iterator.
bool LiveAircraft::followingPointsAirborne(std::size_t from) const {
    return std::all_of(track.begin() + static_cast<std::ptrdiff_t>(std::min(from, track.size())), track.end(),
                       [](const TrackPoint &p) { return p.airborne; });
}

bool LiveAircraft::followingPointsAtRotationSpeed(std::size_t from) const {
    const double speed = rotationSpeedByCategory.at(category);
    return std::all_of(track.begin() + static_cast<std::ptrdiff_t>(std::min(from, track.size())), track.end(),
                       [speed](const TrackPoint &p) { return p.groundSpeedKt >= speed; });
}

// Estimates where the reports lift off and starts the rotation early enough to leave the ground
// there. Nothing happens before the roll is marked, below 43 kt, or while no airborne point is in
// the track.
void LiveAircraft::rotateWhenDue() {
    if (!takeOffRoll || phase == FlightPhase::TakeOff || speedMps < 43 * mpsPerKt) return;
    const auto firstAirborne = std::find_if(track.begin(), track.end(), [](const TrackPoint &p) { return p.airborne; });
    if (firstAirborne == track.end()) return;
    const std::size_t j = static_cast<std::size_t>(firstAirborne - track.begin());
    // Where the reports lift off: back from the first airborne point by its height over its climb, on
    // the way from the last point on the ground.
    const TrackPoint &up = track[j];
    const LatLon here{lat, lon};
    // With no earlier point in the track, the leg begins at the point the aircraft last left.
    const LatLon last = j > 0 ? gf_pointPosition(track[j - 1]) : LatLon{fromLat, fromLon};
    const GroundVector toLast = gf_groundOffset(here, last);
    const GroundVector toUp = gf_groundOffset(here, gf_pointPosition(up));
    const GroundVector leg = gf_minus(toUp, toLast);
    const double legM = gf_length(leg);
    const double heightFt = up.altitudeFt - groundAltitudeFt.value_or(parkAirport.alt);
    // The floors of 256 fpm and 1 m/s keep a level or standing report from giving a division by
    // zero or an endless way back.
    const double climbFps = std::max(up.verticalSpeedFpm, 256.0) / 60;
    const double upMps = std::max(up.groundSpeedKt * mpsPerKt, 1.0);
    // A point 100 ft up, climbing at 1200 fpm (20 ft/s) and moving at 70 m/s, left the ground 5 s
    // or 350 m earlier. The clamp keeps the result on the leg, between the last ground point and
    // the airborne one.
    const double backM = std::clamp(heightFt / climbFps * upMps, 0.0, legM);
    const GroundVector liftOff =
        legM > 1e-6 ? GroundVector{toUp.east - leg.east / legM * backM, toUp.north - leg.north / legM * backM} : toUp;
    // The wheels leave the ground a quarter second after the rotation.
    const double ahead = liftOff.east * std::sin(heading) + liftOff.north * std::cos(heading);
    // At 70 m/s with 175 rotation ticks the rotation begins 140 m before the lift-off point. A
    // point already behind the nose gives a negative distance, so the rotation starts at once.
    if (ahead > speedMps * (rotationTicks + 25) / 100.0) return;
    const TrackPoint &next = track[j];
    const bool slowClimbAhead =
        std::any_of(firstAirborne, track.end(), [](const TrackPoint &p) { return p.verticalSpeedFpm <= 256; });
    // A climb of 256 fpm or less in the reports ahead is a weak sign of a departure. The take-off
    // then waits until every point from the first airborne one on is airborne and at rotation
    // speed, and it climbs at climbLimit instead of the reported rate.
    if (slowClimbAhead) {
        if (!followingPointsAtRotationSpeed(j) || !followingPointsAirborne(j)) return;
        altitudeStep = climbLimit;
    } else {
        // The climb is spread over the ticks left to the point; the minimum of 0.1 ft keeps the
        // step positive when the point is no higher than the aircraft.
        altitudeStep = std::max(next.altitudeFt - altitudeFt, 0.1) / static_cast<double>(ticksTo(next));
    }
    startTakeOff();
}

// Settles phase, throttle, attitude and step length for a segment on the ground. A phase of
// Airborne or Parked changes to Taxi first, and in that case the throttle is left for a later
// segment.
void LiveAircraft::finishGroundSegment() {
    const TrackPoint &front = track[0];
    const TrackPoint &next = track[1];
    const bool rotorcraft = category == AircraftCategory::Rotorcraft;
    if (phase == FlightPhase::Airborne || phase == FlightPhase::Parked) {
        setPhase(FlightPhase::Taxi);
    } else if (!takeOffRoll) {
        if (rollOut) {
            rollOutStep();
        } else {
            gf_setThrottle(*this, rotorcraft ? 4 : 0);
        }
    } else {
        // The next point's limits lie 5 kt above the front's, so either can raise the throttle: 18
        // kt now and 26 kt next gives 2, by the next point alone.
        std::int32_t step = 0;
        if (rotorcraft || front.groundSpeedKt >= 25 || next.groundSpeedKt >= 30) {
            step = 4;
        } else if (front.groundSpeedKt >= 20 || next.groundSpeedKt >= 25) {
            step = 2;
        } else if (front.groundSpeedKt >= 15 || next.groundSpeedKt >= 20) {
            step = 1;
        }
        gf_setThrottle(*this, step);
    }
    if (!rollOut && !takeOffRoll) narrowWindow();
    // Attitude is levelled only outside flare and take-off, whose own pitch steps would otherwise
    // be lost.
    if (landingStage == 0 && phase != FlightPhase::TakeOff) {
        pitch = staticPitch;
        pitchStep = 0;
        bank = 0;
        bankStep = 0;
    }
    const double speedKt = std::max(front.groundSpeedKt, next.groundSpeedKt);
    // The faster of the two reports sets the longest step: 20 kt is about 10.3 m/s, or 0.103 m per
    // tick. When both report no speed an estimate stands in, so the aircraft can still reach its
    // target.
    groundStepM = (speedKt > 0 ? speedKt : estimateSpeedKt()) * 1852 / static_cast<double>(ticksPerHour);
    segmentAirspeedKt = phase == FlightPhase::PushBack ? -next.groundSpeedKt : next.groundSpeedKt;
    // The take-off decision is the steering's (rotateWhenDue): the rotation begins where it lifts off.
}

// Arms takeOffTick: the counter holds the rotation's ticks and pitchStep divides the remaining
// pitch change among them. A take-off without a detected roll gets the roll's set-up here, before
// the phase changes.
void LiveAircraft::startTakeOff() {
    takeOffCounter = rotationTicks;
    pitchStep = (rotationPitch - pitch) / rotationTicks;
    bank = 0;
    bankStep = 0;
    if (!takeOffRoll) startTakeOffRoll();
    setPhase(FlightPhase::TakeOff);
    gf_logText(fmt::format("          {:8} took-off {}", identity.callsign, gf_clockStamp()));
    clearGroundCurve();
    // A touch-and-go ends its roll-out here. This must follow startTakeOffRoll, whose throttle and
    // spoiler settings would otherwise replace these.
    if (rollOut) {
        rollOut = false;
        approachConfig = false;
        landed = false;
        gf_setThrottle(*this, 4);
        gf_setSpoilers(*this, true);
        gf_setFlaps(*this, 1);
    }
}

// Runs the take-off on one counter that falls through zero: positive ticks rotate on the ground,
// negative ones climb. With an altitudeStep of 0.3 ft, ticks -1 to -99 add 0.03 ft each, the next
// hundred 0.06 and the next hundred 0.15, about 24 ft in all before the full step begins at -300.
void LiveAircraft::takeOffTick() {
    const double climbPitchStep = (climbPitch - rotationPitch) / climbPitchTicks;
    const std::int32_t k = --takeOffCounter;
    if (k > 0) {
        groundMode = false;
        // Nose up is negative, so a pitch still greater than the target has further to rise.
        if (pitch > rotationPitch) pitch += pitchStep;
        return;
    }
    bank += bankStep;
    if (pitch > climbPitch) pitch += climbPitchStep;
    if (k < -300) {
        altitudeFt += altitudeStep;
        if (pitch <= climbPitch) {
            pitchStep = 0;
            // The phase lasts until the climb pitch is reached and the aircraft is 800 ft above
            // the ground; setting the counter back to 1 leaves it ready for another take-off.
            if (heightAboveGroundFt >= 800) {
                gf_setThrottle(*this, category == AircraftCategory::Rotorcraft ? 4 : 3);
                setPhase(FlightPhase::Airborne);
                takeOffCounter = 1;
            }
        }
    } else if (k == -300) {
        gf_setGear(*this, false);
        altitudeFt += altitudeStep;
    } else if (k <= -200) {
        altitudeFt += altitudeStep * 0.5;
    } else if (k <= -100) {
        altitudeFt += altitudeStep / 5;
    } else if (k < 0) {
        altitudeFt += altitudeStep / 10;
    }
}

// Chooses how altitude, pitch and configuration run to the next point. With the flare under way,
// altitude and pitch stay as flareStep set them, while lights and configuration are still checked.
void LiveAircraft::setUpAirSegment() {
    if (phase != FlightPhase::TakeOff && phase != FlightPhase::Airborne) setPhase(FlightPhase::Airborne);
    {
        const TrackPoint &next = track[1];
        segmentAirspeedKt = next.trueAirspeedKt;
        segmentVerticalSpeedFpm = next.verticalSpeedFpm;
    }
    altitudeByProfile = false;
    if (landingStage == 0) {
        TrackPoint &front = track[0];
        TrackPoint &next = track[1];
        const double ticks = static_cast<double>(ticksTo(next));
        if (front.airborne && next.airborne) {
            // Two equal altitudes with hardly any vertical speed, low on the approach, would hold
            // the aircraft level, so a descent rate is imposed. Dividing fpm by 6000 gives feet
            // per tick: -600 fpm is -0.1 ft.
            if (approachConfig && front.altitudeFt == next.altitudeFt && heightAboveGroundFt <= 1000 &&
                front.verticalSpeedFpm + next.verticalSpeedFpm <= 100) {
                const double v = descentRateFpm();
                next.verticalSpeedFpm = v;
                segmentVerticalSpeedFpm = v;
                altitudeStep = v / 6000;
            } else {
                // The altitude follows the reports' smoothed profile (follow.cpp).
                altitudeByProfile = true;
            }
        } else if (front.airborne) {
            // The next point is on the ground. At 1013 hPa or less with an airport set, the
            // altitude runs straight to the airport's by the due tick; otherwise a fixed or
            // computed rate applies.
            if (qnhHpa.load() <= 1013 && lf_parkAirportSet()) {
                altitudeStep = (parkAirport.alt - altitudeFt) / ticks;
            } else {
                const double v = qnhHpa.load() > 1013 ? descentRateFpm() : -601;
                next.verticalSpeedFpm = v;
                segmentVerticalSpeedFpm = v;
                altitudeStep = v / 6000;
            }
            // The gear goes down whichever of the two descents was chosen.
            gf_setGear(*this, true);
        } else if (next.airborne) {
            altitudeStep =
                next.altitudeFt > altitudeFt ? std::min((next.altitudeFt - altitudeFt) / ticks, climbLimit) : 0;
        } else {
            descendToGroundPoint();
        }
    }
    const TrackPoint &next = track[1];
    const double ticks = static_cast<double>(ticksTo(next));
    if (landingStage == 0 && phase != FlightPhase::TakeOff) {
        // The target pitch from the vertical speed: 3 degrees nose up level, 2.2 more per 600 fpm of
        // climb, 1.1 less per 600 fpm of descent; reached by a step per tick.
        const double v = next.verticalSpeedFpm;
        // Climb at 1200 fpm gives 7.4 degrees nose up, descent at 600 fpm 1.9. The limits keep the
        // target between 11.8 degrees nose up and 2.5 nose down. The vertical speed is read after
        // the branches above, which may have replaced it.
        const double w = v < 0 ? 0.5 * std::max(v, -3000.0) : std::min(v, 2400.0);
        const double target = -0.05235987755982989 - (w / 600) * 2.2 * std::numbers::pi / 180;
        const double rate = pitchRateByCategory.at(category);
        pitchStep = std::clamp((target - pitch) / ticks, -rate, rate);
    }
    const TrackPoint &front = track[0];
    const bool rotorcraft = category == AircraftCategory::Rotorcraft;
    if (front.altitudeFt >= 10000) {
        // The two flags make each crossing of 10000 ft act once. Above it the method ends here, so
        // the height-based configuration below does not run.
        if (lightsAbove10000Set) return;
        lightsAbove10000Set = true;
        lightsBelow10000Set = false;
        gf_queueLights(objectId, highLights);
        gf_setThrottle(*this, rotorcraft ? 4 : 3);
        gf_setGear(*this, false);
        gf_setFlaps(*this, 0);
        return;
    }
    if (!lightsBelow10000Set) {
        lightsAbove10000Set = false;
        lightsBelow10000Set = true;
        gf_queueLights(objectId, allLights);
    }
    const bool big = category == AircraftCategory::Buzjets || category == AircraftCategory::Large ||
                     category == AircraftCategory::Heavy;
    if (heightAboveGroundFt <= (big ? 2050 : 625)) {
        configureLowAltitude();
    } else {
        configureEnRoute();
    }
}

// Gives the mean reported rate, 6 fpm steeper for each hPa above 1013 and as much shallower below
// it, but at least a 601 fpm descent. Reports of -700 and -800 at 1023 hPa give -750 - 60 = -810.
double LiveAircraft::descentRateFpm() const {
    if (heightAboveGroundFt <= 100) return -600;
    return std::min((track[0].verticalSpeedFpm + track[1].verticalSpeedFpm) * 0.5 - (qnhHpa.load() - 1013) * 6, -601.0);
}

// Handles a segment whose two points are both on the ground while the aircraft is still in the
// air. The summed vertical speeds of the track decide between climbing away and descending on; an
// aircraft already configured for approach descends.
void LiveAircraft::descendToGroundPoint() {
    double climb = 0;
    for (const TrackPoint &p : track)
        climb += p.verticalSpeedFpm;
    if (!approachConfig && climb > 100) {
        // The reports climb again: a go-around or a touch-and-go.
        for (std::size_t j = 3; j <= std::min<std::size_t>(track.size() - 1, 10); ++j) {
            if (skipToAirbornePoint(j)) {
                gf_setGear(*this, true);
                return;
            }
        }
        TrackPoint &next = track[1];
        next.verticalSpeedFpm = std::max(next.verticalSpeedFpm, 601.0);
        segmentVerticalSpeedFpm = next.verticalSpeedFpm;
        altitudeStep = next.verticalSpeedFpm / 6000;
        gf_setGear(*this, true);
        return;
    }
    const double v = descentRateFpm();
    track[1].verticalSpeedFpm = v;
    segmentVerticalSpeedFpm = v;
    altitudeStep = v / 6000;
    gf_setGear(*this, true);
}

// Makes the j-th point, counted from 1, the next one by erasing those between it and the front:
// with j = 4, track[1] and track[2] go and the old track[3] becomes track[1]. False leaves the
// track as it was.
bool LiveAircraft::skipToAirbornePoint(std::size_t j) {
    if (track.size() < j || !track[j - 1].airborne) return false;
    track.erase(track.begin() + 1, track.begin() + static_cast<std::ptrdiff_t>(j - 1));
    const double d = gf_distanceNm(gf_pointPosition(track[0]), gf_pointPosition(track[1]));
    // The old timing no longer fits the longer leg, so it is computed from distance and speed: 1
    // nm at 120 kt takes 3000 ticks. It is set before altitudeStep, which divides by the ticks to
    // that point.
    setNextDueTick(std::max<std::int64_t>(std::llround(d * static_cast<double>(ticksPerHour) / estimateSpeedKt()), 25));
    const TrackPoint &next = track[1];
    altitudeStep = next.altitudeFt > altitudeFt
                       ? std::min((next.altitudeFt - altitudeFt) / static_cast<double>(ticksTo(next)), climbLimit)
                       : 0;
    return true;
}

// Ends the roll and approach states and adjusts throttle and flaps to the vertical speed. Below
// 2000 ft the flaps move one setting per call, so going from 0 to 2 takes two segments.
void LiveAircraft::configureEnRoute() {
    narrowWindow();
    gf_queueCabinLights(objectId, 1);
    takeOffRoll = false;
    approachConfig = false;
    const double v = track[0].verticalSpeedFpm;
    const bool rotorcraft = category == AircraftCategory::Rotorcraft;
    if (v <= -250 && throttleIndex == 3) {
        gf_setThrottle(*this, rotorcraft ? 4 : 2);
    } else if (v > 400 && throttleIndex == 4) {
        gf_setThrottle(*this, rotorcraft ? 4 : 3);
    }
    if (heightAboveGroundFt >= 2400) {
        gf_setGear(*this, false);
        gf_setFlaps(*this, 0);
    } else if (heightAboveGroundFt >= 2000) {
        if (v <= 100 && flapsIndex == 0) gf_setFlaps(*this, 1);
    } else if (v <= 100) {
        if (flapsIndex == 0) {
            gf_setFlaps(*this, 1);
        } else if (flapsIndex == 1) {
            gf_setFlaps(*this, 2);
        }
    }
}

// Chooses approach or climb-out near the ground. Between the two limits, -250 and 600 fpm, nothing
// changes unless an approach has left the airport's range; approachConfig and climbConfig keep
// each set-up from repeating on every segment.
void LiveAircraft::configureLowAltitude() {
    gf_queueCabinLights(objectId, 0);
    const double v = track[0].verticalSpeedFpm;
    const bool nearParkAirport =
        lf_parkAirportSet() && gf_distanceNm({lat, lon}, {parkAirport.lat, parkAirport.lon}) <= approachRangeNm;
    if (v <= -250) {
        if (approachConfig || !nearParkAirport) return;
        gf_setThrottle(*this, category == AircraftCategory::Rotorcraft ? 4 : 1);
        gf_setFlaps(*this, 3);
        gf_setGear(*this, true);
        recentLiveKeys.push_back(key);
        approachConfig = true;
        climbConfig = false;
        // A stand kept from before is dropped, so the arrival starts with none assigned.
        standLat = 0;
        standLon = 0;
        standHeading = 0;
        standId = 0;
        standCargo = false;
        takeOffCounter = 1;
        maxDelayTicks = takeOffRoll ? 5000 : 3000;
        maxAdvanceTicks = 3000;
    } else if ((v > 600 || (approachConfig && !nearParkAirport)) && !climbConfig) {
        narrowWindow();
        gf_setThrottle(*this, 4);
        gf_setGear(*this, false);
        climbConfig = true;
        approachConfig = false;
        gf_setFlaps(*this, 0);
        // Going around also cancels a flare, which gives altitude and pitch back to
        // setUpAirSegment.
        landingStage = 0;
    }
}

// Slows the descent in four stages, at 30, 20, 10 and 3 ft above the resting height staticCgFt:
// 600, 450, 300 and 150 fpm. A call advances one stage at most, and after the fourth the last rate
// holds.
void LiveAircraft::flareStep() {
    TrackPoint &front = track.front();
    switch (landingStage) {
    case 0: {
        if (!fieldElevationFt && lf_parkAirportSet()) fieldElevationFt = parkAirport.alt;
        heightAboveFieldFt = fieldElevationFt ? altitudeFt - *fieldElevationFt : heightAboveGroundFt;
        // The lower of the heights above ground and field decides, so terrain falling away before
        // the runway does not delay the flare.
        if (std::min(heightAboveGroundFt, heightAboveFieldFt) > staticCgFt + 30) return;
        pitchStep = (fourDegreesNoseUp - pitch) / flareTicks;
        altitudeStep = -0.1;
        front.verticalSpeedFpm = -601;
        flareInProgress = true;
        landingStage = 1;
        return;
    }
    case 1:
        if (heightAboveGroundFt > staticCgFt + 20) return;
        // The field elevation served the first stage; clearing it lets the next landing take its
        // own.
        fieldElevationFt.reset();
        altitudeStep = -0.075;
        front.verticalSpeedFpm = -450;
        landingStage = 2;
        return;
    case 2:
        if (heightAboveGroundFt > staticCgFt + 10) return;
        fieldElevationFt.reset();
        gf_setThrottle(*this, 0);
        altitudeStep = -0.05;
        front.verticalSpeedFpm = -300;
        landingStage = 3;
        return;
    case 3:
        if (heightAboveGroundFt > staticCgFt + 3) return;
        fieldElevationFt.reset();
        altitudeStep = -0.025;
        front.verticalSpeedFpm = -150;
        landingStage = 4;
        return;
    default:
        return;
    }
}

// Puts the aircraft on the ground. The landing part runs for an aircraft in flare or approach
// configuration; any other contact just ends the vertical motion. A take-off in progress is left
// alone, since its first ticks are still at ground height.
void LiveAircraft::touchDown() {
    if (state == LifecycleState::Removing || phase == FlightPhase::TakeOff) return;
    if (landingStage != 0 || approachConfig) {
        derotation = true;
        rollOut = true;
        flareInProgress = false;
        // rollOutStep measures the turn off the runway against this heading.
        touchDownHeading = heading;
        approachConfig = false;
        landed = true;
        gf_logText(fmt::format("          {:8} landed {}", identity.callsign, gf_clockStamp()));
        gf_setSpoilers(*this, true);
        gf_setTouchDownControls(*this);
        if (rollOutTicks <= 0) {
            // No ticks to spread the derotation over: the aircraft sits down at once.
            gf_logText(fmt::format("{} ! onGround slots {:.1F}", identity.callsign, static_cast<double>(rollOutTicks)));
            finishDerotation();
        } else {
            pitchStep = (staticPitch - pitch) / rollOutTicks;
            bankStep = (0 - bank) / rollOutTicks;
        }
        recentLiveKeys.push_back(key);
    }
    groundMode = true;
    altitudeStep = 0;
    takeOffCounter = 1;
}

// Ends the roll-out at a turn of 15 degrees from the touch-down heading: landing on 090, a heading
// of 106 counts as leaving the runway. Until then, 90 kt or less puts the spoilers away and sets
// flaps 1.
void LiveAircraft::rollOutStep() {
    const double d = std::abs(gf_courseDifference(heading, touchDownHeading)) * radToDeg;
    if (d >= 15) {
        // The aircraft turns off the runway.
        gf_setFlaps(*this, 0);
        rollOut = false;
        touchDownHeading = 0;
        gf_setThrottle(*this, category == AircraftCategory::Rotorcraft ? 4 : 0);
        gf_setSpoilers(*this, false);
        gf_clearTouchDownControls(*this);
        gf_queueLights(objectId, runwayExitLights);
    } else if (track[0].groundSpeedKt <= 90) {
        gf_setSpoilers(*this, false);
        gf_clearTouchDownControls(*this);
        gf_setFlaps(*this, 1);
    }
}

} // namespace ozk
