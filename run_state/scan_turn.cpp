#include "run_state/scan_turn.h"

#include "core/log.h"
#include "run_state/exit_request.h"

#include <atomic>
#include <mutex>

namespace {

constexpr std::int64_t noTurn = -1;

std::mutex turnMutex;
// The run number of the worker that holds the turn, noTurn while none does.
std::atomic<std::int64_t> turnRun{noTurn};

} // namespace

namespace ozk {

ScanTurn::ScanTurn(std::uint32_t run) {
    if (!turnMutex.try_lock()) {
        gf_logText("A start-up waits until the scans of an earlier run have ended");
        turnMutex.lock();
    }
    turnRun = run;
}

ScanTurn::~ScanTurn() {
    turnRun = noTurn;
    turnMutex.unlock();
}

} // namespace ozk

bool gf_scanStopRequested() {
    if (exitInProgress || userClosed) return true;
    const std::int64_t run = turnRun;
    return run != noTurn && run != runGeneration;
}
