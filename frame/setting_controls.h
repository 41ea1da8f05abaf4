// The controls of the settings records: a check box, an edit box or a push button per record, child
// windows of the main window with the record's control id, at its row.
#pragma once

#include "core/settings.h"
#include "platform/ui/ui.h"

// A 12 x 12 check box at (x, row + 2), its mark from the value, enabled.
void gf_createCheckBox(ozk::BoolBoxParam &param, ui::Window parent, int x);
// A default push button at (x, row), width x 20, captioned with the key, disabled.
void gf_createButton(ozk::ButtonParam &param, ui::Window parent, int x, int width);
// A bordered edit box at (x, row), width x 16, empty and disabled; its keys go to the hook first.
void gf_createEdit(ozk::ParamControl &param, ui::Window parent, int x, int width, ui::KeyHook hook);
// A click on a check box: false when the id is not the record's. Otherwise the mark flips, the value
// follows it and is saved.
bool gf_handleBoxClick(ozk::BoolBoxParam &param, int commandId);
