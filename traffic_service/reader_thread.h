// The frame both reader threads run in: thread count, light, the polling loop, the end report and the
// stop of the other reader.
#pragma once

#include "traffic_service/rt_client.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

// Status values of the readers' own: no status in the reply, and the loop ended on a stop request.
inline constexpr std::int32_t statusMissing = 100;
inline constexpr std::int32_t statusStopped = 9999;

// Whether a reader thread is to end: its client's stop flag is set, or the run it was started for has
// ended. A restart's reset clears the flag for the next run's reader while a reader stalled in a
// request may still be running; that one ends without touching the next run's state.
class ReaderStop {
public:
    // run: the number of the run the reader was started for (runGeneration when its starter started it).
    ReaderStop(const ozk::RtApiClient &client, std::uint32_t run);
    bool requested() const { return client_.stopRequested || runEnded(); }
    bool runEnded() const;
    // requested() as a transfer's stop test.
    std::function<bool()> predicate() const {
        return [this] { return requested(); };
    }

private:
    const ozk::RtApiClient &client_;
    std::uint32_t run_;
};

// Runs poll (which returns the reason of its end in status) as the thread "{api} Reader" of client for
// the run numbered run: takes over the count its starter made (gf_startCountedThread), sets the light, logs
// how it ended and, unless it was asked to stop, stops the other reader and reports the stop. A reader
// whose run has ended before it first runs does nothing.
void gf_runReaderThread(std::string_view api, std::atomic<std::int32_t> &light, const ozk::RtApiClient &client,
                        ozk::RtApiClient &other, std::uint32_t run,
                        const std::function<void(std::int32_t &status, const ReaderStop &stop)> &poll);

// Sleeps for a rate, in steps of at most rateWaitStep so that it ends within one of them once stopped (when
// given) turns true; an exception on the way is logged with the line's prefix.
inline constexpr std::chrono::milliseconds rateWaitStep{500};
void gf_waitRate(std::int32_t ms, std::string_view exceptionLine, const std::function<bool()> &stopped);
