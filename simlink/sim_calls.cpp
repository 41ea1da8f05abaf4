/*
 * Wraps single SimConnect requests, so that ids, flags and variable lists are fixed in one place.
 * The functions keep no state and take no lock; the HRESULT goes back to the caller, who answers
 * for the handle. S_OK only means that a request was sent: the simulator's refusal arrives later
 * as an exception message through the dispatch. A definition must be filled before data is
 * requested or set with it, and a client event mapped before it is transmitted.
 */
#include "simlink/sim_calls.h"

#include "core/log.h"

HRESULT gf_simOpen(HANDLE &handle) {
    const HRESULT opened = SimConnect_Open(&handle, "VLMR_P3D", nullptr, 0, nullptr, 0);
    // The log is attached only to an open connection, and the result of the opening is what the
    // caller gets.
    if (opened == S_OK) SimConnect_SetLog(handle, gf_logText);
    return opened;
}

HRESULT gf_simClose(HANDLE handle) {
    return SimConnect_Close(handle);
}

HRESULT gf_simDispatch(HANDLE handle, DispatchProc proc) {
    return SimConnect_CallDispatch(handle, proc, nullptr);
}

HRESULT gf_simSubscribe(HANDLE handle, SimEventId event) {
    return SimConnect_SubscribeToSystemEvent(handle, event, gf_simEventName(event));
}

HRESULT gf_simUnsubscribe(HANDLE handle, SimEventId event) {
    return SimConnect_UnsubscribeFromSystemEvent(handle, event);
}

HRESULT gf_simAddDefinition(HANDLE handle, SimDefinitionId definition) {
    // The order of the variables is the layout of the record, so it has to match the struct that
    // receives it: the user state has twelve values of 8 bytes, which makes 96.
    for (const auto &variable : gf_simVariables(definition)) {
        const HRESULT result = SimConnect_AddToDataDefinition(handle, definition, variable.name, variable.units,
                                                              variable.type, 0, SIMCONNECT_UNUSED);
        if (result != S_OK) return result;
    }
    return S_OK;
}

HRESULT gf_simClearDefinition(HANDLE handle, SimDefinitionId definition) {
    return SimConnect_ClearDataDefinition(handle, definition);
}

HRESULT gf_simMapClientEvent(HANDLE handle, SimEventId event) {
    return SimConnect_MapClientEventToSimEvent(handle, event, gf_simEventName(event));
}

HRESULT gf_simAddToAiControlGroup(HANDLE handle, SimEventId event) {
    return SimConnect_AddClientEventToNotificationGroup(handle, GroupAiControl, event, 1);
}

HRESULT gf_simSetAiControlGroupPriority(HANDLE handle) {
    return SimConnect_SetNotificationGroupPriority(handle, GroupAiControl, SIMCONNECT_GROUP_PRIORITY_HIGHEST);
}

HRESULT gf_simRequestData(HANDLE handle, SimRequestId request, SimDefinitionId definition, std::uint32_t objectId,
                          SIMCONNECT_PERIOD period) {
    return SimConnect_RequestDataOnSimObject(handle, request, definition, objectId, period,
                                             SIMCONNECT_DATA_REQUEST_FLAG_DEFAULT);
}

HRESULT gf_simRequestAircraftInRange(HANDLE handle, DWORD radiusMetres) {
    return SimConnect_RequestDataOnSimObjectType(handle, RequestAircraftInRange, DefineAircraftInRange, radiusMetres,
                                                 SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT);
}

HRESULT gf_simSetAiPosition(HANDLE handle, const AiPositionSet &set) {
    // The object id lies directly behind the record in the struct, so sending just the first
    // aiPositionRecordSize bytes leaves it out. A field added before it without a new size stops
    // the build.
    static_assert(offsetof(AiPositionSet, objectId) == aiPositionRecordSize);
    return SimConnect_SetDataOnSimObject(handle, DefineAiPosition, set.objectId, SIMCONNECT_DATA_SET_FLAG_DEFAULT, 0,
                                         aiPositionRecordSize, const_cast<AiPositionSet *>(&set));
}

HRESULT gf_simSetAiControls(HANDLE handle, std::uint32_t objectId, const std::array<double, 3> &controls) {
    // The count 0 stands for a single element; its size is that of the three doubles, not of a
    // pointer.
    return SimConnect_SetDataOnSimObject(handle, DefineAiControls, objectId, SIMCONNECT_DATA_SET_FLAG_DEFAULT, 0,
                                         sizeof controls, const_cast<double *>(controls.data()));
}

HRESULT gf_simTransmitEvent(HANDLE handle, std::uint32_t objectId, SimEventId event, std::int32_t data) {
    // The cast keeps the 32 bits of a negative value: -1 goes out as 4294967295.
    return SimConnect_TransmitClientEvent(handle, objectId, event, static_cast<DWORD>(data), GroupAiControl,
                                          SIMCONNECT_EVENT_FLAG_DEFAULT);
}

HRESULT gf_simCreateAi(HANDLE handle, const AiCreateRequest &request) {
    // The call needs NUL-terminated text, and this copy lives until it returns.
    const std::string title(request.liveryTitle);
    return SimConnect_AICreateNonATCAircraft(handle, title.c_str(), request.callsign.c_str(), request.initPos,
                                             RequestCreateAi);
}

HRESULT gf_simLastSendId(HANDLE handle, DWORD &sendId) {
    // Has to follow the request it is meant for directly, because the next send on the handle
    // replaces the id.
    return SimConnect_GetLastSentPacketID(handle, &sendId);
}

HRESULT gf_simReleaseControl(HANDLE handle, std::uint32_t objectId) {
    return SimConnect_AIReleaseControl(handle, objectId, RequestReleaseControl);
}

HRESULT gf_simRemoveAi(HANDLE handle, std::uint32_t objectId) {
    return SimConnect_AIRemoveObject(handle, objectId, RequestRemoveAi);
}

HRESULT gf_simSetFlightPlan(HANDLE handle, std::uint32_t objectId, const std::string &path) {
    return SimConnect_AISetAircraftFlightPlan(handle, objectId, path.c_str(), RequestFlightPlan);
}
