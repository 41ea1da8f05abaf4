// The program's window layer, written from what the program expects of Win32: one main window with a
// window procedure and posted messages, a painting device, and child controls addressed by id.
//
// The thread that creates the window is the UI thread. Everything here may be called from any thread:
// a call that changes the window or a control from another thread is posted to the UI thread and
// carried out there in order, so the caller never waits for the UI.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace ui {

// Colours as Win32 keeps them: 0x00BBGGRR.
using Color = std::uint32_t;
constexpr Color rgb(int r, int g, int b) {
    return static_cast<Color>(r & 0xFF) | static_cast<Color>(g & 0xFF) << 8 | static_cast<Color>(b & 0xFF) << 16;
}
constexpr int redOf(Color c) {
    return static_cast<int>(c & 0xFF);
}
constexpr int greenOf(Color c) {
    return static_cast<int>(c >> 8 & 0xFF);
}
constexpr int blueOf(Color c) {
    return static_cast<int>(c >> 16 & 0xFF);
}

struct Point {
    int x = 0;
    int y = 0;
    friend auto operator<=>(const Point &, const Point &) = default;
};

// Left, top, right, bottom; right and bottom are excluded.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    friend auto operator<=>(const Rect &, const Rect &) = default;
};

struct Brush {
    Color color = 0;
};

struct Pen {
    Color color = 0;
    int width = 1;
};

using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

inline constexpr unsigned WM_CREATE = 0x0001;
inline constexpr unsigned WM_DESTROY = 0x0002;
inline constexpr unsigned WM_PAINT = 0x000F;
inline constexpr unsigned WM_CLOSE = 0x0010;
inline constexpr unsigned WM_QUIT = 0x0012;
inline constexpr unsigned WM_COMMAND = 0x0111;
inline constexpr unsigned WM_APP = 0x8000;

// The key code an edit box's key hook sees for Enter.
inline constexpr int VK_RETURN = 0x0D;

struct WindowTag;
// The main window; null means none.
using Window = WindowTag *;
using WindowProc = LResult (*)(Window window, unsigned message, WParam wParam, LParam lParam);

struct Message {
    Window window = nullptr;
    unsigned message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
};

struct WindowClass {
    std::string name;
    WindowProc proc = nullptr;
    Brush background;
};

// The frame of a Windows window with caption and system menu and no sizing border, at 96 dpi: this many
// pixels left, right and below the client area, and frame and caption this many above it. A window's
// client area is its outer size less these.
inline constexpr int windowFrameWidth = 8;
inline constexpr int windowCaptionHeight = 32;

// False when the class has no name or no procedure.
bool registerClass(const WindowClass &windowClass);
// Creates the main window (outer size width x height at x, y) of a registered class and sends it
// WM_CREATE before returning; null when the class is unknown, a window exists or no display is there.
Window createWindow(std::string_view className, std::string_view title, int x, int y, int width, int height);
bool showWindow(Window window);
// Paints the invalid part of the window now; false when there is no window.
bool updateWindow(Window window);
// Sends WM_DESTROY and removes the window and its controls.
void destroyWindow(Window window);
// The outer rectangle in screen coordinates; a minimised window reports left and top -32000.
Rect windowRect(Window window);
// Keeps the window above all windows that are not topmost (true) or puts it back among them (false),
// without moving or sizing it, at once. Any thread; a null window is ignored.
void setTopmost(Window window, bool topmost);

bool postMessage(Window window, unsigned message, WParam wParam = 0, LParam lParam = 0);
void postQuitMessage(int exitCode);
// Waits for the next message of the UI thread, running posted work and paints meanwhile; false for
// WM_QUIT, whose wParam is the exit code.
bool getMessage(Message &message);
// Runs posted work and paints without waiting; true with the next message (WM_QUIT included) when
// there is one, false once nothing is left to do.
bool peekMessage(Message &message);
LResult dispatchMessage(const Message &message);
// WM_CLOSE destroys the window; everything else is ignored.
LResult defWindowProc(Window window, unsigned message, WParam wParam, LParam lParam);
// Runs work on the UI thread: at once when called there, else posted in order with the messages.
void runOnUiThread(std::function<void()> work);

// Marks a rectangle (null: the whole window) for repainting; any thread, a null window is ignored.
void invalidateRect(Window window, const Rect *rect, bool erase);

// The painting device of one WM_PAINT: a current pen, text colour and background mode, as in GDI.
class Canvas;
class PaintDevice {
public:
    explicit PaintDevice(Canvas &canvas);
    virtual ~PaintDevice();

    void fillRect(const Rect &rect, Brush brush);
    void selectPen(Pen pen);
    // Lines through the points with the current pen.
    void polyline(std::span<const Point> points);
    void setTextColor(Color color);
    void setTransparent(bool transparent);
    // Text (UTF-8) with its top-left corner at x, y.
    void textOut(int x, int y, std::string_view text);

private:
    Canvas &canvas_;
    Pen pen_;
    Color textColor_ = 0;
    bool transparent_ = false;
};

// Between these two, in the handling of WM_PAINT only; null outside a paint.
PaintDevice *beginPaint(Window window);
void endPaint(Window window);

enum class ControlKind { checkBox, pushButton, edit };

// A child control of the main window; its clicks come as WM_COMMAND with the id in the low 16 bits
// of wParam. A check box does not toggle itself. False when there is no window or the id is taken.
// UI thread only.
bool createControl(Window parent, ControlKind kind, int id, const Rect &rect, std::string_view caption);

// Controls by id. An unknown id is ignored (reads give false or an empty text).
bool controlExists(int id);
// The window the control lies in; null for an unknown id.
Window controlWindow(int id);
void setControlText(int id, std::string_view text);
std::string controlText(int id);
void setCheck(int id, bool checked);
bool isChecked(int id);
void enableControl(int id, bool enabled);
bool isControlEnabled(int id);

// Sees every key pressed in an edit box (VK_RETURN for Enter, else the character) before the box
// does, on the UI thread; returns true when it handled the key. Setting a hook returns the previous
// one, which the new hook may hand the keys it does not handle.
using KeyHook = std::function<bool(int id, int key)>;
KeyHook setKeyHook(int id, KeyHook hook);

} // namespace ui
