// The user aircraft as the simulator reports it, and the copy through which other threads read it: the
// simulator link's connection thread writes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

// The record of the user-state data definition as the simulator delivers it (96 bytes).
struct UserAcState {
    double latitude = 0;            // degrees
    double longitude = 0;           // degrees
    double pitch = 0;               // radians
    double bank = 0;                // radians
    double heading = 0;             // radians, true
    double altitude = 0;            // feet; never negative
    double altitudeAgl = 0;         // feet above ground
    double groundSpeed = 0;         // knots
    std::int64_t zuluTime = 0;      // seconds of the day
    std::int64_t zuluDayOfYear = 0; // 1 = 1 January
    std::int64_t zuluYear = 0;
    std::int64_t lightStates = 0; // light mask
};
static_assert(sizeof(UserAcState) == 96);

// Guards userAcState with the previous position, userAcSnapshot and userHalfSpanNm. Other threads
// copy what they need under it; no other lock is taken while it is held.
extern std::mutex userAcMutex;
// The latest user-state reply (connection thread) and the position before it (teleport check).
extern UserAcState userAcState;
extern double userAcPreviousLat;
extern double userAcPreviousLon;
// The copy other threads read: refreshed by the engine tick once a second and by the flight wait.
extern UserAcState userAcSnapshot;
// Half wing span of the user aircraft in nautical miles; kept until the next model reply. None until
// the first reply: the engine's ground check with the user is then skipped.
extern std::optional<double> userHalfSpanNm;

// SIM ON GROUND of the user aircraft, and whether it has been received. Connection thread writes.
extern std::atomic<bool> userOnGround;
extern std::atomic<bool> userOnGroundKnown;
// Set by every on-ground reply (once a simulator second); the main loop consumes it.
extern std::atomic<bool> userDataTick;
// The simulator's UTC date and time, seconds since 1970.
extern std::atomic<std::int64_t> simTimeEpoch;
