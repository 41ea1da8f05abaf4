// The 41 setting controls of the main window and the handling of their commands: check boxes, push
// buttons, and which controls the traffic-service key and the time settings enable.
#pragma once

#include "platform/ui/ui.h"

// WM_CREATE: every control in its place, each edit box with the Enter handling of its kind, then the
// control area is invalidated.
void lf_createControls(ui::Window parent);
// WM_COMMAND with the control id: a check box flips and saves its setting and runs its own step; a
// push button runs its action. True when the id is one of the controls. The control area is
// invalidated after any command.
bool lf_onCommand(ui::Window window, int controlId);

// Once the traffic-service key is known: the controls that need the service enabled, a saved time
// shift applied quietly, the time-shift controls enabled.
void lf_enableByCredential();
// The three time-shift boxes and the SIM_TIME and KEEP_SIM_TIME_PAR boxes; disabling also greys their
// labels.
void lf_enableTimeShiftControls(bool enable);
// SIM_TIME on: the main loop's next clock check applies the simulator's time; off: no time shift. The
// three time-shift boxes are enabled exactly while SIM_TIME is off.
void lf_onSimTimeToggle();
// Waits for a version check still running; the program quits only after it.
void gf_endVersionCheck();
