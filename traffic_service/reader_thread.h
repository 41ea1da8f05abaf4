// The frame both reader threads run in: thread count, light, the polling loop, the end report and the
// stop of the other reader.
#pragma once

#include "traffic_service/rt_client.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

// Status values of the readers' own: no status in the reply, and the loop ended on a stop request.
inline constexpr std::int32_t statusMissing = 100;
inline constexpr std::int32_t statusStopped = 9999;

// Runs poll (which returns the reason of its end in status) as the thread "{api} Reader": counts the
// thread, sets the light, logs how it ended and, unless it was asked to stop, stops the other reader
// and reports the stop.
void gf_runReaderThread(std::string_view api, std::atomic<std::int32_t> &light, ozk::RtApiClient &other,
                        const std::function<void(std::int32_t &status)> &poll);

// Sleeps for a rate; an exception on the way is logged with the line's prefix.
void gf_waitRate(std::int32_t ms, std::string_view exceptionLine);
