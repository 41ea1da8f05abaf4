// The engine's live aircraft, built on a static record (run_state/aircraft_records.h), and the engine's
// helpers for the aircraft records.
#pragma once

#include "core/geodesy.h"
#include "engine/live/ground_plane.h"
#include "engine/live/report_filter.h"
#include "run_state/aircraft_records.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace ozk {

enum class FlightPhase : std::int32_t {
    PushBack = 0,
    PushBackDone = 1,
    Taxi = 2,
    TakeOff = 3,
    Airborne = 4,
    TaxiToStand = 5,
    Parked = 6,
    New = 7
};

struct LiveAircraft : AiAircraft {
    // The live form of an aircraft: its first track point, nothing of a stand or the simulator yet.
    LiveAircraft(const TrackPoint &point, AiAircraft aircraft, double timestamp);

    // A taxiing aircraft that would run into the static aircraft removes it; true when it did.
    bool avoidStaticCollision(AiAircraft &parked) const;

    double lat = 0;
    double lon = 0;
    double pitch = 0;   // rad, negative = nose up
    double bank = 0;    // rad
    double heading = 0; // rad, [0, 2pi]
    double altitudeFt = 0;
    double verticalSpeedFps = 0;
    double trueAirspeedKt = 0;
    std::deque<TrackPoint> track; // oldest first; the front is being flown to
    double lastTimestamp = 0;     // s since 1970
    // Ticks added to the due tick of every report: the aircraft's own delay beyond the reply's, for records
    // much older than the rest of their reply; and the running mean of the ticks its reports come ahead.
    std::int32_t dueShiftTicks = 0;
    double reportLeadTicks = 0;
    ReportFilter reports; // the reports checked and smoothed before they join the track
    double lastCheckLat = 0;
    double lastCheckLon = 0;
    std::int64_t parkedAt = 0;    // 100 ns; also every report at the stand
    std::int64_t parkedSince = 0; // 100 ns; when it came onto its stand, which reports leave alone
    std::int32_t extrapolationsLeft = 0;
    FlightPhase phase = FlightPhase::New;
    FlightPhase previousPhase = FlightPhase::New;
    bool removeFlag = false;
    bool seenAtStand = false;
    bool groundMode = false;
    bool flightPlanSet = false;
    bool heldForUser = false;
    bool readmitted = false;
    double pitchStep = 0; // rad per tick
    double bankStep = 0;
    double altitudeStep = 0; // ft per tick
    double segmentVerticalSpeedFpm = 0;
    double segmentAirspeedKt = 0; // negative while pushing back
    GroundCurve groundCurve;      // first control point NaN = no curve
    double curveParameter = 0;
    double groundStepM = 0; // the longest step of one tick on the ground in the current segment
    double curveTurnDeg = 0;
    double lastStandSearchLat = 0;
    double lastStandSearchLon = 0;
    std::int32_t maxAdvanceTicks = 1000;
    std::int32_t maxDelayTicks = 1000;
    std::int32_t takeOffCounter = 1;
    std::int32_t departureMoves = 0;
    TrackPoint departureStart; // the report of the first move off the stand, queued when the departure shows
    double segmentCourse = 0;  // rad
    double heightAboveGroundFt = 2500;
    double heightAboveFieldFt = 0;
    double touchDownHeading = 0; // rad
    double firstStandDistanceNm = 0;
    double lastStandDistanceNm = 0;
    std::optional<double> keptHeading; // rad
    std::optional<double> fieldElevationFt;
    std::optional<double> groundAltitudeFt; // the ground under the aircraft, as the simulator last gave it
    std::int32_t landingStage = 0;
    bool approachConfig = false;
    bool landed = false;
    bool towed = false;
    bool climbConfig = false;
    bool takeOffRoll = false;
    bool lightsAbove10000Set = false;
    bool lightsBelow10000Set = false;
    bool derotation = false;
    bool rollOut = false;
    bool leavingStand = false;
    // The way followed while taxiing, rolling on a runway or flying: the point left (its position, speed
    // and due tick), the target's due tick as reported, the speed along the nose, the turn of each tick and
    // its change per tick, the nose's direction, the degrees of one metre, the way left to a stop ahead (-1:
    // none) and the tick of the next steering.
    double fromLat = 0;
    double fromLon = 0;
    double fromSpeedKt = 0;
    double fromAltitudeFt = 0;
    double fromTrackDeg = 0;
    std::int32_t fromDueTick = 0;
    std::int32_t targetDueTick = 0;
    double speedMps = 0;
    double turnStep = 0;
    double turnChange = 0;
    double noseEast = 0;
    double noseNorth = 1;
    double latPerM = 0;
    double lonPerM = 0;
    double stopAheadM = -1;
    std::int32_t nextSteerTick = 0;
    TrackPoint reckonedFrom;        // in the air, the report the way is reckoned on from through a gap
    bool altitudeByProfile = false; // the altitude follows the reports' profile, not a step per segment

    // Motion: a segment toward the next track point whenever the front one is due, one step per tick.
    void nextSegment();
    void startSegment();
    void integrateTick();
    // The front point lies within 6 nm and 3000 ft of the user, whose position lies within 4000 ft of
    // the line through it along the course to the next point.
    bool onUserCollisionPath() const;
    // One point left to restart from; the aircraft waits for its object's removal (Recreate).
    void prepareRecreate();
    bool extrapolateIfAllowed();
    void addExtrapolatedPoint(std::int32_t allowance);
    void timeAirSegment();
    void timeGroundSegment();
    void setNextDueTick(std::int64_t ticks);
    double estimateSpeedKt() const;
    double estimateTurn() const;
    void setUpGroundSegment();

    // A reported point taken in, changed or dropped.
    void addTrackPoint(TrackPoint point);
    // A point taken in, after the checks of the phase: queued (a short stop smoothed out, a stop timed).
    void queuePoint(TrackPoint n);
    // A report already due while the aircraft flies on reckoning: the way reckoned afresh from it.
    void reckonFrom(const TrackPoint &n);
    // The leg from where the aircraft is, along its nose, to the target (the front point).
    void flyOnTo(const TrackPoint &target);
    // The points on the way a taxiing aircraft turned along through a gap in its reports, before the new one.
    void fillTaxiGap(const TrackPoint &n);
    void fillGap(const TrackPoint &n);
    bool filterDuplicatePoint(TrackPoint &point);
    bool filterTurnPoint(TrackPoint &point);

    // Following the way (follow.cpp): whether the phase does, whether the aircraft still moves (its
    // target moving, or it rolls on to a stop), the start of a leg from the point reached to the next target,
    // and whether the target is reached (or given up); the steering and one tick of it.
    bool followsWay() const;
    bool rollsOn() const;
    void startFollowing(const TrackPoint &reached, const TrackPoint &target);
    bool targetReached() const;
    void steer();
    void steerAltitude(double startPart);
    // The altitude of a point: one on the ground (reported at 0 ft) lies on the ground under the aircraft,
    // once the simulator has told its altitude.
    double wayAltitudeFt(const TrackPoint &point) const;
    // The turn of the reports (rad/s) that the way goes on in beyond its last point: none when it is no
    // more than jitter on a straight.
    double reckonedTurn() const;
    // Its bend, rad per metre: the turn at the reports' speed.
    double reckonedBend() const;
    // The bank shown for a turn (rad/s) at the speed (m/s): the coordinated one, the wings level for a
    // small turn, within the category's bank.
    double bankFor(double turn, double speed) const;
    void followTick();
    // Standing at a stop on its taxi way, the aircraft lines up with the way its reports move off on.
    void lineUpWhileStanding();

    // Ground phases: leaving a stand by push back or pull out, taxiing onto a stand.
    bool detectStandDeparture(TrackPoint &point);
    void leaveStand();
    void pushBack();
    void pullOut();
    bool approachStand(bool wide);
    void addStandApproachPoints(LatLon position, double standHeadingRad);
    void checkArrival();
    void learnCargoStand();

    // Air phases: take-off, climb, approach, flare, touch-down and roll-out.
    void startTakeOffRoll();
    void finishGroundSegment();
    // Every point from the index on is airborne (at rotation speed); true with none.
    bool followingPointsAirborne(std::size_t from = 1) const;
    bool followingPointsAtRotationSpeed(std::size_t from = 1) const;
    // On the take-off roll, the rotation begins where it lifts the aircraft off where its reports do.
    void rotateWhenDue();
    void startTakeOff();
    void setUpAirSegment();
    double descentRateFpm() const;
    void descendToGroundPoint();
    bool skipToAirbornePoint(std::size_t j);
    void configureEnRoute();
    void configureLowAltitude();
    void touchDown();
    void rollOutStep();

private:
    // phase := p, keeping the phase left in previousPhase; nothing when it already is p.
    void setPhase(FlightPhase p);
    // The ticks to go to a point: its due tick less now, at least 25.
    std::int64_t ticksTo(const TrackPoint &point) const;
    // The reporting window when data resumes or a phase needs room: 3000 each, 5000 later on the roll.
    void widenWindow();
    void narrowWindow();
    void endDeadReckoning();
    bool hasGroundCurve() const;
    void clearGroundCurve();
    // The heading turned toward the target by at most the turn rate.
    void turnToward(double target);
    // One tick on the ground: along the ground curve, onto the stand or straight toward the target, the
    // nose first (the tail while pushed back); nothing while the pushed-back aircraft waits.
    void moveOnGround();
    void followGroundCurve();
    void rollStraight();
    // The heading whose nose (or tail, while pushed back) points along the direction of travel.
    double noseFor(double travel) const;
    // The target stays the target until the aircraft is on it: its due tick not before the next tick but
    // one.
    void keepTarget();
    // Ticks until the target is due, at least 1.
    double ticksLeft() const;
    // The roll onto the assigned stand: its ground curve when one fits, the ticks the whole roll takes from
    // here (0: on the stand at its heading), whether the segment is the roll (toward the stand point, also
    // after a report made the aircraft taxi on or leave), its step per tick without a curve, its metres per
    // tick.
    void setUpStandCurve();
    std::int64_t standRollTicks() const;
    bool rollsOntoStand() const;
    void rollOntoStand();
    double standRollStepM() const;
    // The point the given metres ahead along the way from the start (metres from the aircraft), or the
    // first stop or the last point before them; the way from the start to a stop within the metres, or on
    // the ground to the end of the track (-1: none).
    void lookAheadPoint(GroundVector start, double distance, GroundVector &point) const;
    double wayToStop(GroundVector start, double within) const;
    // The way from the start along which the reported tracks keep to the target's, up to the metres given.
    double straightWayAhead(GroundVector start, double within) const;
    // The steering on the ground and in the air (air_follow.cpp), from the aircraft's place on its leg (and
    // the part of the leg flown), toward the speed wanted; the reported speed there.
    void steerOnGround(GroundVector start, GroundVector along, double travel, double wanted, bool waits);
    void steerInAir(GroundVector start, double startPart, double wanted, double reportedMps);
    // The direction it moves in: its heading, the opposite while pushed back.
    double travelDirection() const;
    // Metres the aircraft is behind where its due ticks put it now (negative: ahead), along the way; its
    // progress along its leg of the length given.
    double wayBehindDueTicks(double progress, double length) const;
    // The speed from which the aircraft can still slow to take each corner of the way ahead (within the
    // metres) on an arc that keeps near it, braking at the m/s2 given; heading0 is the direction of the way
    // at the start.
    double cornerSpeedAhead(GroundVector start, GroundVector heading0, double within, double braking) const;
    // The push back goes on toward the next point (it lies behind the nose and moves); its end.
    bool pushBackGoesOn() const;
    void finishPushBack();
    void standSearchOnTaxiIn();
    void detectTakeOffRoll(const TrackPoint &back, const TrackPoint &point);
    void takeOffTick();
    void flareStep();
    void finishDerotation();
};

} // namespace ozk

// The static form of an aircraft on a stand (arrival, parked-traffic key and origin are set later).
ozk::AiAircraft gf_makeParkedAct(ozk::AiAircraft aircraft, std::int32_t standId, ozk::LatLon standPosition,
                                 double standHeading, bool standCargo);

// The aircraft arrived at its stand the half-hours ago (0: now): its arrival and arrivalHalfHours.
void gf_setArrival(ozk::AiAircraft &aircraft, std::int32_t ageHalfHours);

// The aircraft is in the simulator, or queued for creation and not cancelled.
bool gf_inSimOrQueued(const ozk::AiAircraft &aircraft);

// value - percent % or value + percent %, chosen by one draw of the thread's generator; value itself
// when percent is not above 0.
double gf_varyByPercent(double value, double percent);

// True when b is a followed by one "*" (a static aircraft's callsign twin).
bool gf_equalsWithStar(const std::string &a, const std::string &b);
