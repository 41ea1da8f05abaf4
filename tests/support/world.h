// The demo world, for the demo and the end-to-end tests: a Wine prefix with a Prepar3D v5 installation
// (its registry entry, the stock scenery folder and AI aircraft liveries), the program's working folder
// (docs, the data base, the airports list and the parking file of the scenario's airport), the user data
// with the traffic service's key, and the stand-ins' files (the traffic scenario around Amsterdam
// Schiphol, the map under the simulator's picture, the download server's folder).
#pragma once

#include "standins/simulator/sim_world.h"
#include "standins/traffic_service/scenario.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ozk::test {

// Where the world's parts lie below its root.
struct World {
    explicit World(std::filesystem::path root);

    std::filesystem::path root;
    std::filesystem::path prefix;   // WINEPREFIX
    std::filesystem::path work;     // the program's working folder
    std::filesystem::path standins; // the stand-ins' files

    std::filesystem::path appData() const;  // C:\users\<login>\AppData\Roaming
    std::filesystem::path userData() const; // the program's per-user data folder
    std::filesystem::path simFolder() const;
    std::filesystem::path scenarioFile() const;
    std::filesystem::path mapFile() const;
    std::filesystem::path downloadFolder() const;
    // The arguments of vlmr-sim for the world's user aircraft, map and scenario, one a line.
    std::filesystem::path simArgumentsFile() const;
};

// The key of the world's traffic-service account.
inline constexpr std::string_view worldLicense = "DEMO-0000-0000-0001";
// The scenario's airport and the stand of the user aircraft.
inline constexpr std::string_view worldAirport = "EHAM";
inline constexpr std::string_view worldUserStand = "D1";

// The traffic around the airport; scenario time 0 is the epoch second start. The aircraft the program
// must show, and two it must drop (a glider and a ground vehicle); for a dense sky, as many more aircraft
// circling the field as asked for.
rtstandin::Scenario worldScenario(double start, int circlingAircraft = 0);
// The callsigns of the scenario's aircraft that the program shows, and the departure that takes off
// within the first minute and a half.
std::vector<std::string> worldShownCallsigns();
inline constexpr std::string_view worldEarlyDeparture = "KLM1599";
// The simulator's options: real time, the user aircraft parked at its stand with its engines off.
simstandin::SimOptions worldSimOptions();

// The noise of the reports in the demo's scenario file, of a fixed seed: reports as the real service gives
// them.
rtstandin::ReportNoise worldNoise();

// Writes every part of the world that does not depend on the stand-ins' ports; scenario time 0 is the
// epoch second scenarioStart. The scenario file has the world's noise unless the tracks are to be clean.
void writeWorld(const World &world, double scenarioStart, int circlingAircraft = 0, bool cleanTracks = false);
// SimConnect.cfg, and the settings that name the traffic service and the download server. A
// parameters.xml that exists keeps everything else it holds.
void writeWorldEndpoints(const World &world, std::uint16_t simPort, const std::string &rtBaseUrl,
                         const std::string &downloadBaseUrl);

} // namespace ozk::test
