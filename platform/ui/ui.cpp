/*
 * Keeps the state of one window, its controls and a queue, and turns backend input into calls of
 * the window procedure. Other threads put messages or work into the queue and wake the backend;
 * the UI thread takes them out in peekMessage, runs work itself and returns messages for
 * dispatchMessage. Invalid areas are merged and painted when the queue is empty, through the
 * backend and paintInto back to WM_PAINT. One mutex guards the shared state, and it is released
 * before window procedures, hooks or posted work run, because these call back into the layer.
 * Register a class before creating the window.
 */
#include "platform/ui/backend.h"

#include "platform/clock.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace ui {

// Carries no data; only its address serves as the window handle.
struct WindowTag {};

namespace {

// Holds either a message or work, never both. Sharing one queue keeps the two in the order they
// were posted.
struct Item {
    std::optional<Message> message;
    std::function<void()> work;
};

struct Layer {
    std::mutex mutex;
    // The transparent comparison lets createWindow search with a string_view without building a
    // string.
    std::map<std::string, WindowClass, std::less<>> classes;
    BackendFactory factory = makeFltkBackend;
    std::unique_ptr<Backend> backend;
    WindowProc proc = nullptr;
    bool windowOpen = false;
    std::thread::id uiThread;
    std::map<int, ControlState> controls;
    std::deque<Item> queue;
    std::optional<Rect> invalid;
    // Kept apart from the queue so that a quit is seen only after everything queued.
    std::optional<int> quitCode;
    PaintDevice *device = nullptr; // UI thread only
};

Layer layer;
WindowTag theWindow;

Window openWindow() {
    return layer.windowOpen ? &theWindow : nullptr;
}

bool onUiThread() {
    return std::this_thread::get_id() == layer.uiThread;
}

// The smallest rectangle around both, gaps included: {0, 0, 10, 10} and {20, 5, 30, 15} give {0,
// 0, 30, 15}.
Rect unite(const Rect &a, const Rect &b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Copies the procedure under the lock and calls it after release. Gives 0 when no window is open,
// so late input has no effect.
LResult callProc(unsigned message, WParam wParam, LParam lParam) {
    WindowProc proc;
    {
        std::lock_guard lock(layer.mutex);
        if (!layer.windowOpen) return 0;
        proc = layer.proc;
    }
    return proc(&theWindow, message, wParam, lParam);
}

// Changes the stored state first, then shows the backend a copy outside the lock, since drawing a
// control reads its state back through controlState. An unknown id is ignored.
template <class Change> void changeControl(int id, Change change) {
    runOnUiThread([id, change] {
        ControlState copy;
        Backend *backend;
        {
            std::lock_guard lock(layer.mutex);
            auto it = layer.controls.find(id);
            if (it == layer.controls.end()) return;
            change(it->second);
            copy = it->second;
            backend = layer.backend.get();
        }
        if (backend) backend->updateControl(copy);
    });
}

template <class Read> auto readControl(int id, Read read) -> decltype(read(std::declval<const ControlState &>())) {
    std::lock_guard lock(layer.mutex);
    auto it = layer.controls.find(id);
    // An unknown id gives the empty value of the result type: false, an empty text or no hook.
    if (it == layer.controls.end()) return {};
    return read(it->second);
}

} // namespace

Canvas::~Canvas() = default;
Backend::~Backend() = default;

void setBackendFactory(BackendFactory factory) {
    std::lock_guard lock(layer.mutex);
    layer.factory = factory;
}

void resetWindowLayer() {
    std::unique_ptr<Backend> backend;
    {
        std::lock_guard lock(layer.mutex);
        backend = std::move(layer.backend);
        layer.windowOpen = false;
        layer.proc = nullptr;
        layer.controls.clear();
        layer.queue.clear();
        layer.invalid.reset();
        layer.quitCode.reset();
        layer.uiThread = {};
    }
    // Closed after the lock is released. The procedure is already cleared, so nothing that happens
    // during the close reaches the program.
    if (backend) backend->closeWindow();
}

bool registerClass(const WindowClass &windowClass) {
    if (windowClass.name.empty() || !windowClass.proc) return false;
    std::lock_guard lock(layer.mutex);
    // Registering a name again replaces the earlier class.
    layer.classes[windowClass.name] = windowClass;
    return true;
}

Window createWindow(std::string_view className, std::string_view title, int x, int y, int width, int height) {
    WindowClass windowClass;
    Backend *backend;
    {
        std::lock_guard lock(layer.mutex);
        auto it = layer.classes.find(className);
        // The backend is tested too because it is set before windowOpen, which refuses a second
        // call while the first is still opening.
        if (it == layer.classes.end() || layer.windowOpen || layer.backend) return nullptr;
        windowClass = it->second;
        layer.backend = layer.factory();
        layer.uiThread = std::this_thread::get_id();
        backend = layer.backend.get();
    }
    if (!backend->openWindow(className, title, x, y, width, height, windowClass.background.color)) {
        std::lock_guard lock(layer.mutex);
        // Dropping the failed backend lets a later call try again.
        layer.backend.reset();
        return nullptr;
    }
    {
        std::lock_guard lock(layer.mutex);
        // Must be set before WM_CREATE: callProc would skip the procedure and createControl would
        // refuse controls.
        layer.windowOpen = true;
        layer.proc = windowClass.proc;
        layer.invalid = Rect{0, 0, width, height};
    }
    // As in Win32, -1 from WM_CREATE gives the window up; the procedure still gets WM_DESTROY.
    if (callProc(WM_CREATE, 0, 0) == -1) {
        destroyWindow(&theWindow);
        return nullptr;
    }
    return &theWindow;
}

bool showWindow(Window window) {
    if (!window || window != openWindow()) return false;
    layer.backend->showWindow();
    return true;
}

bool updateWindow(Window window) {
    std::optional<Rect> invalid;
    {
        std::lock_guard lock(layer.mutex);
        if (!window || !layer.windowOpen) return false;
        // Taken out before painting, so an area marked during the paint is kept for the next one.
        invalid.swap(layer.invalid);
    }
    if (invalid) {
        layer.backend->invalidate(*invalid);
        layer.backend->paintNow();
    }
    return true;
}

void destroyWindow(Window window) {
    if (!window || window != openWindow()) return;
    // Sent while the window still counts as open, so the procedure can read its controls one last
    // time. Messages left in the queue are later ignored by dispatchMessage.
    callProc(WM_DESTROY, 0, 0);
    std::unique_ptr<Backend> backend;
    {
        std::lock_guard lock(layer.mutex);
        layer.windowOpen = false;
        layer.controls.clear();
        layer.invalid.reset();
        backend = std::move(layer.backend);
    }
    backend->closeWindow();
}

Rect windowRect(Window window) {
    if (!window || window != openWindow()) return {};
    return layer.backend->windowRect();
}

void setTopmost(Window window, bool topmost) {
    if (!window) return;
    runOnUiThread([window, topmost] {
        // Checked when the work runs, since the window may have gone after the call was posted.
        if (window == openWindow()) layer.backend->setTopmost(topmost);
    });
}

bool postMessage(Window window, unsigned message, WParam wParam, LParam lParam) {
    std::lock_guard lock(layer.mutex);
    if (!window || !layer.windowOpen) return false;
    layer.queue.push_back({Message{window, message, wParam, lParam}, {}});
    // Woken under the lock, which keeps destroyWindow from taking the backend away in between.
    layer.backend->wake();
    return true;
}

void postQuitMessage(int exitCode) {
    std::lock_guard lock(layer.mutex);
    // A second call before the quit is fetched replaces the exit code.
    layer.quitCode = exitCode;
    if (layer.backend) layer.backend->wake();
}

// Serves queue first, then quit, then paint. Painting last lets many invalidateRect calls end in
// one paint; the loop then looks again, as work and paints can queue more.
bool peekMessage(Message &message) {
    for (;;) {
        std::unique_lock lock(layer.mutex);
        if (!layer.queue.empty()) {
            Item item = std::move(layer.queue.front());
            layer.queue.pop_front();
            lock.unlock();
            if (item.message) {
                message = *item.message;
                return true;
            }
            item.work();
            continue;
        }
        if (layer.quitCode) {
            message = Message{nullptr, WM_QUIT, static_cast<WParam>(*layer.quitCode), 0};
            layer.quitCode.reset();
            return true;
        }
        if (!layer.invalid || !layer.windowOpen) return false;
        const Rect rect = *layer.invalid;
        // Cleared before the backend is called, so areas marked while painting start a new round.
        layer.invalid.reset();
        Backend *backend = layer.backend.get();
        lock.unlock();
        backend->invalidate(rect);
    }
}

bool getMessage(Message &message) {
    // Looks again after each wait, so a wake without a message does no harm. With no backend
    // nothing can wake the thread, and it polls every 10 ms.
    while (!peekMessage(message)) {
        Backend *backend;
        {
            std::lock_guard lock(layer.mutex);
            backend = layer.backend.get();
        }
        if (backend)
            backend->waitForEvents();
        else
            gf_sleepFor(std::chrono::milliseconds(10));
    }
    return message.message != WM_QUIT;
}

LResult dispatchMessage(const Message &message) {
    if (!message.window || message.window != openWindow()) return 0;
    return callProc(message.message, message.wParam, message.lParam);
}

LResult defWindowProc(Window window, unsigned message, WParam, LParam) {
    if (message == WM_CLOSE) destroyWindow(window);
    return 0;
}

void runOnUiThread(std::function<void()> work) {
    {
        std::lock_guard lock(layer.mutex);
        // With no window open there is no UI thread to post to, so the work runs on the caller's
        // thread.
        if (layer.windowOpen && std::this_thread::get_id() != layer.uiThread) {
            layer.queue.push_back({std::nullopt, std::move(work)});
            layer.backend->wake();
            return;
        }
    }
    work();
}

void invalidateRect(Window window, const Rect *rect, bool) {
    std::lock_guard lock(layer.mutex);
    if (!window || !layer.windowOpen) return;
    // Stands for the whole window without asking its size; the area reaches 32768 pixels each way.
    const Rect whole{0, 0, 1 << 15, 1 << 15};
    const Rect &part = rect ? *rect : whole;
    layer.invalid = layer.invalid ? unite(*layer.invalid, part) : part;
    // The UI thread needs no wake, as getMessage checks for invalid areas before it waits.
    if (!onUiThread()) layer.backend->wake();
}

PaintDevice::PaintDevice(Canvas &canvas) : canvas_(canvas) {}
PaintDevice::~PaintDevice() = default;

void PaintDevice::fillRect(const Rect &rect, Brush brush) {
    canvas_.fill(rect, brush.color);
}
void PaintDevice::selectPen(Pen pen) {
    pen_ = pen;
}
void PaintDevice::polyline(std::span<const Point> points) {
    // Starting at 1 makes an empty or single-point list draw nothing; n points give n - 1 lines.
    for (std::size_t i = 1; i < points.size(); ++i)
        canvas_.line(points[i - 1], points[i], pen_);
}
void PaintDevice::setTextColor(Color color) {
    textColor_ = color;
}
void PaintDevice::setTransparent(bool transparent) {
    transparent_ = transparent;
}
void PaintDevice::textOut(int x, int y, std::string_view text) {
    canvas_.text(x, y, text, textColor_, transparent_);
}

PaintDevice *beginPaint(Window window) {
    return window && window == openWindow() ? layer.device : nullptr;
}
void endPaint(Window) {}

void paintInto(Canvas &canvas) {
    // Lives only for this paint, so pen, text colour and background mode start from their defaults
    // each time, and a pointer from beginPaint must not be kept.
    PaintDevice device(canvas);
    layer.device = &device;
    callProc(WM_PAINT, 0, 0);
    layer.device = nullptr;
}

void deliverCommand(int id) {
    // Only the low 16 bits survive: id 70000 would arrive as 4464, so ids should stay below 65536.
    callProc(WM_COMMAND, static_cast<WParam>(id & 0xFFFF), 0);
}
void deliverClose() {
    callProc(WM_CLOSE, 0, 0);
}

bool deliverKey(int id, int key) {
    // Runs a copy of the hook, so a hook may replace itself through setKeyHook while it is
    // running.
    KeyHook hook = readControl(id, [](const ControlState &c) { return c.keyHook; });
    return hook && hook(id, key);
}

// Does not call the backend: the text comes from there, and sending it back would be pointless.
void noteEditText(int id, std::string_view text) {
    std::lock_guard lock(layer.mutex);
    if (auto it = layer.controls.find(id); it != layer.controls.end()) it->second.text = text;
}

bool controlState(int id, ControlState &out) {
    std::lock_guard lock(layer.mutex);
    auto it = layer.controls.find(id);
    if (it == layer.controls.end()) return false;
    out = it->second;
    return true;
}

bool createControl(Window parent, ControlKind kind, int id, const Rect &rect, std::string_view caption) {
    ControlState control{kind, id, rect, std::string(caption), false, true, {}};
    Backend *backend;
    {
        std::lock_guard lock(layer.mutex);
        if (!parent || !layer.windowOpen || layer.controls.contains(id)) return false;
        // Stored before the backend adds it, so that drawing the new control already finds its
        // state.
        layer.controls[id] = control;
        backend = layer.backend.get();
    }
    backend->addControl(control);
    return true;
}

bool controlExists(int id) {
    std::lock_guard lock(layer.mutex);
    return layer.controls.contains(id);
}

Window controlWindow(int id) {
    std::lock_guard lock(layer.mutex);
    return layer.windowOpen && layer.controls.contains(id) ? &theWindow : nullptr;
}

void setControlText(int id, std::string_view text) {
    // Copies the text because the change may run later. Until then controlText on the calling
    // thread still gives the old text.
    changeControl(id, [text = std::string(text)](ControlState &c) { c.text = text; });
}

std::string controlText(int id) {
    return readControl(id, [](const ControlState &c) { return c.text; });
}

void setCheck(int id, bool checked) {
    changeControl(id, [checked](ControlState &c) { c.checked = checked; });
}

bool isChecked(int id) {
    return readControl(id, [](const ControlState &c) { return c.checked; });
}

void enableControl(int id, bool enabled) {
    changeControl(id, [enabled](ControlState &c) { c.enabled = enabled; });
}

bool isControlEnabled(int id) {
    return readControl(id, [](const ControlState &c) { return c.enabled; });
}

KeyHook setKeyHook(int id, KeyHook hook) {
    std::lock_guard lock(layer.mutex);
    auto it = layer.controls.find(id);
    if (it == layer.controls.end()) return {};
    // The swap leaves the previous hook in the parameter, which is returned for chaining. It takes
    // effect at the next key and needs no backend call.
    std::swap(it->second.keyHook, hook);
    return hook;
}

} // namespace ui
