// The 41 setting controls of the main window and the handling of their commands.
#pragma once

#include "platform/ui/ui.h"

#include <atomic>
#include <cstdint>

// Static-parking work is in progress: the parking controls are disabled meanwhile.
extern std::atomic<bool> guiBusy;
// MAX_LIVE as the user set it (start-up and the MAX_LIVE box while static parking does not run); the
// engine restores it when the park airport is left.
extern std::atomic<std::int32_t> userMaxLive;

// WM_CREATE: every control in its place, then the control area is invalidated.
void lf_createControls(ui::Window parent);
// WM_COMMAND with the control id: a check box flips and saves its setting. True when the id is one of
// the controls. The control area is invalidated after any command.
bool lf_onCommand(ui::Window window, int controlId);
