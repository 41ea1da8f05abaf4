#include "simlink/user_aircraft.h"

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
std::string userAcTitle;
std::string userStandName;
