/*
 * Defines the shared state of the user aircraft: plain records guarded by the mutex, beside flags
 * that are atomic instead.
 */
#include "run_state/user_aircraft_state.h"

std::mutex userAcMutex;
UserAcState userAcState;
double userAcPreviousLat = 0;
double userAcPreviousLon = 0;
UserAcState userAcSnapshot;
std::optional<double> userHalfSpanNm;
std::atomic<bool> userOnGround{false};
std::atomic<bool> userOnGroundKnown{false};
std::atomic<bool> userDataTick{false};
std::atomic<std::int64_t> simTimeEpoch{0};
