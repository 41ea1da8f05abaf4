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

// The bytes of a data reply's record.
inline std::size_t gf_simRecordSize(const SIMCONNECT_RECV_SIMOBJECT_DATA &message) {
    return message.dwSize - SIMCONNECT_SIMOBJECT_DATA_HEADER_SIZE;
}

// Whether the reply's record holds at least size bytes. A record of a definition that lost an item
// the simulator refused is shorter; it is logged once per definition and connection.
bool lf_simRecordFits(const SIMCONNECT_RECV_SIMOBJECT_DATA &message, std::size_t size);

// The record of a data reply read as T, or none when the reply carries another definition or a
// record shorter than T.
template <class T>
std::optional<T> gf_simRecord(const SIMCONNECT_RECV_SIMOBJECT_DATA &message, SimDefinitionId definition) {
    if (message.dwDefineID != definition || !lf_simRecordFits(message, sizeof(T))) return std::nullopt;
    T record;
    std::memcpy(&record, reinterpret_cast<const char *>(&message) + SIMCONNECT_SIMOBJECT_DATA_HEADER_SIZE,
                sizeof record);
    return record;
}

// A text record (one STRINGV or STRINGn item), up to its NUL within the record; an empty record
// (the item refused) is the empty text.
inline std::string gf_simTextRecord(const SIMCONNECT_RECV_SIMOBJECT_DATA &message) {
    const char *text = reinterpret_cast<const char *>(&message) + SIMCONNECT_SIMOBJECT_DATA_HEADER_SIZE;
    return std::string(text, strnlen(text, gf_simRecordSize(message)));
}
