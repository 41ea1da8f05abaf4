// The exit request: the first request wins and starts the sequence through the starter handed down, and
// the text logged for each reason.
#include "run_state/exit_request.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace run_state_test {
namespace {

std::vector<std::int32_t> startedWith;

// An accepted request sets the reason and starts the sequence once; later requests change nothing. Without
// a starter (before the program hands its own down) the request is only recorded.
TEST(ExitRequest, TheFirstRequestWinsAndStartsTheSequenceOnce) {
    for (const bool withStarter : {true, false}) {
        SCOPED_TRACE(withStarter);
        exitInProgress = false;
        exitReason = ExitReason::NOT_YET_SET;
        startedWith.clear();
        const ExitStarter recording = [](std::int32_t delaySeconds) { startedWith.push_back(delaySeconds); };
        exitStarter = withStarter ? recording : nullptr;
        gf_requestExit(ExitReason::RESTART, 15);
        gf_requestExit(ExitReason::SYSTEM_ERROR, 0);
        EXPECT_TRUE(exitInProgress);
        EXPECT_EQ(exitReason, ExitReason::RESTART);
        EXPECT_EQ(startedWith, withStarter ? std::vector<std::int32_t>{15} : std::vector<std::int32_t>{});
    }
    exitStarter = nullptr;
    exitInProgress = false;
    exitReason = ExitReason::NOT_YET_SET;
}

TEST(ExitReasonText, EveryReasonHasItsText) {
    const std::pair<ExitReason, std::string_view> texts[] = {{ExitReason::NOT_YET_SET, "NOT_YET_SET"},
                                                             {ExitReason::SIM_WAS_CLOSED, "SIM WAS CLOSED"},
                                                             {ExitReason::RESTART, "RESTART"},
                                                             {ExitReason::RESTART_IPP, "RESTART_IPP"},
                                                             {ExitReason::USER_CLOSED_SIM, "USER CLOSED SIM"},
                                                             {ExitReason::SYSTEM_ERROR, "SYSTEM ERROR"}};
    for (const auto &[reason, text] : texts)
        EXPECT_EQ(gf_exitReasonText(reason), text);
}

} // namespace
} // namespace run_state_test
