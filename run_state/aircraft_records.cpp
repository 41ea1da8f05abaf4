/*
 * Formats an aircraft's identity as padded text and derives the airline from the callsign. Both
 * labels are composed from the smaller texts, so a changed width there shifts their columns too.
 */
#include "run_state/aircraft_records.h"

#include <fmt/format.h>

namespace ozk {

std::string AircraftIdentity::airlineTypeText() const {
    return gf_airlineTypeText(airline, type);
}

std::string AircraftIdentity::routeText() const {
    if (departure.empty() && destination.empty()) {
        // As wide as two three-letter codes with the arrow, 3 + 2 + 3, so the columns after it
        // stay aligned.
        return std::string(8, ' ');
    }
    return fmt::format("{:3}->{:3}", departure, destination);
}

bool AircraftIdentity::airlineFromCallsign() {
    const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    // The size test comes first so that callsign[3] exists. DLH4AB passes, N123AB does not.
    if (callsign.size() <= 3 || !upper(callsign[0]) || !upper(callsign[1]) || !upper(callsign[2]) ||
        callsign[3] < '0' || callsign[3] > '9') {
        return false;
    }
    airline = callsign.substr(0, 3);
    return true;
}

std::string AircraftIdentity::label() const {
    return fmt::format("{:8} {:8} {} {}", callsign, registration, routeText(), airlineTypeText());
}

std::string AircraftIdentity::shortLabel() const {
    return fmt::format("{:8} {} {}", callsign, registration, airlineTypeText());
}

} // namespace ozk

std::string gf_airlineTypeText(std::string_view airline, std::string_view type) {
    return fmt::format("{:3} {:4}", airline, type);
}
