// For the tests of a part that asks for exits: the request is recorded (exitInProgress, exitReason) and no
// exit sequence runs, so nothing stops, saves or resets the state a test looks at. The exit sequence
// itself is tested with the frame.
#pragma once

#include "run_state/exit_request.h"

namespace ozk::test {

inline const bool exitRequestsOnly = (
    exitStarter = [](std::int32_t) {}, true);

} // namespace ozk::test
