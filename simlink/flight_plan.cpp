/*
 * Keeps the aircraft's plan files on disk and passes them to the simulator. The folder has to be
 * made first, because that step sets the path which the removal later works on. Naming, writing
 * and handing over are separate steps that the caller joins; a file must be written before it is
 * handed over, since the simulator gets its path and not its contents.
 */
#include "simlink/flight_plan.h"

#include "core/folders.h"
#include "core/log.h"
#include "core/text_file.h"
#include "platform/paths.h"
#include "simlink/sim_calls.h"
#include "simlink/sim_queues.h"

#include <fmt/format.h>

namespace fs = std::filesystem;

fs::path flightPlanFolder;

namespace {

// The text as XML character data: markup characters and the line-end and tab characters become
// references, so that a code neither changes the document nor breaks its lines.
std::string lf_xmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // The output goes to a separate string, so the ampersand of an added reference is not itself
    // escaped again.
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '\t':
        case '\n':
        case '\r':
            // The cast makes fmt print the code: a line feed gives the reference number 10, where
            // a plain char would come out as the line feed itself.
            out += fmt::format("&#{};", static_cast<int>(c));
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

// IFR for business jets, large and heavy aircraft, VFR for the others.
const char *lf_flightRules(ozk::AircraftCategory category) {
    using enum ozk::AircraftCategory;
    return category == Buzjets || category == Large || category == Heavy ? "IFR" : "VFR";
}

} // namespace

bool gf_createFlightPlanFolder() {
    flightPlanFolder = userDataFolder / flightPlanFolderName;
    // The parent comes first, because create_directory makes one level only and fails without it.
    if (!fs::exists(userDataFolder)) fs::create_directories(userDataFolder);
    if (!fs::exists(flightPlanFolder)) fs::create_directory(flightPlanFolder);
    return fs::exists(flightPlanFolder);
}

bool gf_removeFlightPlanFolder() {
    try {
        if (fs::exists(flightPlanFolder)) fs::remove_all(flightPlanFolder);
    } catch (const fs::filesystem_error &error) {
        gf_logText(fmt::format("gf_removeFlightPlanFolder: {}", error.what()));
    }
    // This check also follows a failed removal, so a folder left behind gives false; outside the
    // try block it needs the overload that does not throw.
    std::error_code ec;
    return !fs::exists(flightPlanFolder, ec);
}

fs::path gf_flightPlanFileName(std::int32_t objectId) {
    return fmt::format("{}.pln", objectId);
}

bool gf_writeFlightPlan(const fs::path &path, const ozk::AiAircraft &aircraft) {
    const std::string lines[] = {
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        R"(<SimBase.Document Type="AceXML" version="4,3">)",
        "<FlightPlan.FlightPlan>",
        fmt::format("<FPType>{}</FPType>", lf_flightRules(aircraft.category)),
        fmt::format("<DepartureID>{}</DepartureID>", lf_xmlText(aircraft.identity.departure)),
        fmt::format("<DestinationID>{}</DestinationID>", lf_xmlText(aircraft.identity.destination)),
        "</FlightPlan.FlightPlan>",
        "</SimBase.Document>",
    };
    return gf_writeLines(lines, path);
}

bool gf_setAiFlightPlan(std::uint32_t objectId, const fs::path &path) {
    const std::string windowsPath = paths::windowsPath(path);
    // The handle is tested and used under one lock, since the connection thread sets it to null
    // under the same mutex.
    std::lock_guard lock(simRequestMutex);
    return simConnectHandle && gf_simSetFlightPlan(simConnectHandle, objectId, windowsPath) == S_OK;
}
