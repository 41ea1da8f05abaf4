// SimClient: the connection's life (open with retries, set-up, the dispatch pump, close after a
// fault) and the handlers of the open reply, exceptions and system events.
#include "simlink/sim_client.h"

#include "core/errors.h"
#include "core/geodesy.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/timer/timer.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "run_state/p3d_detection.h"
#include "run_state/status_line.h"
#include "run_state/user_aircraft_state.h"
#include "simlink/sim_calls.h"
#include "simlink/sim_handlers.h"
#include "simlink/sim_ids.h"
#include "simlink/sim_queues.h"

#include <fmt/format.h>

#include <chrono>
#include <set>
#include <string>

// Follows the simulator's start and stop events. A quit, a failed dispatch or a handler's error
// also clears it; a plain stop request leaves it as it was.
std::atomic<bool> flightRunning{false};
std::atomic<float> simFrameRate{0};
// While it is 0 it matches neither accepted version, so the install path alone decides in
// lf_onOpen.
std::atomic<std::int32_t> p3dVersionAtStart{0};

namespace {

using namespace std::chrono_literals;

// At 30 frames a second the published rate is renewed about once a second.
constexpr int framesPerRateUpdate = 30;
// Has to name each definition that lf_initSimConnect adds, or the close leaves that one uncleared.
constexpr SimDefinitionId definitionsToClear[] = {DefineTitle,           DefineAtcModel,  DefineOnGround,
                                                  DefineAiPosition,      DefineUserState, DefineAiControls,
                                                  DefineAircraftInRange, DefineStaticCg};

// Connection thread only.
int frameCounter = 0;
// Set within the dispatch callback and read by the pump after the dispatch has returned, so that
// the connection is not closed from inside its own callback.
bool quitReceived = false;
std::set<DWORD> shortRecordDefinitions; // logged on this connection

// Needed once per connection, because subscriptions, definitions and mappings belong to it and end
// with it. The order counts for the client events: each is mapped before it joins the control
// group, and the group gets its priority once it has members.
void lf_initSimConnect(HANDLE handle) {
    for (const SimEventId event :
         {EventSim, EventObjectAdded, EventObjectRemoved, EventPositionChanged, EventFlightLoaded, EventFrame})
        gf_simSubscribe(handle, event);
    for (const SimDefinitionId definition : {DefineTitle, DefineAtcModel, DefineOnGround, DefineAiPosition,
                                             DefineUserState, DefineStaticCg, DefineAircraftInRange})
        gf_simAddDefinition(handle, definition);
    for (const SimEventId event :
         {EventGearSet, EventEngineAutoStart, EventEngineAutoShutdown, EventThrottleSet, EventFlapsSet,
          EventSpoilersSet, EventNavLightsSet, EventBeaconLightsSet, EventLandingLightsSet, EventTaxiLightsSet,
          EventStrobesSet, EventLogoLightsSet, EventCabinLightsSet, EventAllLightsToggle, EventFreezeLatLonSet,
          EventFreezeAltitudeSet, EventFreezeAttitudeSet})
        gf_simMapClientEvent(handle, event);
    gf_simAddDefinition(handle, DefineAiControls);
    for (const SimEventId event :
         {EventNavLightsSet, EventBeaconLightsSet, EventLandingLightsSet, EventTaxiLightsSet, EventStrobesSet,
          EventLogoLightsSet, EventCabinLightsSet, EventAllLightsToggle, EventFlapsSet, EventSpoilersSet, EventGearSet,
          EventEngineAutoShutdown, EventThrottleSet, EventFreezeLatLonSet, EventFreezeAltitudeSet,
          EventFreezeAttitudeSet})
        gf_simAddToAiControlGroup(handle, event);
    gf_simSetAiControlGroupPriority(handle);
}

// After a fault: the connection is closed under simRequestMutex, so that no other thread sends
// meanwhile, and the program is asked to end unless an exit already runs.
void lf_closeSimConnect() {
    {
        std::lock_guard lock(simRequestMutex);
        gui.simConnected = false;
        // Without a handle there is nothing to close, but the display is still updated and the
        // exit still requested.
        if (simConnectHandle) {
            for (const SimDefinitionId definition : definitionsToClear)
                gf_simClearDefinition(simConnectHandle, definition);
            // Walks the ids as numbers, so a system event is unsubscribed here only if its id lies
            // between these two.
            for (DWORD event = EventSim; event <= EventFlightLoaded; ++event)
                gf_simUnsubscribe(simConnectHandle, static_cast<SimEventId>(event));
            if (gf_simClose(simConnectHandle) != S_OK) gf_logMarked("SimConnect close failed!");
            simConnectHandle = nullptr;
        }
    }
    // From here on the mutex is free again, so the repaint and the exit request do not hold up
    // threads that want to send.
    gf_invalidateBand(topPanelRect);
    if (exitInProgress) return;
    gf_logText(fmt::format("{} Flight Simulator no longer connected, {} will stop ...", gf_utcClockText(), "VLMR_P3D"));
    gf_requestExit(ExitReason::SIM_WAS_CLOSED, 0);
}

// The handle is taken from the other threads, which then send nothing more on it.
void lf_leaveConnectionOpen() {
    // The lock makes the move wait for a request that another thread is just sending. The
    // connection itself stays alive under the second variable.
    std::lock_guard lock(simRequestMutex);
    simLeftOpenHandle = simConnectHandle;
    simConnectHandle = nullptr;
}

bool lf_isNameCharacter(unsigned char c) {
    // Only ASCII letters, digits, the space and the codes 9 to 13 (tab to carriage return) pass,
    // so "Sim-X (v5)" is reduced to "SimX v5".
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
           (c >= '\t' && c <= '\r');
}

bool lf_contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Decides whether the connected simulator is the expected one. A refusal is thrown as a user
// error, which leaves through the dispatch and ends the pump in lf_runConnection.
void lf_onOpen(const SIMCONNECT_RECV_OPEN &open) {
    const std::string_view name = open.szApplicationName;
    // Without a name nothing can be judged: the simulator is not shown as connected, yet the pump
    // goes on.
    if (name.empty()) {
        gf_logText("! Simulator name empty?");
        return;
    }
    gui.simConnected = true;
    gf_invalidateBand(topPanelRect);
    std::string filtered;
    for (const unsigned char c : name)
        if (lf_isNameCharacter(c)) filtered += static_cast<char>(c);
    if (filtered == refusedSimName)
        throw ozk::UserErrorException(78, filtered + ", (MSFS 2020?) not being P3D connects ... ?");
    const std::string simText =
        fmt::format("{} ({}.{}.{}.{})", filtered, open.dwApplicationVersionMajor, open.dwApplicationVersionMinor,
                    open.dwApplicationBuildMajor, open.dwApplicationBuildMinor);
    gf_logText(simText + " connected ");
    gui.simText.set(simText);
    gf_invalidateBand(topPanelRect);
    const std::string installPath = SIM_INSTALL_PATH.get();
    // The name and either the install path or the version found at the start must agree. A
    // simulator named "v5" passes with a path containing "v5" or with a start version of 5; one
    // named "v6" with that same path is refused unless the start version is 6.
    const bool accepted =
        (lf_contains(simText, "v5") &&
         (lf_contains(installPath, "v5") || lf_contains(installPath, "V5") || p3dVersionAtStart == 5)) ||
        (lf_contains(simText, "v6") &&
         (lf_contains(installPath, "v6") || lf_contains(installPath, "V6") || p3dVersionAtStart == 6));
    if (!accepted) {
        SIM_INSTALL_PATH.enable();
        throw ozk::UserErrorException(78, fmt::format("wrong P3D version \"{}\" connects ... ?", simText));
    }
    // Reached only by an accepted simulator; it takes away the waiting message that SimClient put
    // up.
    gf_clearMessage();
}

// Most codes only leave a trace in the log or the status line. A version mismatch ends the
// connection by throwing, and a failed creation goes on to the AI object code.
void lf_onException(const SIMCONNECT_RECV_EXCEPTION &exception) {
    switch (exception.dwException) {
    case SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID: {
        ozk::LatLon user;
        {
            // The position is copied out so that the lock is not held while logging.
            std::lock_guard lock(userAcMutex);
            user = {userAcState.latitude, userAcState.longitude};
        }
        // Until the first user-state reply the position is still 0/0, and the exception is passed
        // over without a log line.
        if (gf_isNotNullIsland(user)) gf_logMarked("SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID");
        break;
    }
    case SIMCONNECT_EXCEPTION_VERSION_MISMATCH:
        throw ozk::UserErrorException(95, fmt::format("Simconnect Version Mismatch, dwindex: {} ", exception.dwIndex));
    case SIMCONNECT_EXCEPTION_TOO_MANY_OBJECTS:
        gf_showMessage("SimConnect: too many objects (max 1000)", true);
        break;
    case SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE:
        gf_logText("SIMCON EXCEP 19");
        break;
    case SIMCONNECT_EXCEPTION_CREATE_OBJECT_FAILED:
        // The packet id is what ties this late answer to its request: it equals the id stored with
        // the pending creation when that was sent.
        lf_onCreateObjectFailed(exception.dwSendID);
        break;
    case SIMCONNECT_EXCEPTION_LOAD_FLIGHTPLAN_FAILED:
        gf_logMarked("Simconnect Exception: load flight plan failed");
        break;
    case SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE:
        gf_logText("SIMCON EXCEP 24");
        break;
    default:
        gf_logMarked(fmt::format("SIMCON EXCEP {}", exception.dwException));
        break;
    }
}

void lf_onEvent(const SIMCONNECT_RECV_EVENT &event) {
    switch (event.uEventID) {
    case EventSim:
        // Any value other than 1 counts as stopped.
        flightRunning = event.dwData == 1;
        gui.simRunningShown = event.dwData == 1;
        gf_invalidateBand(topPanelRect);
        break;
    case EventPositionChanged:
        gf_logMarked("User ac position changed");
        gf_requestExit(ExitReason::RESTART, 30);
        break;
    case EventFlightLoaded:
        gf_logMarked("Flight loaded");
        lf_updateUserStand();
        gf_requestExit(ExitReason::RESTART, 30);
        break;
    default:
        break;
    }
}

// The cast is unchecked, so dwID must have been tested for the matching type first. The reference
// points into the received message and must not be kept beyond the callback.
template <class T> const T &lf_as(const SIMCONNECT_RECV *message) {
    return *static_cast<const T *>(message);
}

// Called from within gf_simDispatch on the connection thread. Handlers may throw; lf_runConnection
// catches what they throw.
void lf_dispatchProc(SIMCONNECT_RECV *message, DWORD, void *) {
    switch (message->dwID) {
    case SIMCONNECT_RECV_ID_EXCEPTION:
        lf_onException(lf_as<SIMCONNECT_RECV_EXCEPTION>(message));
        break;
    case SIMCONNECT_RECV_ID_OPEN:
        lf_onOpen(lf_as<SIMCONNECT_RECV_OPEN>(message));
        break;
    case SIMCONNECT_RECV_ID_QUIT:
        flightRunning = false;
        quitReceived = true;
        break;
    case SIMCONNECT_RECV_ID_EVENT:
        lf_onEvent(lf_as<SIMCONNECT_RECV_EVENT>(message));
        break;
    case SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE:
        lf_onObjectAddRemove(lf_as<SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE>(message));
        break;
    case SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE:
        lf_onSimObjectDataByType(lf_as<SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE>(message));
        break;
    case SIMCONNECT_RECV_ID_SIMOBJECT_DATA:
        lf_onSimObjectData(lf_as<SIMCONNECT_RECV_SIMOBJECT_DATA>(message));
        break;
    case SIMCONNECT_RECV_ID_EVENT_FILENAME:
        gf_logMarked("New file loaded");
        lf_updateUserStand();
        gf_requestExit(ExitReason::RESTART, 30);
        break;
    case SIMCONNECT_RECV_ID_EVENT_FRAME:
        // The queued requests go out on every frame event, whereas the rate below is stored on
        // each 30th only.
        lf_onSimFrame();
        if (++frameCounter >= framesPerRateUpdate) {
            frameCounter = 0;
            simFrameRate = lf_as<SIMCONNECT_RECV_EVENT_FRAME>(message).fFrameRate;
        }
        break;
    // The assigned id is not needed, because new objects are matched to their requests by ATC id
    // when their data arrives.
    case SIMCONNECT_RECV_ID_ASSIGNED_OBJECT_ID:
    case SIMCONNECT_RECV_ID_CLIENT_DATA:
        break;
    default:
        gf_logText(fmt::format("! Unknown Dispatch dwID {}", message->dwID));
        break;
    }
}

// The pump of one open connection, until a stop request, a fault or the simulator's quit: a dispatch
// at most every millisecond, and while nothing arrives no wake-up at all. A failed connection and a
// quit close it and ask for the program's end, as a fault does.
void lf_pump(HANDLE handle, const std::stop_token &stop) {
    lf_initSimConnect(handle);
    while (!stop.stop_requested()) {
        const HRESULT result = gf_simDispatch(handle, lf_dispatchProc);
        // Taken after the dispatch, so the pause below is counted from its end and a long dispatch
        // does not use it up.
        const auto returned = gf_steadyNow();
        // The quit needs its own test, as the dispatch that delivers it can still return S_OK.
        if (quitReceived || result != S_OK) {
            flightRunning = false;
            lf_closeSimConnect();
            return;
        }
        gf_sleepUntil(returned + 1ms);
        // The pause before this wait keeps a steady stream of messages from turning the loop into
        // a busy one. The wait is given the stop token so that a stop request can end it too.
        simconnect::waitForMessage(handle, stop);
    }
    // Reached only after a stop request; the other ways out close the connection or throw.
    lf_leaveConnectionOpen();
}

// Runs one connection; the handlers' errors end it.
void lf_runConnection(HANDLE handle, const std::stop_token &stop) {
    // Raises the timer resolution for the pump's 1 ms pauses. It has to be paired with
    // timeEndPeriod of the same value, which is why the errors are caught here and not further up.
    timer::timeBeginPeriod(1);
    try {
        lf_pump(handle, stop);
    } catch (const ozk::UserErrorException &error) {
        // A user error, such as a wrong simulator version, leaves the connection open and requests
        // no exit here. The other exceptions close it and ask for the program's end.
        gf_showError(error.what());
        flightRunning = false;
        lf_leaveConnectionOpen();
    } catch (const std::exception &error) {
        gf_showError(error.what());
        flightRunning = false;
        lf_closeSimConnect();
    } catch (...) {
        gf_showError(fmt::format("Exception in {}", "SimClient"));
        flightRunning = false;
        lf_closeSimConnect();
    }
    timer::timeEndPeriod(1);
}

} // namespace

// Longer records pass, shorter ones are refused: a user-state record of 88 bytes would lack the
// last of its 96 and must not be read as the struct.
bool lf_simRecordFits(const SIMCONNECT_RECV_SIMOBJECT_DATA &message, std::size_t size) {
    const std::size_t have = gf_simRecordSize(message);
    if (have >= size) return true;
    // The insertion succeeds only the first time for a definition, so a record that keeps coming
    // short fills one log line and not one per reply.
    if (shortRecordDefinitions.insert(message.dwDefineID).second)
        gf_logText(fmt::format("! SimConnect records of data definition {} hold {} of {} bytes and are dropped",
                               message.dwDefineID, have, size));
    return false;
}

// The thread's body: it retries the opening until it succeeds, serves that one connection and then
// ends. A lost connection is not reopened here.
void SimClient(std::stop_token stop) {
    const ozk::LiveThread live("SimClient");
    // These variables outlive the thread, so what an earlier run left in them is reset; a quit
    // still marked would end the new pump after its first dispatch.
    quitReceived = false;
    frameCounter = 0;
    shortRecordDefinitions.clear();
    bool waitingShown = false;
    while (!exitInProgress && !userClosed && !stop.stop_requested()) {
        if (!waitingShown) {
            gf_showMessage("Waiting for Prepar3Dv" + gf_p3dVersion() + " ...", true);
            waitingShown = true;
        }
        HANDLE handle = nullptr;
        if (gf_simOpen(handle) != S_OK) {
            // An exit or stop request is noticed at the loop's head, thus up to a second later.
            gf_sleepFor(1s);
            continue;
        }
        {
            std::lock_guard lock(simRequestMutex);
            // Publishes the handle to the other threads. The connection thread goes on with its
            // own copy and so needs no lock for dispatching.
            simConnectHandle = handle;
        }
        lf_runConnection(handle, stop);
        break;
    }
    try {
        // Also done when no connection was ever opened. It has its own try block, since an
        // exception leaving a thread's function would end the program.
        lf_updateUserStand();
    } catch (const std::exception &error) {
        gf_showError(error.what());
    }
}
