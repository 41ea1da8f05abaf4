#include "frame/exit.h"

std::atomic<ExitReason> exitReason{ExitReason::NOT_YET_SET};
std::atomic<bool> exitInProgress{false};
std::atomic<std::int32_t> liveThreadCount{0};
std::atomic<bool> userClosed{false};

void gf_requestExit(ExitReason reason, std::int32_t /*delaySeconds*/) {
    if (exitInProgress.exchange(true)) return;
    exitReason = reason;
}
