#include "frame/exit.h"

std::atomic<ExitReason> exitReason{ExitReason::NOT_YET_SET};
std::atomic<bool> exitInProgress{false};

void gf_requestExit(ExitReason reason, std::int32_t /*delaySeconds*/) {
    if (exitInProgress.exchange(true)) return;
    exitReason = reason;
}
