// What a window backend does for the window layer. The layer keeps all state and the message
// queue; a backend shows the window and its controls and delivers the user's input.
#pragma once

#include "platform/ui/ui.h"

#include <memory>
#include <string>

namespace ui {

struct ControlState {
    ControlKind kind = ControlKind::edit;
    int id = 0;
    Rect rect;
    std::string text;
    bool checked = false;
    bool enabled = true;
    KeyHook keyHook;
};

// Where a paint draws: plain primitives in explicit colours.
class Canvas {
public:
    virtual ~Canvas();
    virtual void fill(const Rect &rect, Color color) = 0;
    virtual void line(Point from, Point to, Pen pen) = 0;
    virtual void text(int x, int y, std::string_view text, Color color, bool transparent) = 0;
};

// Every call but wake() comes on the UI thread.
class Backend {
public:
    virtual ~Backend();
    virtual bool openWindow(std::string_view className, std::string_view title, int x, int y, int width, int height,
                            Color background) = 0;
    virtual void showWindow() = 0;
    virtual void closeWindow() = 0;
    virtual Rect windowRect() = 0;
    virtual void setTopmost(bool topmost) = 0;
    virtual void addControl(const ControlState &control) = 0;
    virtual void updateControl(const ControlState &control) = 0;
    // Schedules a paint of the window; paintNow() does it at once.
    virtual void invalidate(const Rect &rect) = 0;
    virtual void paintNow() = 0;
    // Blocks until wake() or input; input may be handled inside.
    virtual void waitForEvents() = 0;
    virtual void wake() = 0;
};

std::unique_ptr<Backend> makeFltkBackend();
// The width in pixels of a text drawn in the real window (opens the display when it is not yet open).
int fltkTextWidth(std::string_view text);

// For backends, on the UI thread: run a WM_PAINT of the window into the canvas, and deliver input.
void paintInto(Canvas &canvas);
void deliverCommand(int id);
void deliverClose();
// Runs the key hook of an edit box; true when it handled the key.
bool deliverKey(int id, int key);
// The user changed an edit box's text.
void noteEditText(int id, std::string_view text);
// Current state of a control, for drawing it.
bool controlState(int id, ControlState &out);

} // namespace ui

namespace ui {

using BackendFactory = std::unique_ptr<Backend> (*)();
// Which backend the next window gets; FLTK unless changed.
void setBackendFactory(BackendFactory factory);
// Drops the window, its controls, the queue and a pending quit without sending any message.
void resetWindowLayer();

} // namespace ui
