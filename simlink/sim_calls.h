// The SimConnect operations the program makes, each with the arguments the program fixes for it.
// Callers on threads other than the connection thread hold simRequestMutex and pass the open
// simConnectHandle.
#pragma once

#include "platform/simconnect/simconnect.h"
#include "simlink/sim_ids.h"
#include "simlink/sim_queues.h"

#include <array>
#include <cstdint>
#include <string>

// Opens the connection as "VLMR_P3D", configuration index 0, with the lines of refused items going to the log.
HRESULT gf_simOpen(HANDLE &handle);
HRESULT gf_simClose(HANDLE handle);
HRESULT gf_simDispatch(HANDLE handle, DispatchProc proc);

// System events 201-206 under their simulator names.
HRESULT gf_simSubscribe(HANDLE handle, SimEventId event);
HRESULT gf_simUnsubscribe(HANDLE handle, SimEventId event);
// Every variable of the definition, epsilon 0, datum id SIMCONNECT_UNUSED; the first failure ends it.
HRESULT gf_simAddDefinition(HANDLE handle, SimDefinitionId definition);
HRESULT gf_simClearDefinition(HANDLE handle, SimDefinitionId definition);
// Client events 207-223 to the simulator events of their names.
HRESULT gf_simMapClientEvent(HANDLE handle, SimEventId event);
// Into GroupAiControl, maskable.
HRESULT gf_simAddToAiControlGroup(HANDLE handle, SimEventId event);
// GroupAiControl gets the highest priority.
HRESULT gf_simSetAiControlGroupPriority(HANDLE handle);

// Flags 0; period ONCE or SECOND.
HRESULT gf_simRequestData(HANDLE handle, SimRequestId request, SimDefinitionId definition, std::uint32_t objectId,
                          SIMCONNECT_PERIOD period);
// RequestAircraftInRange of DefineAircraftInRange, aircraft within the radius.
HRESULT gf_simRequestAircraftInRange(HANDLE handle, DWORD radiusMetres);

// DefineAiPosition, one 64-byte record.
HRESULT gf_simSetAiPosition(HANDLE handle, const AiPositionSet &set);
// DefineAiControls: spoiler handle, throttle levers 1 and 2, in percent; one 24-byte record.
HRESULT gf_simSetAiControls(HANDLE handle, std::uint32_t objectId, const std::array<double, 3> &controls);
// In GroupAiControl, flags 0.
HRESULT gf_simTransmitEvent(HANDLE handle, std::uint32_t objectId, SimEventId event, std::int32_t data);

// The livery title as container, the callsign as tail number, RequestCreateAi.
HRESULT gf_simCreateAi(HANDLE handle, const AiCreateRequest &request);
HRESULT gf_simLastSendId(HANDLE handle, DWORD &sendId);
// RequestReleaseControl.
HRESULT gf_simReleaseControl(HANDLE handle, std::uint32_t objectId);
// RequestRemoveAi.
HRESULT gf_simRemoveAi(HANDLE handle, std::uint32_t objectId);
// The full path of the .pln file, RequestFlightPlan.
HRESULT gf_simSetFlightPlan(HANDLE handle, std::uint32_t objectId, const std::string &path);
