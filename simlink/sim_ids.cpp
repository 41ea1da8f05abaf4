/*
 * Holds the constant tables behind the connection's numbers: the simulator variables that make up
 * each data definition, and the simulator event behind each event id. Two lookups read them, one
 * with a switch over the definition id, the other by indexing with the event id. The order and
 * types in a variable list fix the byte layout of the record that travels, so a list and the
 * struct copied to or from its record have to change together.
 */
#include "simlink/sim_ids.h"

namespace {

// Both number types take 8 bytes, so a list made of them gives a record without gaps.
constexpr SIMCONNECT_DATATYPE float64 = SIMCONNECT_DATATYPE_FLOAT64;
constexpr SIMCONNECT_DATATYPE int64 = SIMCONNECT_DATATYPE_INT64;

constexpr SimVariable aiControls[] = {
    {"SPOILERS HANDLE POSITION", "percent", float64},
    {"GENERAL ENG THROTTLE LEVER POSITION:1", "percent", float64},
    {"GENERAL ENG THROTTLE LEVER POSITION:2", "percent", float64},
};

// Same order as the doubles of AiPositionSet: 8 items of 8 bytes make the 64 of
// aiPositionRecordSize.
constexpr SimVariable aiPosition[] = {
    {"Plane Latitude", "degree", float64},
    {"Plane Longitude", "degree", float64},
    {"Plane Pitch degrees", "radians", float64},
    {"Plane Bank degrees", "radians", float64},
    {"Plane Heading degrees true", "radians", float64},
    {"Plane Altitude", "feet", float64},
    {"Vertical Speed", "feet per second", float64},
    {"Airspeed True", "knots", float64},
};

// Twelve items of 8 bytes, 96 in all, which the reply handler copies out as one UserAcState.
constexpr SimVariable userState[] = {
    {"Plane Latitude", "degree", float64},
    {"Plane Longitude", "degree", float64},
    {"Plane Pitch degrees", "radians", float64},
    {"Plane Bank degrees", "radians", float64},
    {"Plane Heading degrees true", "radians", float64},
    {"Plane Altitude", "feet", float64},
    {"Plane Alt Above Ground", "feet", float64},
    {"Ground Velocity", "knots", float64},
    {"ZULU TIME", "Seconds", int64},
    {"ZULU DAY OF YEAR", "Number", int64},
    {"ZULU YEAR", "Number", int64},
    {"LIGHT STATES", "Mask", int64},
};

// Three numbers and a 32-byte text: 3 * 8 + 32 = 56 bytes.
constexpr SimVariable aircraftInRange[] = {
    {"Plane Alt Above Ground", "feet", float64},
    {"Ground Altitude", "feet", float64},
    {"SIM ON GROUND", "Bool", int64},
    {"ATC ID", "", SIMCONNECT_DATATYPE_STRING32},
};

constexpr SimVariable staticCg[] = {
    {"Static CG to Ground", "feet", float64},
    {"Static Pitch", "radians", float64},
};

constexpr SimVariable title[] = {{"TITLE", "", SIMCONNECT_DATATYPE_STRINGV}};
constexpr SimVariable atcModel[] = {{"ATC MODEL", "", SIMCONNECT_DATATYPE_STRING32}};
constexpr SimVariable onGround[] = {{"SIM ON GROUND", "Bool", int64}};

// Indexed by id - 201.
constexpr const char *eventNames[] = {
    "Sim",
    "ObjectAdded",
    "ObjectRemoved",
    "Frame",
    "PositionChanged",
    "FlightLoaded",
    "BEACON_LIGHTS_SET",
    "NAV_LIGHTS_SET",
    "TAXI_LIGHTS_SET",
    "STROBES_SET",
    "LANDING_LIGHTS_SET",
    "CABIN_LIGHTS_SET",
    "LOGO_LIGHTS_SET",
    "ALL_LIGHTS_TOGGLE",
    "FREEZE_LATITUDE_LONGITUDE_SET",
    "FREEZE_ALTITUDE_SET",
    "FREEZE_ATTITUDE_SET",
    "FLAPS_SET",
    "SPOILERS_SET",
    "GEAR_SET",
    "ENGINE_AUTO_START",
    "ENGINE_AUTO_SHUTDOWN",
    "THROTTLE_SET",
};

} // namespace

std::span<const SimVariable> gf_simVariables(SimDefinitionId id) {
    switch (id) {
    case DefineAiControls:
        return aiControls;
    case DefineAiPosition:
        return aiPosition;
    case DefineUserState:
        return userState;
    case DefineAircraftInRange:
        return aircraftInRange;
    case DefineStaticCg:
        return staticCg;
    case DefineTitle:
        return title;
    case DefineAtcModel:
        return atcModel;
    case DefineOnGround:
        return onGround;
    }
    // Reached by an id without a case, such as 406, which the enum leaves out.
    return {};
}

const char *gf_simEventName(SimEventId id) {
    // The range test comes first because the ids are unsigned: 200 - 201 would wrap to a huge
    // index.
    if (id < EventSim || id > EventThrottleSet) return nullptr;
    return eventNames[id - EventSim];
}
