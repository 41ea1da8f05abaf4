// Painting of the main window's bands from the fields of gui; UI thread only.
#pragma once

#include "platform/ui/ui.h"

#include <string_view>

// The whole window: called for WM_PAINT with the device of that paint.
void lf_paintWindow(ui::PaintDevice &dc);
// Text (UTF-8) at its top-left point in a colour, on gui.paintDc; a text that is not valid UTF-8 is
// logged and not drawn.
void lf_textOut(int x, int y, std::string_view text, ui::Color colour);
