/*
 * Asks the simulator for the user aircraft's state, title and model, and turns the replies into
 * the values that the other threads, the window and the park airports list use. Requests go out
 * under simRequestMutex; their replies arrive later in lf_onSimObjectData, which picks a handler
 * by request id. Position and half span are shared under userAcMutex, while the title and stand
 * name belong to the connection thread and take no lock. The model handler also reads the stored
 * title, and the stand update does nothing until an on-ground reply has arrived after a position.
 */
#include "simlink/user_aircraft.h"

#include "airports/airports_list.h"
#include "airports/park_airports.h"
#include "airports/stand_lookup.h"
#include "core/errors.h"
#include "core/geodesy.h"
#include "core/log.h"
#include "liveries/dbase.h"
#include "run_state/aircraft_categories.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "run_state/status_line.h"
#include "simlink/sim_calls.h"
#include "simlink/sim_handlers.h"
#include "simlink/sim_ids.h"
#include "simlink/sim_queues.h"

#include <fmt/format.h>

#include <chrono>

std::string userAcTitle;
std::string userStandName;

namespace {

// A jump of the user aircraft farther than this between two state replies is a teleport.
constexpr double teleportNm = 10;
// Longer titles are cut to this many characters before they are compared and stored.
constexpr std::size_t maxTitleLength = 48;
constexpr double metresPerNm = 1852;
// The user aircraft counts as standing at this ground speed or less.
constexpr double standingKt = 2;

// Sends one request for the user aircraft under simRequestMutex; a failure is logged and counted.
void lf_requestUserData(SimRequestId request, SimDefinitionId definition, std::string_view failure) {
    std::lock_guard lock(simRequestMutex);
    // Without a connection nothing is sent, and that does not count as a failed request.
    if (!simConnectHandle) return;
    if (gf_simRequestData(simConnectHandle, request, definition, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_ONCE) !=
        S_OK) {
        gf_logMarked(failure);
        // Needs simRequestMutex held, which the lock at the top of this function provides.
        gf_simConnectRequestError();
    }
}

bool lf_userPositionSet() {
    std::lock_guard lock(userAcMutex);
    return gf_isNotNullIsland({userAcState.latitude, userAcState.longitude});
}

// Stores a state reply and keeps its position for the next teleport check. The distance and stand
// searches work on local copies after userAcMutex is released, so readers of the state don't wait
// for them.
void lf_onUserState(std::uint32_t objectId, UserAcState state) {
    // Negative altitudes become 0: -12 feet is stored as 0.
    state.altitude = std::max(state.altitude, 0.0);
    ozk::LatLon previous;
    {
        std::lock_guard lock(userAcMutex);
        previous = {userAcPreviousLat, userAcPreviousLon};
        userAcState = state;
        userAcPreviousLat = state.latitude;
        userAcPreviousLon = state.longitude;
    }
    const ozk::LatLon position{state.latitude, state.longitude};
    // A previous position at null island counts as none, so it cannot trigger a restart. A jump of
    // exactly 10 nautical miles is still accepted; the rest of the reply is processed even after a
    // teleport.
    if (gf_isNotNullIsland(previous) && gf_distanceNm(previous, position) > teleportNm) {
        gf_logText("Teleport");
        gf_requestExit(ExitReason::RESTART, 30);
    }
    const std::string stand = gf_nearestStandName(position);
    // The panel is redrawn only when the name changes, including a change to or from no stand.
    if (stand != userStandName) {
        gui.userStand.set(stand);
        gf_invalidateBand(topPanelRect);
    }
    userStandName = stand;
    simTimeEpoch = gf_simEpochSeconds(state.zuluYear, state.zuluDayOfYear, state.zuluTime);
    userObjectId = objectId;
}

void lf_onUserAcTitle(std::string title) {
    if (title.empty()) {
        gf_logText("! title of your ac is empty?");
        return;
    }
    // Cut before the comparison: a title of 60 characters is stored as 48, and the uncut text
    // would look new at every reply.
    if (title.size() > maxTitleLength) title.resize(maxTitleLength);
    if (title == userAcTitle) return;
    gui.userAircraftTitle.set(title);
    gf_invalidateBand(topPanelRect);
    userAcTitle = title;
    gf_logIndented("SimConnect: User aircraft title: " + title);
}

void lf_setUserHalfSpan(double halfSpanNm) {
    std::lock_guard lock(userAcMutex);
    userHalfSpanNm = halfSpanNm;
}

void lf_setWingspanKnown(bool known) {
    gui.wingspanKnown = known;
    gf_invalidateBand(topPanelRect);
}

// The type in a model text such as "TT:ATCCOM.AC_MODEL_B738.0.text": the 4, 3 or 2 characters before
// ".0.text" that have a half span; the whole text otherwise. Fewer than 4 characters before the
// suffix throw std::out_of_range.
std::string lf_modelType(const std::string &model) {
    const auto suffix = model.find(".0.text");
    if (suffix == std::string::npos) return model;
    // The longest piece is tried first: "AC_MODEL_B77.0.text" gives "_B77", then "B77", then "77",
    // until one has a half span.
    for (const std::size_t length : {4, 3, 2}) {
        std::string type = model.substr(suffix - length, length);
        if (gf_halfSpanNm(type) != 0) return type;
    }
    return model;
}

// Turns the model text into a half span, the flag shown in the window and a log line. An empty
// text is a user error with its own number.
void lf_readUserAcModel(std::string model) {
    if (model.empty())
        throw ozk::UserErrorException(71, "atc_model= in [General] section of your aircraft.cfg is empty or missing");
    model = lf_modelType(model);
    std::string log = "SimConnect: User aircraft model: " + model;
    // These vehicles take the half span of an E190 and count as known, so the message about an
    // unknown wing span does not appear.
    if (model.find("camerapod") != std::string::npos || model.find("Crew Vessel") != std::string::npos) {
        lf_setWingspanKnown(true);
        lf_setUserHalfSpan(gf_halfSpanNm("E190"));
        return;
    }
    double span = model.size() < 5 ? gf_halfSpanNm(model) : maxHalfSpanNm;
    bool fromType = span != maxHalfSpanNm;
    // 13 is the length of the shortest title that can match: a prefix of 9 characters with its
    // space, plus a type of 4.
    if (!fromType && userAcTitle.size() >= 13) {
        for (const char *deduced : {"A319", "A320", "A321"}) {
            if (!userAcTitle.starts_with(std::string("Aerosoft ") + deduced)) continue;
            // The deduced type replaces the model itself, so the category logged below is worked
            // out from it too.
            model = deduced;
            log = "SimConnect: User aircraft model deduced from title: " + model;
            const double deducedSpan = gf_halfSpanNm(model);
            fromType = deducedSpan != 0;
            span = fromType ? deducedSpan : maxHalfSpanNm;
            break;
        }
    }
    // When no type was found this is the maximum half span, so the aircraft is treated as wide
    // rather than narrow.
    lf_setUserHalfSpan(span);
    lf_setWingspanKnown(fromType);
    if (fromType)
        log += fmt::format(", half wing span: {:.1F} meter", span * metresPerNm);
    else
        gf_showMessage("User aircraft wing span unknown, max is taken instead, please report in my Forum!", true);
    log += fmt::format(", category: {}", gf_categoryName(gf_sizeCategory(model)));
    gf_logIndented(log);
}

// Lets a user error through with its own number and turns any other exception into number 73, for
// instance the std::out_of_range that lf_modelType throws for a model text with too little before
// its suffix.
void lf_onUserAcModel(std::string model) {
    try {
        lf_readUserAcModel(std::move(model));
    } catch (const ozk::UserErrorException &) {
        throw;
    } catch (...) {
        throw ozk::UserErrorException(73, "It looks like you have not selected an aircraft as user vehicle");
    }
}

} // namespace

std::int64_t gf_simEpochSeconds(std::int64_t zuluYear, std::int64_t zuluDayOfYear, std::int64_t zuluTime) {
    using namespace std::chrono;
    // Example: year 2024, day 60, second 3600. 1 January 2024 is day 19723 since 1970, so (19723 +
    // 60 - 1) * 86400 + 3600 = 1709168400. The -1 is there because day 1 is 1 January itself.
    const sys_days newYear = year(static_cast<int>(zuluYear)) / January / 1;
    return (newYear.time_since_epoch().count() + zuluDayOfYear - 1) * 86400 + zuluTime;
}

UserAcState gf_requestUserAcPosition() {
    // simRequestMutex is released inside lf_requestUserData before userAcMutex is taken below, so
    // the two are not held together here.
    if (!simRequestsStopped)
        lf_requestUserData(RequestUserState, DefineUserState, "SimConnect request user ac position fails");
    std::lock_guard lock(userAcMutex);
    return userAcState;
}

void gf_requestUserAcTitleAndModel() {
    // The title is asked for first; the model handler falls back on userAcTitle, which the title
    // reply fills.
    lf_requestUserData(RequestUserTitle, DefineTitle, "SimConnect request user ac title fails");
    lf_requestUserData(RequestUserAtcModel, DefineAtcModel, "SimConnect reques user ac model fails");
}

void lf_onSimObjectData(const SIMCONNECT_RECV_SIMOBJECT_DATA &message) {
    switch (message.dwRequestID) {
    case RequestStaticCg:
        lf_onStaticCg(message);
        break;
    case RequestUserTitle:
        if (message.dwDefineID == DefineTitle) lf_onUserAcTitle(gf_simTextRecord(message));
        break;
    case RequestUserAtcModel:
        if (message.dwDefineID == DefineAtcModel) lf_onUserAcModel(gf_simTextRecord(message));
        break;
    case RequestUserOnGround:
        if (const auto onGround = gf_simRecord<std::int64_t>(message, DefineOnGround)) {
            // Without a position the on-ground value is ignored and userOnGroundKnown stays as it
            // was, yet userDataTick is set for every valid reply.
            if (lf_userPositionSet()) {
                userOnGround = *onGround != 0;
                userOnGroundKnown = true;
            }
            userDataTick = true;
        }
        break;
    case RequestUserState:
        if (const auto state = gf_simRecord<UserAcState>(message, DefineUserState))
            lf_onUserState(message.dwObjectID, *state);
        break;
    default:
        break;
    }
}

// Records the stand under a standing user aircraft as the reserved stand of the list's first
// entry. Moving, no stand nearby or an empty list leaves everything unchanged.
void lf_updateUserStand() {
    if (!userOnGroundKnown) return;
    ozk::LatLon position;
    double groundSpeed = 0;
    {
        std::lock_guard lock(userAcMutex);
        position = {userAcState.latitude, userAcState.longitude};
        groundSpeed = userAcSnapshot.groundSpeed;
    }
    if (groundSpeed > standingKt) return;
    const std::string stand = gf_nearestStandName(position);
    if (stand.empty()) return;
    std::string parkCode;
    {
        // The code is copied and this mutex released before parkAirportsMutex is taken, so the two
        // locks are not nested.
        std::lock_guard lock(parkAirportMutex);
        parkCode = parkAirport.code;
    }
    std::lock_guard lock(parkAirportsMutex);
    if (parkAirports.empty()) return;
    ozk::ParkAirportEntry &first = parkAirports.front();
    // Only an entry for the current park airport is changed, and an equal stand returns early so
    // that the list isn't written again for nothing.
    if (first.icao != parkCode || first.reservedStand == stand) return;
    first.reservedStand = stand;
    // Runs with parkAirportsMutex still held, so the list cannot change while it is written.
    gf_writeParkAirports();
}
