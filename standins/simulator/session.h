// One client connection of the stand-in simulator and everything the client set up on it.
#pragma once

#include "standins/simulator/datums.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ozk::simstandin {

enum SystemEventKind : std::uint32_t {
    sysSim,
    sysObjectAdded,
    sysObjectRemoved,
    sysPositionChanged,
    sysFlightLoaded,
    sysFrame
};

enum Period : std::uint32_t { periodNever, periodOnce, periodVisualFrame, periodSimFrame, periodSecond };

inline constexpr std::uint32_t dataFlagChanged = 1;
inline constexpr std::uint32_t dataFlagTagged = 2;

struct DataRequest {
    std::uint32_t requestId = 0;
    std::uint32_t defineId = 0;
    std::uint32_t objectId = 0; // the object's real id
    std::uint32_t period = periodOnce;
    std::uint32_t flags = 0;
    std::uint32_t origin = 0;
    std::uint32_t interval = 0;
    std::uint32_t limit = 0;
    std::uint32_t periodsSeen = 0;
    std::uint32_t sent = 0;
    std::string lastRecord; // for the CHANGED flag
};

struct NotificationGroup {
    std::uint32_t priority = 0;
    std::map<std::uint32_t, bool> events; // client event id -> maskable
};

struct Session {
    int fd = -1;
    int index = 0;
    std::string inbox;
    std::string outbox;
    bool opened = false;
    std::string appName;
    bool closeRequested = false; // close once the outbox is out
    bool halfClosed = false;     // our side is shut; reading until the client closes
    bool dead = false;           // to be closed and forgotten

    std::map<std::uint32_t, std::vector<DatumItem>> definitions;
    std::map<std::uint32_t, DataRequest> requests;
    std::map<std::uint32_t, std::uint32_t> subscriptions; // client event id -> SystemEventKind
    std::map<std::uint32_t, std::string> mappedEvents;    // client event id -> simulator event name
    std::map<std::uint32_t, NotificationGroup> groups;
};

} // namespace ozk::simstandin
