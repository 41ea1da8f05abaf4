// A gate that threads wait at until the test opens it, so a test can hold a task where it wants it.
#pragma once

#include <condition_variable>
#include <mutex>

namespace ozk::test {

class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [&] { return open_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

} // namespace ozk::test
