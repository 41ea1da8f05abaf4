// The program's AI objects on the connection thread: the outbound queues sent at each simulator
// frame, the new objects recognised by their ATC id, and what the engine learns of them.
#include "core/helpers.h"
#include "core/log.h"
#include "run_state/engine_events.h"
#include "run_state/status_line.h"
#include "simlink/sim_calls.h"
#include "simlink/sim_handlers.h"
#include "simlink/sim_ids.h"
#include "simlink/sim_queues.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace {

using ozk::EngineEventKind;

// Keys above this are live aircraft, the others static ones.
constexpr std::int32_t maxStaticKey = 10000;
// Aircraft higher above the ground report no heights to the engine.
constexpr double maxHeightDataFt = 2500;
// The simulator keeps a tail number as ATC ID in a 12-byte field: 11 bytes and the NUL.
constexpr std::size_t atcIdBytes = 11;

// The record of DefineAircraftInRange.
struct AircraftInRange {
    double altitudeAglFt;
    double groundAltitudeFt;
    std::int64_t onGround;
    char atcId[32];
};
static_assert(sizeof(AircraftInRange) == 56);

struct StaticCg {
    double cgFt;
    double pitch; // radians
};

void lf_post(std::uint32_t objectId, std::int32_t key, EngineEventKind kind, double value1, double value2) {
    gf_postEngineEvent({objectId, key, 0, kind, value1, value2});
}

// The callsign as the simulator gives it back as ATC ID. A longer callsign ending in '*' (the
// engine's mark of its static aircraft) keeps the mark as its last byte.
std::string lf_atcIdForm(const std::string &callsign) {
    if (callsign.size() <= atcIdBytes) return callsign;
    std::string kept = callsign.substr(0, atcIdBytes);
    if (callsign.back() == '*') kept.back() = '*';
    return kept;
}

template <class T> void lf_swapRemove(std::vector<T> &list, typename std::vector<T>::iterator at) {
    *at = std::move(list.back());
    list.pop_back();
}

// A client event goes only to one of the program's AI objects, never to the user aircraft.
void lf_transmitEvent(HANDLE handle, const SimEventRequest &request) {
    if (request.objectId <= userObjectId) {
        gf_logText(fmt::format("{}!Simconnect call to transmit event {} to AI ac with objectId {}", gf_utcClockText(),
                               request.eventId, request.objectId));
        return;
    }
    const auto event = static_cast<SimEventId>(request.eventId);
    if (event == EventFlapsSet) gf_simReleaseControl(handle, request.objectId);
    if (gf_simTransmitEvent(handle, request.objectId, event, request.data) != S_OK) {
        gf_showMessage(fmt::format("SimConnect TransmitClientEvent: {} fails", request.eventId), true);
        return;
    }
    if (event == EventFlapsSet) gf_simReleaseControl(handle, request.objectId);
}

void lf_createAiAircraft(HANDLE handle, AiCreateRequest &request) {
    request.callsign = lf_atcIdForm(request.callsign);
    if (gf_simCreateAi(handle, request) != S_OK) {
        gf_logText(fmt::format("! Simcon call to create ac in sim failed, hexid:{}, liv: \"{}\", callsign: {}",
                               request.hexId, request.liveryTitle, request.callsign));
        gf_simConnectRequestError();
        return;
    }
    DWORD sendId = 0;
    if (gf_simLastSendId(handle, sendId) != S_OK) gf_logMarked("GetLastSentPacketID");
    pendingCreations.push_back({static_cast<std::int32_t>(sendId), request.hexId, request.callsign});
}

void lf_removeAiAircraft(HANDLE handle, std::uint32_t objectId) {
    if (objectId <= userObjectId) {
        gf_logText(fmt::format("{}!Simconnect call to remove AI ac with objectId {}", gf_utcClockText(), objectId));
        return;
    }
    if (gf_simRemoveAi(handle, objectId) != S_OK) {
        gf_logText(
            fmt::format("{}!Simconnect call to remove AI ac from sim failed, id {}?", gf_utcClockText(), objectId));
        gf_simConnectRequestError();
    }
}

// The key of the first pending creation of exactly this callsign, which is then no longer pending;
// 0 when there is none.
std::int32_t lf_takePendingCreation(std::string_view callsign) {
    const auto found = std::find_if(pendingCreations.begin(), pendingCreations.end(),
                                    [&](const PendingCreation &pending) { return pending.callsign == callsign; });
    if (found == pendingCreations.end()) return 0;
    const std::int32_t hexId = found->hexId;
    lf_swapRemove(pendingCreations, found);
    return hexId;
}

std::string lf_unknownNewObjectText(std::uint32_t objectId, std::string_view atcId) {
    return fmt::format("just created, but not by {}, oid: {}, callsign \"{}\" unknown", "VLMR_P3D", objectId, atcId);
}

} // namespace

void lf_onSimFrame() {
    std::unique_lock lock(simRequestMutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    if (!simRequestsStopped && simConnectHandle) {
        const HANDLE handle = simConnectHandle;
        const std::uint32_t userId = userObjectId;
        for (const AiPositionSet &set : *aiPositionRead)
            if (set.objectId > userId) gf_simSetAiPosition(handle, set);
        for (const SimEventRequest &request : simEventQueue)
            lf_transmitEvent(handle, request);
        for (AiCreateRequest &request : aiCreateQueue)
            lf_createAiAircraft(handle, request);
        for (const std::uint32_t objectId : aiRemoveQueue)
            lf_removeAiAircraft(handle, objectId);
    }
    aiPositionRead->clear();
    simEventQueue.clear();
    aiCreateQueue.clear();
    aiRemoveQueue.clear();
}

void lf_onObjectAddRemove(const SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE &message) {
    if (message.eObjType != SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT) return;
    const std::uint32_t objectId = message.dwData;
    if (message.uEventID == EventObjectAdded && objectId > userObjectId) newObjectIds.push_back(objectId);
    if (message.uEventID == EventObjectRemoved) lf_post(objectId, 0, EngineEventKind::ObjectRemoved, 0, 0);
}

void lf_onSimObjectDataByType(const SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE &message) {
    if (message.dwRequestID != RequestAircraftInRange) return;
    const auto record = gf_simRecord<AircraftInRange>(message, DefineAircraftInRange);
    const std::uint32_t objectId = message.dwObjectID;
    if (!record || objectId <= userObjectId) return;
    const std::string_view atcId(record->atcId, strnlen(record->atcId, sizeof record->atcId));
    const auto added = std::find(newObjectIds.begin(), newObjectIds.end(), objectId);
    if (added != newObjectIds.end()) {
        lf_swapRemove(newObjectIds, added);
        const std::int32_t hexId = lf_takePendingCreation(atcId);
        if (hexId == 0) {
            gf_logMarked(lf_unknownNewObjectText(objectId, atcId));
            return;
        }
        lf_releaseAndFreezeAi(objectId);
        if (hexId > maxStaticKey)
            lf_post(objectId, hexId, EngineEventKind::LiveCreated, 0, record->altitudeAglFt);
        else
            lf_post(objectId, hexId, EngineEventKind::StaticCreated, 0, 0);
        return;
    }
    if (record->altitudeAglFt <= maxHeightDataFt && !atcId.ends_with('*'))
        lf_post(objectId, record->onGround != 0 ? 1 : 0, EngineEventKind::HeightData, record->groundAltitudeFt,
                record->altitudeAglFt);
}

void lf_onCreateObjectFailed(DWORD sendId) {
    const auto found =
        std::find_if(pendingCreations.begin(), pendingCreations.end(), [&](const PendingCreation &pending) {
            return pending.sendId == static_cast<std::int32_t>(sendId);
        });
    if (found == pendingCreations.end()) return;
    const std::int32_t hexId = found->hexId;
    lf_swapRemove(pendingCreations, found);
    if (hexId != 0) lf_post(0, hexId, EngineEventKind::ObjectGone, 0, 0);
}

void lf_onStaticCg(const SIMCONNECT_RECV_SIMOBJECT_DATA &message) {
    if (const auto record = gf_simRecord<StaticCg>(message, DefineStaticCg))
        lf_post(message.dwObjectID, 0, EngineEventKind::StaticCg, record->cgFt, record->pitch);
}
