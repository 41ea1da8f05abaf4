// The main window's size and the rectangles of its bands (header, top panel, setting controls, bottom
// panel, status line) and of the two indicator boxes in the top panel, in pixels of its client area.
// They lie below the window's state (run_state/gui_state.h) because the setting controls repaint
// their own band.
#pragma once

#include "platform/ui/ui.h"

inline constexpr int mainWindowWidth = 880;
inline constexpr int mainWindowHeight = 488;

inline constexpr ui::Rect headerRect{0, 0, 880, 28};
inline constexpr ui::Rect topPanelRect{0, 28, 880, 112};
// The light-blue area of the setting controls.
inline constexpr ui::Rect controlAreaRect{0, 112, 880, 364};
inline constexpr ui::Rect bottomPanelRect{0, 364, 880, 420};
inline constexpr ui::Rect statusLineRect{0, 420, 880, 448};
inline constexpr ui::Rect simBoxRect{397, 30, 425, 112};
inline constexpr ui::Rect rtBoxRect{425, 30, 453, 112};
