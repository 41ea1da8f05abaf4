// What Enter in an edit box of the main window does: the typed value is read, checked, clamped, saved
// and confirmed, then the setting's own step follows. Nothing is read while the user types.
#pragma once

#include "core/settings.h"

// Reads and applies an integer box: true when the value was set (also to the default of an empty box),
// false when it was unchanged or unreadable. The box shows the current value afterwards (MAX_LIVE at
// its default: empty).
bool procesTbInt(ozk::IntEditParam &record);
// The same for MAX_FIT_FL, whose value is kept through MAX_FIT in whole and half hours.
bool procesTbFloat(ozk::FloatEditParam &record);

// The key hooks of the three kinds of box: Enter is handled (true), every other key goes to the box.
bool lf_intEditProc(ozk::IntEditParam &record, int key);
bool lf_floatEditProc(ozk::FloatEditParam &record, int key);
bool lf_textEditProc(ozk::StrEditParam &record, int key);

// While static parking runs: a parking adjustment is requested and the user told when it comes.
// Returns whether static parking runs.
bool lf_respondNotice();

// Enter in the BLOCK_CALLSIGN box: a callsign of 4 to 8 bytes is blocked in upper case; an empty box
// lifts the block.
void lf_procesTbCallsign();
// Lifts the callsign block, if there is one (also the "Unblock" button).
void gf_unblockCallsign();

// Enter in the SIM_INSTALL_PATH box.
void lf_procesTbInstallPath();
// A path that names an existing folder becomes SIM_INSTALL_PATH and restarts the run in 3 seconds; an
// empty text empties the setting; anything else is refused.
void lf_applyInstallPath(const std::string &text);
