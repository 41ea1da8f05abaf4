// The program's window layer: one main window, its controls by id, painting and posted messages.
#pragma once

#include <string_view>

namespace ui {

// Controls by id. An unknown id is ignored; a call from a thread other than the UI thread is
// posted to the UI thread and carried out there in order, so the caller never waits.
bool controlExists(int id);
void setControlText(int id, std::string_view text);
void setCheck(int id, bool checked);
void enableControl(int id, bool enabled);

} // namespace ui
