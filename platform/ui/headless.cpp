/*
 * Replaces the screen by a shared record: the window layer's calls are written into it and the
 * test reads them back. HeadlessBackend takes the calls from the layer, while the input functions
 * work the other way and feed commands, keys and closes into it. The record outlives each backend,
 * so results stay readable after the window is gone. Choose this backend with use() or reset()
 * before creating the window, then call pump() on the UI thread so that posted input and paints
 * take place.
 */
#include "platform/ui/headless.h"

#include "platform/ui/backend.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace ui::headless {
namespace {

// One mutex guards every field, as the test and the UI thread may differ. It is not recursive, so
// nothing that can call back into the backend may run while it is held.
struct Record {
    std::mutex mutex;
    std::condition_variable woken;
    // Remembers a wake that comes before the wait, which would otherwise be lost.
    bool wakeUp = false;
    std::vector<DrawOp> lastPaint;
    int paintCount = 0;
    std::optional<int> quit;
    std::string title;
    Rect outer;
    bool visible = false;
    bool minimized = false;
    bool topmost = false;
    std::vector<Rect> controls;
};

Record record;

class RecordingCanvas : public Canvas {
public:
    void fill(const Rect &rect, Color color) override {
        // The values follow the order of DrawOp's fields, so a new field there must be matched in
        // all three calls.
        ops.push_back({DrawOp::Kind::fill, rect, {}, {}, {}, {}, {}, color, false});
    }
    void line(Point from, Point to, Pen pen) override {
        ops.push_back({DrawOp::Kind::line, {}, from, to, pen, {}, {}, pen.color, false});
    }
    void text(int x, int y, std::string_view text, Color color, bool transparent) override {
        ops.push_back({DrawOp::Kind::text, {}, {}, {}, {}, {x, y}, std::string(text), color, transparent});
    }
    std::vector<DrawOp> ops;
};

class HeadlessBackend : public Backend {
public:
    // Needs no display and cannot fail. The controls and paints of an earlier window stay recorded
    // until reset().
    bool openWindow(std::string_view, std::string_view title, int x, int y, int width, int height, Color) override {
        std::lock_guard lock(record.mutex);
        record.title = title;
        record.outer = {x, y, x + width, y + height};
        record.visible = false;
        record.minimized = false;
        record.topmost = false;
        return true;
    }
    void showWindow() override {
        std::lock_guard lock(record.mutex);
        record.visible = true;
    }
    void closeWindow() override {
        std::lock_guard lock(record.mutex);
        record.visible = false;
    }
    Rect windowRect() override {
        std::lock_guard lock(record.mutex);
        if (record.minimized) return {-32000, -32000, -32000 + 160, -32000 + 28};
        return record.outer;
    }
    void setTopmost(bool topmost) override {
        std::lock_guard lock(record.mutex);
        record.topmost = topmost;
    }
    void addControl(const ControlState &control) override {
        std::lock_guard lock(record.mutex);
        record.controls.push_back(control.rect);
    }
    void updateControl(const ControlState &) override {}
    void invalidate(const Rect &) override {
        // Paints at once, so paintNow has nothing left to do. The lock comes only after paintInto,
        // because the window procedure may ask for windowRect, which takes the same mutex.
        RecordingCanvas canvas;
        paintInto(canvas);
        std::lock_guard lock(record.mutex);
        record.lastPaint = std::move(canvas.ops);
        ++record.paintCount;
    }
    void paintNow() override {}
    void waitForEvents() override {
        std::unique_lock lock(record.mutex);
        // Waits on the flag and not the signal alone, so a spurious wake-up does not end the wait.
        record.woken.wait(lock, [] { return record.wakeUp; });
        record.wakeUp = false;
    }
    void wake() override {
        std::lock_guard lock(record.mutex);
        record.wakeUp = true;
        record.woken.notify_all();
    }
};

std::unique_ptr<Backend> makeBackend() {
    return std::make_unique<HeadlessBackend>();
}

// Looks the control up when the input runs, not when it is posted, so earlier queued work can
// still enable, disable or remove it. Unknown ids are dropped.
template <class Input> void asUser(int id, Input input) {
    runOnUiThread([id, input] {
        ControlState control;
        if (controlState(id, control) && control.enabled) input(control);
    });
}

} // namespace

void use() {
    setBackendFactory(makeBackend);
}

void reset() {
    // Comes before the lock because it may call closeWindow, which takes the same mutex.
    resetWindowLayer();
    use();
    std::lock_guard lock(record.mutex);
    record.lastPaint.clear();
    record.controls.clear();
    record.paintCount = 0;
    record.quit.reset();
    record.wakeUp = false;
}

std::vector<DrawOp> lastPaint() {
    std::lock_guard lock(record.mutex);
    return record.lastPaint;
}

std::vector<Rect> controlRects() {
    std::lock_guard lock(record.mutex);
    return record.controls;
}

int paintCount() {
    std::lock_guard lock(record.mutex);
    return record.paintCount;
}

void pump() {
    Message message;
    while (peekMessage(message)) {
        // Does not stop the loop: a paint may still be pending, since peekMessage hands out the
        // quit first.
        if (message.message == WM_QUIT) {
            std::lock_guard lock(record.mutex);
            record.quit = static_cast<int>(message.wParam);
        } else {
            dispatchMessage(message);
        }
    }
}

std::optional<int> takeQuit() {
    std::lock_guard lock(record.mutex);
    // Hands the exit code out once; a second call gives nothing.
    return std::exchange(record.quit, std::nullopt);
}

void click(int id) {
    asUser(id, [](const ControlState &control) { deliverCommand(control.id); });
}

void type(int id, std::string_view text) {
    // Owns a copy of the text, as the caller's view may be gone when posted input runs.
    asUser(id, [text = std::string(text)](const ControlState &control) {
        if (control.kind != ControlKind::edit) return;
        for (char c : text) {
            if (deliverKey(control.id, static_cast<unsigned char>(c))) continue;
            // Read afresh for each character because the hook may have changed the text. With "12"
            // in the box and a hook that takes letters, typing "3a" leaves "123".
            ControlState now;
            if (controlState(control.id, now)) noteEditText(control.id, now.text + c);
        }
    });
}

void pressEnter(int id) {
    asUser(id, [](const ControlState &control) {
        if (control.kind == ControlKind::edit) deliverKey(control.id, VK_RETURN);
    });
}

void pressClose() {
    runOnUiThread([] { deliverClose(); });
}

void setMinimized(bool minimized) {
    std::lock_guard lock(record.mutex);
    record.minimized = minimized;
}

void moveWindow(int x, int y) {
    std::lock_guard lock(record.mutex);
    // Keeps the size: {10, 10, 210, 110} moved to 50, 60 becomes {50, 60, 250, 160}.
    record.outer = {x, y, x + (record.outer.right - record.outer.left), y + (record.outer.bottom - record.outer.top)};
}

bool windowVisible() {
    std::lock_guard lock(record.mutex);
    return record.visible;
}

bool windowTopmost() {
    std::lock_guard lock(record.mutex);
    return record.topmost;
}

std::string windowTitle() {
    std::lock_guard lock(record.mutex);
    return record.title;
}

} // namespace ui::headless
