#include "platform/ui/ui.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace ui {
namespace {

struct Control {
    std::string text;
    bool checked = false;
    bool enabled = true;
};

std::mutex stateMutex;
std::map<int, Control> controls;
std::thread::id uiThread;
std::deque<std::function<void()>> posted;

void onUiThread(std::function<void()> work) {
    std::unique_lock lock(stateMutex);
    if (std::this_thread::get_id() == uiThread) {
        lock.unlock();
        work();
    } else {
        posted.push_back(std::move(work));
    }
}

template <class F> void withControl(int id, F change) {
    onUiThread([id, change] {
        std::lock_guard lock(stateMutex);
        if (auto it = controls.find(id); it != controls.end()) change(it->second);
    });
}

} // namespace

bool controlExists(int id) {
    std::lock_guard lock(stateMutex);
    return controls.contains(id);
}

void setControlText(int id, std::string_view text) {
    withControl(id, [text = std::string(text)](Control &c) { c.text = text; });
}

void setCheck(int id, bool checked) {
    withControl(id, [checked](Control &c) { c.checked = checked; });
}

void enableControl(int id, bool enabled) {
    withControl(id, [enabled](Control &c) { c.enabled = enabled; });
}

} // namespace ui
