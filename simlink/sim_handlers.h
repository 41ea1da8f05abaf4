// The connection thread's handlers of the simulator's messages, by subject. They run on SimClient
// only, one message at a time.
#pragma once

#include "platform/simconnect/simconnect.h"
#include "simlink/sim_ids.h"

#include <cstring>
#include <optional>
#include <string>

// AI objects: the frame flush of the outbound queues, the objects the simulator adds and removes,
// the replies of the aircraft-in-range request, a refused creation and the static CG reply.
void lf_onSimFrame();
void lf_onObjectAddRemove(const SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE &message);
void lf_onSimObjectDataByType(const SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE &message);
void lf_onCreateObjectFailed(DWORD sendId);
void lf_onStaticCg(const SIMCONNECT_RECV_SIMOBJECT_DATA &message);

// The user aircraft: every SIMOBJECT_DATA reply (the static CG reply is handed on to lf_onStaticCg),
// and the stand under the user aircraft written into the park airports list.
void lf_onSimObjectData(const SIMCONNECT_RECV_SIMOBJECT_DATA &message);
void lf_updateUserStand();

// The record of a data reply read as T, or none when the reply carries another definition. The
// client delivers a reply only with a record at least as long as its definition, and T is no longer.
template <class T>
std::optional<T> gf_simRecord(const SIMCONNECT_RECV_SIMOBJECT_DATA &message, SimDefinitionId definition) {
    if (message.dwDefineID != definition) return std::nullopt;
    T record;
    std::memcpy(&record, reinterpret_cast<const char *>(&message) + SIMCONNECT_SIMOBJECT_DATA_HEADER_SIZE,
                sizeof record);
    return record;
}

// A text record (one STRINGV or STRINGn item), which the client delivers ended by a NUL.
inline std::string gf_simTextRecord(const SIMCONNECT_RECV_SIMOBJECT_DATA &message) {
    return reinterpret_cast<const char *>(&message) + SIMCONNECT_SIMOBJECT_DATA_HEADER_SIZE;
}
