#pragma once

#include <optional>

namespace ozk {

// The service's time that a reply's due ticks are spread from. A reply's records differ in age, so its
// median stamp moves by seconds from one reply to the next; each reply moves the clock only a small share
// of the way to its median, so that the due ticks of an aircraft's reports keep the spacing of its stamps.
// A median far off the clock (a clock set afresh, a restarted engine) sets it at once, as the first reply
// after a reset does.
class ReplayClock {
public:
    // The service's time to spread the reply from, for a reply of this median taken at this engine time
    // (seconds); the clock moves with it.
    double spreadFrom(double replyMedian, double nowSeconds);
    void reset() { last_.reset(); }

private:
    struct Reading {
        double nowSeconds;
        double serviceSeconds;
    };
    std::optional<Reading> last_;
};

} // namespace ozk
