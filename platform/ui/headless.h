// The window backend for tests: nothing is shown; every paint is recorded, and a test plays the
// user by clicking, typing and closing.
#pragma once

#include "platform/ui/ui.h"

#include <optional>
#include <string>
#include <vector>

namespace ui::headless {

struct DrawOp {
    enum class Kind { fill, line, text };
    Kind kind = Kind::fill;
    Rect rect;      // fill
    Point from, to; // line
    Pen pen;        // line
    Point at;       // text: top-left corner
    std::string text;
    Color color = 0; // fill and text
    bool transparent = false;
};

// The next window is headless (until reset()).
void use();
// Forgets the window, its controls and everything queued, and goes back to the headless backend.
void reset();

// What the latest paint drew, in order, and how many paints there were.
std::vector<DrawOp> lastPaint();
// Where the controls of the window are, in the order they were made.
std::vector<Rect> controlRects();
int paintCount();

// On the UI thread: dispatches posted messages, runs posted work and paints until nothing is left.
// A WM_QUIT is kept for takeQuit().
void pump();
std::optional<int> takeQuit();

// The user's input, delivered on the UI thread (posted when called elsewhere). A disabled control
// takes no input.
void click(int id);
void type(int id, std::string_view text);
void pressEnter(int id);
void pressClose();
void setMinimized(bool minimized);
void moveWindow(int x, int y);

bool windowVisible();
bool windowTopmost();
std::string windowTitle();

} // namespace ui::headless
