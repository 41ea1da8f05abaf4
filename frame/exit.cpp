#include "frame/exit.h"

#include "frame/status_line.h"

#include <fmt/format.h>

std::atomic<ExitReason> exitReason{ExitReason::NOT_YET_SET};
std::atomic<bool> exitInProgress{false};
std::atomic<std::int32_t> liveThreadCount{0};
std::atomic<bool> userClosed{false};
std::atomic<bool> readerError{false};
std::jthread simConnectThread;

void gf_requestExit(ExitReason reason, std::int32_t /*delaySeconds*/) {
    if (exitInProgress.exchange(true)) return;
    exitReason = reason;
}

void gf_readerStopped(bool reauthNeeded) {
    gf_showMessage(fmt::format("The {} has stopped with an error", "WeatherReader"), true);
    if (reauthNeeded)
        gf_requestExit(ExitReason::RESTART, 15);
    else
        readerError = true;
}
