/*
 * Keeps the message, the error and the message's age under one mutex, and invalidates the band
 * whenever the shown text changes.
 */
#include "run_state/status_line.h"

#include "core/log.h"
#include "run_state/gui_state.h"

#include <algorithm>
#include <fmt/format.h>

namespace {

// Under gui.statusMutex.
void lf_setMessage(std::string_view text) {
    gui.message = text;
    // 0 means that no message is being timed, so one shown at clock 0 is stamped 1 and is cleared
    // at clock 26.
    gui.messageShownAt = text.empty() ? 0 : std::max(1, gui.messageClock);
}

} // namespace

void gf_showMessage(std::string_view text, bool log) {
    std::lock_guard lock(gui.statusMutex);
    // While an error stands the message is dropped: it is neither stored for later nor logged.
    if (!gui.error.empty()) return;
    lf_setMessage(text);
    if (log && !text.empty()) gf_logText(text);
    gf_invalidateBand(statusLineRect);
}

void gf_clearMessage() {
    gf_showMessage("", true);
}

void gf_showError(std::string_view text) {
    std::lock_guard lock(gui.statusMutex);
    lf_setMessage("");
    gui.error = text;
    gf_logText(fmt::format("Error {}", text));
    gf_invalidateBand(statusLineRect);
}

void gf_clearStatusLine() {
    std::lock_guard lock(gui.statusMutex);
    gui.error.clear();
    lf_setMessage("");
    gf_invalidateBand(statusLineRect);
}

void gf_ageStatusMessage() {
    std::lock_guard lock(gui.statusMutex);
    ++gui.messageClock;
    if (gui.messageShownAt > 0 && gui.messageClock - gui.messageShownAt >= messageLifeRounds) {
        lf_setMessage("");
        gf_invalidateBand(statusLineRect);
    }
}
