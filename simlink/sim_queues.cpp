/*
 * Keeps the shared queues between the threads that produce work for the simulator and the
 * connection thread that sends it. Producers append under simRequestMutex, while position sets go
 * without a lock into the write buffer and change hands by a pointer swap. Failed requests are
 * counted here, and the third stops further requests and asks for a restart. Around a run,
 * gf_resetSimQueues clears what the last one left and gf_reserveSimQueues makes room and allows
 * requests again.
 */
#include "simlink/sim_queues.h"

#include "run_state/exit_request.h"
#include "run_state/status_line.h"
#include "simlink/sim_calls.h"
#include "simlink/sim_client.h"
#include "simlink/sim_ids.h"

#include <fmt/format.h>

std::mutex simRequestMutex;
HANDLE simConnectHandle = nullptr;
HANDLE simLeftOpenHandle = nullptr;
std::vector<SimEventRequest> simEventQueue;
std::vector<AiCreateRequest> aiCreateQueue;
std::vector<std::uint32_t> aiRemoveQueue;
std::array<std::vector<AiPositionSet>, 2> aiPositionBuffers;
// The two pointers must name different buffers, or the engine would write into the one being sent.
std::vector<AiPositionSet> *aiPositionWrite = &aiPositionBuffers[0];
std::vector<AiPositionSet> *aiPositionRead = &aiPositionBuffers[1];
std::vector<PendingCreation> pendingCreations;
std::vector<std::uint32_t> newObjectIds;
std::atomic<std::uint32_t> userObjectId{2};
int simRequestErrors = 0;
std::atomic<bool> simRequestsStopped{false};

namespace {

constexpr std::size_t reservedEntries = 256;
constexpr float framesPerSecondToWait = 50;

// Appends the whole batch under one lock, so the connection thread finds all seven light events of
// a call or none.
void lf_queueEvents(std::initializer_list<SimEventRequest> requests) {
    std::lock_guard lock(simRequestMutex);
    simEventQueue.insert(simEventQueue.end(), requests);
}

// The caller holds simRequestMutex. Position sets still in the old read buffer are dropped here;
// clear keeps the capacity, so the reserved room survives each swap.
void lf_swapLocked() {
    std::swap(aiPositionWrite, aiPositionRead);
    aiPositionWrite->clear();
}

} // namespace

void gf_queueAiCreation(const AiCreateRequest &request) {
    std::lock_guard lock(simRequestMutex);
    aiCreateQueue.push_back(request);
}

void gf_queueEngineStart(std::uint32_t objectId) {
    lf_queueEvents({{objectId, EventEngineAutoStart, 0}});
}

void gf_queueEngineShutdown(std::uint32_t objectId) {
    lf_queueEvents({{objectId, EventEngineAutoShutdown, 0}});
}

void gf_queueLights(std::uint32_t objectId, const AcLights &lights) {
    lf_queueEvents({
        {objectId, EventNavLightsSet, lights.nav},
        {objectId, EventBeaconLightsSet, lights.beacon},
        {objectId, EventLandingLightsSet, lights.landing},
        {objectId, EventTaxiLightsSet, lights.taxi},
        {objectId, EventStrobesSet, lights.strobe},
        {objectId, EventLogoLightsSet, lights.logo},
        {objectId, EventCabinLightsSet, lights.cabin},
    });
}

void gf_queueNavLights(std::uint32_t objectId, std::int32_t value) {
    lf_queueEvents({{objectId, EventNavLightsSet, value}});
}

void gf_queueCabinLights(std::uint32_t objectId, std::int32_t value) {
    lf_queueEvents({{objectId, EventCabinLightsSet, value}});
}

void lf_releaseAndFreezeAi(std::uint32_t objectId) {
    std::lock_guard lock(simRequestMutex);
    // The release goes out at once, the freezes wait in the queue. Without a connection the
    // release is skipped, but the freezes are still queued.
    if (simConnectHandle) gf_simReleaseControl(simConnectHandle, objectId);
    simEventQueue.insert(simEventQueue.end(), {{objectId, EventFreezeLatLonSet, 1},
                                               {objectId, EventFreezeAltitudeSet, 1},
                                               {objectId, EventFreezeAttitudeSet, 1}});
}

void gf_simConnectRequestError() {
    ++simRequestErrors;
    if (simRequestErrors < 3) return;
    gf_showMessage(fmt::format("SimConnect request error {}, see Log.txt", simRequestErrors), true);
    // Stays set through gf_resetSimQueues, which zeroes only the count; gf_reserveSimQueues clears
    // it.
    simRequestsStopped = true;
    gf_requestExit(ExitReason::RESTART, 10);
}

void gf_swapAiPositionBuffers() {
    std::unique_lock lock(simRequestMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        // With the mutex busy, 30 or exactly 50 frames per second drop this tick's sets and leave
        // both pointers as they are; at 60 the engine waits for the lock.
        if (simFrameRate.load() <= framesPerSecondToWait) {
            aiPositionWrite->clear();
            return;
        }
        lock.lock();
    }
    lf_swapLocked();
}

void gf_reserveSimQueues() {
    std::lock_guard lock(simRequestMutex);
    for (auto &buffer : aiPositionBuffers)
        buffer.reserve(reservedEntries);
    aiCreateQueue.reserve(reservedEntries);
    aiRemoveQueue.reserve(reservedEntries);
    pendingCreations.reserve(reservedEntries);
    newObjectIds.reserve(reservedEntries);
    simRequestsStopped = false;
}

// Empties pendingCreations and newObjectIds as well, which the connection thread uses without a
// lock, so that thread must have ended before this call.
void gf_resetSimQueues() {
    std::lock_guard lock(simRequestMutex);
    pendingCreations.clear();
    newObjectIds.clear();
    simConnectHandle = nullptr;
    // Only the handle set aside in simLeftOpenHandle is closed; simConnectHandle is merely
    // forgotten.
    if (simLeftOpenHandle) gf_simClose(simLeftOpenHandle);
    simLeftOpenHandle = nullptr;
    userObjectId = 2;
    simRequestErrors = 0;
    for (auto &buffer : aiPositionBuffers)
        buffer.clear();
    aiPositionWrite = &aiPositionBuffers[0];
    aiPositionRead = &aiPositionBuffers[1];
    aiCreateQueue.clear();
    aiRemoveQueue.clear();
    simEventQueue.clear();
}
