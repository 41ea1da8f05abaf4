// The numeric vocabulary of the program's SimConnect connection: request ids, data definitions with
// their variables, system and client events and the one notification group.
#pragma once

#include "platform/simconnect/simconnect.h"

#include <span>

enum SimRequestId : DWORD {
    RequestAircraftInRange = 101,
    RequestStaticCg = 102,
    RequestReleaseControl = 103,
    RequestCreateAi = 104,
    RequestRemoveAi = 105,
    RequestUserTitle = 106,
    RequestUserAtcModel = 107,
    RequestUserOnGround = 108,
    RequestUserState = 109,
    RequestFlightPlan = 110,
};

enum SimDefinitionId : DWORD {
    DefineAiControls = 401,
    DefineAiPosition = 402,
    DefineUserState = 403,
    DefineAircraftInRange = 404,
    DefineStaticCg = 405,
    DefineTitle = 407,
    DefineAtcModel = 408,
    DefineOnGround = 409,
};

enum SimEventId : DWORD {
    // System events.
    EventSim = 201,
    EventObjectAdded = 202,
    EventObjectRemoved = 203,
    EventFrame = 204,
    EventPositionChanged = 205,
    EventFlightLoaded = 206,
    // Client events, mapped to the simulator's events of the same name.
    EventBeaconLightsSet = 207,
    EventNavLightsSet = 208,
    EventTaxiLightsSet = 209,
    EventStrobesSet = 210,
    EventLandingLightsSet = 211,
    EventCabinLightsSet = 212,
    EventLogoLightsSet = 213,
    EventAllLightsToggle = 214,
    EventFreezeLatLonSet = 215,
    EventFreezeAltitudeSet = 216,
    EventFreezeAttitudeSet = 217,
    EventFlapsSet = 218,
    EventSpoilersSet = 219,
    EventGearSet = 220,
    EventEngineAutoStart = 221,
    EventEngineAutoShutdown = 222,
    EventThrottleSet = 223,
};

enum SimGroupId : DWORD {
    GroupAiControl = 301,
};

// One variable of a data definition: one SimConnect_AddToDataDefinition call.
struct SimVariable {
    const char *name;
    const char *units; // empty for texts
    SIMCONNECT_DATATYPE type;
};

// The variables of a definition in the order they are added (and appear in its record); empty
// for an id that is not one of the program's definitions.
std::span<const SimVariable> gf_simVariables(SimDefinitionId id);
// The simulator's name of a system event (201-206) or of the event a client event maps to
// (207-223); nullptr for any other id.
const char *gf_simEventName(SimEventId id);
