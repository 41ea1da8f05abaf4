// A run in a headless main window on the test clock: the program's own messages posted to the window are
// recorded (a WM_APP_START only recorded: the start-up it begins is tested on its own), and a test waits for
// the run's threads while it pumps the window.
#pragma once

#include "frame/exit.h"
#include "platform/clock.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "tests/support/frame_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace frame_test {

class RunTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        ozk::setClock(&clock_);
        posted().clear();
        exitInProgress = false;
        exitReason = ExitReason::NOT_YET_SET;
        userClosed = false;
        liveThreadCount = 0;
        exitStarter = lf_startExitThread;
        ASSERT_TRUE(ui::registerClass({"run test", lf_recordingProc, gui.blackBrush}));
        ASSERT_TRUE(lf_createMainWindow(nullptr, "run test"));
        ui::headless::pump();
    }

    void TearDown() override {
        ozk::setClock(&clock_);
        // No thread of the test's run outlives it.
        EXPECT_TRUE(pumpUntil([] { return liveThreadCount == 0; }));
        exitInProgress = false;
        exitReason = ExitReason::NOT_YET_SET;
        userClosed = false;
        SIM_TIME.set(false);
        FrameTest::TearDown();
        ozk::setClock(nullptr);
    }

    // Pumps the window until the condition holds; false after 10 s of real time.
    static bool pumpUntil(const std::function<bool()> &done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            ui::headless::pump();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ui::headless::pump();
        return true;
    }

    // Asks for an exit and waits until its thread has ended.
    static void runExit(ExitReason reason, std::int32_t delaySeconds) {
        gf_requestExit(reason, delaySeconds);
        ASSERT_TRUE(pumpUntil(lf_endPosted));
        ASSERT_TRUE(pumpUntil([] { return liveThreadCount == 0; }));
    }

    // WM_APP_START or WM_APP_QUIT was posted to the window.
    static bool lf_endPosted() { return wasPosted(WM_APP_START) || wasPosted(WM_APP_QUIT); }

    static bool wasPosted(unsigned message) {
        return std::find(posted().begin(), posted().end(), message) != posted().end();
    }

    // The program's own messages the window received, in order (UI thread only).
    static std::vector<unsigned> &posted() {
        static std::vector<unsigned> messages;
        return messages;
    }

    // From here on the clock moves only through stepUntil and stepUntilPosted.
    void useSteppedClock() { ozk::setClock(&stepped_); }

    // Moves the stepped clock from one wait of the run's threads to the next until done holds.
    bool stepUntil(const std::function<bool()> &done) {
        return pumpUntil([&] {
            if (done()) return true;
            stepped_.advanceToNextWake();
            return false;
        });
    }

    // Moves the stepped clock from one wait of the run's threads to the next (while mayStep allows) until a
    // message is posted to the window. Returns the messages the status line showed at the waits, each
    // once, in order; onShown runs on the test thread for each new one.
    std::vector<std::string> stepUntilPosted(
        const std::function<void(const std::string &)> &onShown = [](const std::string &) {},
        const std::function<bool()> &mayStep = [] { return true; }) {
        std::vector<std::string> shown;
        const bool ended = pumpUntil([&] {
            if (lf_endPosted()) return true;
            if (stepped_.sleepers() == 0 || !mayStep()) return false;
            const std::string now = message();
            // The message is read before the step, while every thread of the run waits for a time still ahead:
            // none can move until the step.
            if (stepped_.advanceToNextWake() && (shown.empty() || shown.back() != now)) {
                shown.push_back(now);
                onShown(now);
            }
            return false;
        });
        EXPECT_TRUE(ended);
        return shown;
    }

    ozk::ManualClock clock_{ozk::SystemTime{std::chrono::seconds(1700000000)}, true};
    ozk::ManualClock stepped_{ozk::SystemTime{std::chrono::seconds(1700000000)}};

private:
    static ui::LResult lf_recordingProc(ui::Window window, unsigned message, ui::WParam wParam, ui::LParam lParam) {
        if (message == WM_APP_START || message == WM_APP_QUIT) posted().push_back(message);
        if (message == WM_APP_START) return 0;
        return lf_wndProc(window, message, wParam, lParam);
    }
};

} // namespace frame_test
