// The records that travel between the traffic engine and the simulator connection thread, the
// outbound queues through which other threads hand work to that thread, and simRequestMutex.
// Every queue is filled between frames and sent, then emptied, by the connection thread at the next
// simulator frame it can lock.
#pragma once

#include "platform/simconnect/simconnect.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// One queued client event for one object.
struct SimEventRequest {
    std::uint32_t objectId;
    std::int32_t eventId; // 207-223
    std::int32_t data;
};

// The seven light switches handed to gf_queueLights.
struct AcLights {
    std::int32_t nav;
    std::int32_t beacon;
    std::int32_t landing;
    std::int32_t taxi;
    std::int32_t strobe;
    std::int32_t logo;
    std::int32_t cabin;
};

// One position set for an AI object: the eight doubles are the 64-byte record of DefineAiPosition.
struct AiPositionSet {
    double latitude;      // degrees
    double longitude;     // degrees
    double pitch;         // radians
    double bank;          // radians
    double heading;       // radians, true
    double altitude;      // feet
    double verticalSpeed; // feet per second
    double trueAirspeed;  // knots
    std::uint32_t objectId;
};
inline constexpr DWORD aiPositionRecordSize = 8 * sizeof(double);

// One creation of an AI aircraft, built by the engine.
struct AiCreateRequest {
    SIMCONNECT_DATA_INITPOSITION initPos;
    std::string callsign;         // becomes the object's ATC ID, the key to recognise the new object
    std::string_view liveryTitle; // points into the livery list, which outlives every request
    std::int32_t hexId;           // the engine's key: at most 10000 for a static aircraft
};

// A creation sent and not yet recognised.
struct PendingCreation {
    std::int32_t sendId; // the packet id of the create call
    std::int32_t hexId;
    std::string callsign;
};

// Guards the queues below, the swap of the position buffers, every SimConnect call made outside the
// connection thread, simRequestErrors, simRequestsStopped and simConnectHandle.
extern std::mutex simRequestMutex;
extern HANDLE simConnectHandle; // nullptr while no connection is open
// The connection a connection thread ended by a stop request or a user error left open, withdrawn
// from simConnectHandle so that nothing more is sent on it; the restart reset closes it.
extern HANDLE simLeftOpenHandle;
extern std::vector<SimEventRequest> simEventQueue;
extern std::vector<AiCreateRequest> aiCreateQueue;
extern std::vector<std::uint32_t> aiRemoveQueue;
// The position double buffer: the engine fills the buffer behind aiPositionWrite during its tick
// without a lock; the connection thread sends the one behind aiPositionRead at a frame.
extern std::array<std::vector<AiPositionSet>, 2> aiPositionBuffers;
extern std::vector<AiPositionSet> *aiPositionWrite;
extern std::vector<AiPositionSet> *aiPositionRead;
// Touched only on the connection thread. Removal swaps the last entry into the gap.
extern std::vector<PendingCreation> pendingCreations;
extern std::vector<std::uint32_t> newObjectIds;
// The user aircraft's object id; an id not above it is never one of the program's AI objects.
// Written on the connection thread and by the restart reset; any thread may read it.
extern std::atomic<std::uint32_t> userObjectId;
extern int simRequestErrors;                 // failed requests since the run began
extern std::atomic<bool> simRequestsStopped; // set by the third failed request

// Queue operations: each takes simRequestMutex for the append only and sends nothing.
void gf_queueAiCreation(const AiCreateRequest &request);
void gf_queueEngineStart(std::uint32_t objectId);
void gf_queueEngineShutdown(std::uint32_t objectId);
// Seven requests: nav, beacon, landing, taxi, strobe, logo, cabin.
void gf_queueLights(std::uint32_t objectId, const AcLights &lights);
void gf_queueNavLights(std::uint32_t objectId, std::int32_t value);
void gf_queueCabinLights(std::uint32_t objectId, std::int32_t value);

// Connection thread only: takes the object out of the simulator's AI control at once and queues
// the freezes of position, altitude and attitude, so that only the program's position sets move it.
void lf_releaseAndFreezeAi(std::uint32_t objectId);

// Counts a failed request; called with simRequestMutex held, after the caller logged its own line.
// From the third failure on: the status-line message, simRequestsStopped and a restart in 10 s.
void gf_simConnectRequestError();

// The engine's hand-over at the end of its tick: swaps the buffer designations and empties the new
// write buffer. When simRequestMutex is busy and the simulator runs at 50 frames per second or
// less, this tick's sets are dropped instead of waiting.
void gf_swapAiPositionBuffers();

// At the start of a run: room for 256 entries in every queue and buffer; requests allowed again.
void gf_reserveSimQueues();
// At a restart: every queue and buffer emptied, the buffer designations, userObjectId, the error
// count and the handle back to their start values; a connection left open is closed.
void gf_resetSimQueues();
