/*
 * Defines the one GuiState and the panel values beside it, and wraps the window calls for
 * repainting a band and emptying an edit box.
 */
#include "run_state/gui_state.h"

namespace ozk {

void PanelText::set(std::string_view text) {
    std::lock_guard lock(mutex_);
    text_ = text;
}

std::string PanelText::get() const {
    std::lock_guard lock(mutex_);
    // The copy is made before the lock is released, so a reader never holds a reference to text
    // that a writer is replacing.
    return text_;
}

bool PanelText::empty() const {
    std::lock_guard lock(mutex_);
    return text_.empty();
}

GuiState::GuiState() : mainWindowXParam(MAIN_WINDOW_X), mainWindowYParam(MAIN_WINDOW_Y) {
    ready = true;
}

GuiState::~GuiState() {
    mainWindow = nullptr;
    paintDc = nullptr;
}

} // namespace ozk

ozk::GuiState gui;

std::atomic<std::int32_t> panelQnh{0};
std::atomic<bool> rtAuthenticated{false};
std::atomic<bool> allOrbxLearned{true};
std::atomic<std::int32_t> trafficLight{3};
std::atomic<std::int32_t> weatherLight{3};
std::atomic<std::int32_t> archiveWeek{0};

void gf_invalidateBand(const ui::Rect &band) {
    ui::invalidateRect(gui.mainWindow, &band, true);
}

void gf_clearEdit(std::uint16_t controlId) {
    ui::setControlText(controlId, "");
}
