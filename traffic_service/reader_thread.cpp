/*
 * Runs one reader's poll function as a thread body and turns its outcome into the light, the log
 * and, on failure, a stop request to the other reader. A ReaderStop ties the thread to the run it
 * was started for; once runGeneration has moved on, the thread leaves the light and the other
 * reader alone. The wait function is separate and ends early when its stop test turns true.
 */
#include "traffic_service/reader_thread.h"

#include "core/log.h"
#include "platform/clock.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <string>

namespace {

void lf_logConnected(std::string_view name) {
    gf_logIndented(fmt::format("{} connected", name));
}

void lf_logEnd(std::string_view api, std::int32_t status) {
    switch (status) {
    // A requested stop is no error, so it leaves no line in the log.
    case statusStopped:
        return;
    case 401:
        gf_logMarked(fmt::format("re-authentication to RT API is needed, restart {}", appTitle));
        return;
    case 400:
        gf_logMarked(fmt::format("{} RT API: parameter fault", api));
        return;
    case 403:
        gf_logMarked(fmt::format("{} RT API: No data for this license type", api));
        return;
    default:
        gf_logMarked(fmt::format("{} RT API error: {}", api, status));
    }
}

} // namespace

ReaderStop::ReaderStop(const ozk::RtApiClient &client, std::uint32_t run) : client_(client), run_(run) {}

bool ReaderStop::runEnded() const {
    return runGeneration != run_;
}

void gf_runReaderThread(std::string_view api, std::atomic<std::int32_t> &light, const ozk::RtApiClient &client,
                        ozk::RtApiClient &other, std::uint32_t run,
                        const std::function<void(std::int32_t &status, const ReaderStop &stop)> &poll) {
    const ozk::LiveThread live(fmt::format("{} Reader", api), ozk::LiveThread::CountedAtStart{});
    const ReaderStop stop(client, run);
    if (stop.runEnded()) return;
    bool failed = false;
    bool reauthNeeded = false;
    try {
        lf_logConnected(fmt::format("{} Reader", api));
        light = 1;
        gf_invalidateBand(topPanelRect);
        std::int32_t status = 0;
        poll(status, stop);
        // The run may have ended during the poll; the light may then belong to a newer run and
        // must not be changed.
        if (stop.runEnded()) return;
        light = 3;
        gf_invalidateBand(topPanelRect);
        lf_logEnd(api, status);
        failed = status != statusStopped;
        reauthNeeded = status == 401;
    } catch (const std::exception &error) {
        gf_logMarked(fmt::format("{} RT API exception: {}", api, error.what()));
        failed = true;
        reauthNeeded = false;
    } catch (...) {
        gf_logMarked(fmt::format("{} RT API exception: {}", api, "unknown exception"));
        failed = true;
        reauthNeeded = false;
    }
    // Tested again because the run can also end after the check above or while an exception is
    // handled; a late failure would otherwise stop a reader of the next run.
    if (failed && !stop.runEnded()) {
        other.stopRequested = true;
        gf_readerStopped(reauthNeeded);
    }
}

void gf_waitRate(std::int32_t ms, std::string_view exceptionLine, const std::function<bool()> &stopped) {
    try {
        // An empty stopped counts as not stopped, so the full time is waited.
        gf_pollUntil([&stopped] { return stopped && stopped(); }, gf_steadyNow() + std::chrono::milliseconds(ms),
                     rateWaitStep);
    } catch (const std::exception &error) {
        gf_logMarked(fmt::format("{}{}", exceptionLine, error.what()));
    }
}
