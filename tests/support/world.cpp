#include "tests/support/world.h"

#include "core/errors.h"
#include "core/xml.h"
#include "tests/support/aircraft_builder.h"
#include "tests/support/dbase_builder.h"
#include "tests/support/parking_builder.h"
#include "tests/support/registry_builder.h"
#include "tests/support/temp_folder.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <pwd.h>
#include <unistd.h>

#include <stdexcept>

namespace fs = std::filesystem;

namespace ozk::test {

namespace {

using rtstandin::gf_offsetPosition;
using rtstandin::PathBuilder;

// Amsterdam Schiphol's reference point; the layout below is in metres north and east of it.
constexpr double arpLat = 52.3086;
constexpr double arpLon = 4.7639;
constexpr double fieldFt = -11;
// Ends in a backslash, since liveriesFolderText appends to it directly. It names in Windows form
// the folder that World::simFolder gives inside the prefix, so the two change together.
const std::string setupPath = "C:\\Program Files\\Lockheed Martin\\Prepar3D v5\\";
const std::string liveriesFolderText = setupPath + "SimObjects\\Airplanes";

struct Metres {
    double north = 0;
    double east = 0;
};

struct Runway {
    Metres from, to;
    double widthM;
};

// Runway 06/24 (the scenario's runway), 18R/36L and 09/27.
const Runway runways[] = {
    {{200, 1212}, {-1550, -1819}, 45}, {{2200, -2600}, {-1300, -2600}, 60}, {{-2300, -1500}, {-2300, 1900}, 45}};
// The same point as the first runway's from. The runway's other end lies 1750 m south and 3031 m
// west of it, 3500 m away on heading 240, the heading on which the flights below take off and
// land.
constexpr Metres threshold24{200, 1212};

struct StandPlace {
    std::string name;
    Metres at;
    double headingDeg;
    double radiusM;
    bool cargo = false;
    bool heli = false;
    // Who parks here by its history: airline and type, every day and every half hour.
    std::string airline;
    std::string type;
};

// The stands in a row are spaced wider than two radii, so neighbours do not overlap: 100 m for D
// against 56, 120 for E and 110 for F against 80.
std::vector<StandPlace> lf_stands() {
    std::vector<StandPlace> stands;
    // One row per stand, read at k - 1: a ninth D stand needs a ninth row here, and the same holds
    // for eTypes.
    const char *dTypes[][2] = {{"KLM", "B738"}, {"KLM", "E190"}, {"EZY", "A319"}, {"BAW", "A320"},
                               {"KLM", "B738"}, {"DLH", "A321"}, {"KLM", "B738"}, {"KLM", "E190"}};
    const char *eTypes[][2] = {{"KLM", "B772"}, {"KLM", "B744"}, {"KLM", "A332"}, {"UAL", "B772"},
                               {"KLM", "B772"}, {"KLM", "A332"}, {"UAE", "A388"}, {"KLM", "B744"}};
    for (int k = 1; k <= 8; ++k)
        stands.push_back(
            {fmt::format("D{}", k), {350, 100.0 * k}, 0, 28, false, false, dTypes[k - 1][0], dTypes[k - 1][1]});
    for (int k = 1; k <= 8; ++k)
        stands.push_back(
            {fmt::format("E{}", k), {560, 120.0 * k}, 180, 40, false, false, eTypes[k - 1][0], eTypes[k - 1][1]});
    for (int k = 1; k <= 3; ++k)
        stands.push_back({fmt::format("F{}", k), {450, 1000.0 + 110 * (k - 1)}, 90, 40, true, false, "FDX", "B77L"});
    stands.push_back({"H1", {-150, 900}, 60, 15, false, true, "", "EC35"});
    return stands;
}

// The reference points into the caller's vector and lasts only as long as that does. An unknown
// name throws, so a mistyped stand stops the build of the world.
const StandPlace &lf_stand(const std::vector<StandPlace> &stands, std::string_view name) {
    for (const StandPlace &stand : stands)
        if (stand.name == name) return stand;
    throw std::logic_error("no such stand");
}

// The reference point is also the origin of the PathBuilder paths, so a stand's metres and a
// flight's metres mean the same place.
std::pair<double, double> lf_position(Metres m) {
    return gf_offsetPosition(arpLat, arpLon, m.north, m.east);
}

// Asks the password database for the effective user, not the USER variable; appData uses the name
// for the folder under drive_c/users. The record belongs to the library, so the name is copied out
// as a string.
std::string lf_loginName() {
    const passwd *user = getpwuid(geteuid());
    if (!user) throw std::runtime_error("no login name");
    return user->pw_name;
}

// One livery per line: title, airline (empty for a generic livery), registration, cargo.
struct LiveryRow {
    std::string title, airline, registration;
};
struct AircraftRow {
    std::string folder, type;
    std::vector<LiveryRow> liveries;
};

// Each pair of airline and type in lf_stands has a livery here, H1's EC35 by the one without an
// airline. A new pair there needs a livery here to keep this so.
const AircraftRow aircraftRows[] = {
    {"Demo B738",
     "B738",
     {{"Demo KLM Boeing 737-800 PH-BXE", "KLM", "PH-BXE"},
      {"Demo KLM Boeing 737-800 PH-BXF", "KLM", "PH-BXF"},
      {"Demo KLM Boeing 737-800", "KLM", ""},
      {"Demo Boeing 737-800", "", ""}}},
    {"Demo E190", "E190", {{"Demo KLM Cityhopper Embraer 190", "KLM", "PH-EZA"}, {"Demo Embraer 190", "", ""}}},
    {"Demo A319", "A319", {{"Demo easyJet Airbus A319", "EZY", ""}}},
    {"Demo A320", "A320", {{"Demo British Airways Airbus A320", "BAW", ""}}},
    {"Demo A321", "A321", {{"Demo Lufthansa Airbus A321", "DLH", "D-AISP"}, {"Demo Airbus A321", "", ""}}},
    {"Demo A332", "A332", {{"Demo KLM Airbus A330-200", "KLM", ""}}},
    {"Demo A388", "A388", {{"Demo Emirates Airbus A380", "UAE", ""}}},
    {"Demo B744", "B744", {{"Demo KLM Boeing 747-400", "KLM", ""}}},
    {"Demo B772", "B772", {{"Demo KLM Boeing 777-200", "KLM", ""}, {"Demo United Boeing 777-200", "UAL", ""}}},
    {"Demo B77L", "B77L", {{"Demo FedEx Boeing 777F", "FDX", ""}}},
    {"Demo EC35", "EC35", {{"Demo Eurocopter EC135", "", ""}}},
};

void lf_writeLiveries(const fs::path &airplanes) {
    for (const AircraftRow &row : aircraftRows) {
        FixtureAircraft aircraft;
        aircraft.atcModel = row.type;
        for (const LiveryRow &livery : row.liveries) {
            FltsimLivery section;
            section.title = livery.title;
            section.parkingCodes = livery.airline;
            section.parkingTypes = row.type == "B77L" ? "CARGO" : row.type == "EC35" ? "RAMP" : "GATE";
            section.atcId = livery.registration;
            aircraft.liveries.push_back(section);
        }
        writeAircraft(airplanes / row.folder, aircraft);
    }
}

void lf_writeDataBase(const fs::path &work) {
    DbaseTables tables = sampleDbase();
    tables.knownTypes.push_back("B772");
    tables.heavyTypes.push_back("B772");
    tables.airlines.insert(tables.airlines.end(), {"UAL", "ZZZ", "PVT"});
    tables.wingspans.insert(tables.wingspans.end(), {{"B772", 60.9}, {"A332", 60.3}, {"B77L", 64.8}});
    // These eight belong to flights and parked aircraft of worldScenario, which have the same
    // airline and type there; a change on one side needs the same on the other.
    tables.registrations.insert(tables.registrations.end(), {{"PH-BXE", "KLM", "B738", "", false},
                                                             {"PH-BXF", "KLM", "B738", "", false},
                                                             {"PH-EZA", "KLM", "E190", "", false},
                                                             {"D-AISP", "DLH", "A321", "", false},
                                                             {"N771UA", "UAL", "B772", "", false},
                                                             {"PH-BFT", "KLM", "B744", "", false},
                                                             {"PH-BQA", "KLM", "B772", "", false},
                                                             {"PH-AOA", "KLM", "A332", "", false}});
    writeDbase(tables, work / "input" / "dbase.xml");
    writeFixes(sampleFixes(), work / "input" / "fixes.xml");
}

void lf_writeAirportsList(const fs::path &path) {
    writeFileText(path, fmt::format(R"(<?xml version="1.0"?>
<airports>
  <airport code="EHAM" iata="AMS" lat="{}" lon="{}" alt="{}"/>
  <airport code="EHLE" iata="LEY" lat="52.4603" lon="5.5272" alt="-13"/>
  <airport code="EHRD" iata="RTM" lat="51.9569" lon="4.4372" alt="-15"/>
  <airport code="EHKD" iata="DHR" lat="52.9234" lon="4.7806" alt="3"/>
  <airport code="EBBR" iata="BRU" lat="50.9014" lon="4.4844" alt="184"/>
  <airport code="EGLL" iata="LHR" lat="51.4706" lon="-0.4619" alt="83"/>
  <airport code="EDDF" iata="FRA" lat="50.0333" lon="8.5706" alt="364"/>
  <airport code="LFPG" iata="CDG" lat="49.0097" lon="2.5479" alt="392"/>
</airports>
)",
                                    arpLat, arpLon, fieldFt));
}

void lf_writeParkingFile(const fs::path &path, const std::vector<StandPlace> &stands) {
    ParkingFileTable table;
    table.parameters =
        archiveParameters("Amsterdam Schiphol", "stock", static_cast<int>(fieldFt), static_cast<int>(stands.size()));
    // Becomes 0,1,2 and so on to 47: the comma goes before each slot but the first, so none is
    // left at the end.
    std::string everyHalfHour;
    for (int slot = 0; slot < 48; ++slot)
        everyHalfHour += (slot ? "," : "") + std::to_string(slot);
    // Counts the stands, not the entries, so the seven days of a stand share one registration and
    // one callsign pair. D5 is the fifth, number 4: PH-D04 with KLM104:KLM105. It goes up for a
    // stand without entries too, which ties the number to the place in the list.
    int registration = 0;
    for (const StandPlace &place : stands) {
        const auto [lat, lon] = lf_position(place.at);
        ParkingStand stand{place.name, lat, lon, place.headingDeg, place.radiusM, place.cargo, false, place.heli, {}};
        if (!place.airline.empty() || !place.type.empty())
            for (int day = 1; day <= 7; ++day)
                stand.opts.push_back(
                    {fmt::format("PH-D{:02}", registration % 100), place.airline, place.type,
                     fmt::format("{}{}:{}{}", place.airline, 100 + registration, place.airline, 101 + registration),
                     day, everyHalfHour, false});
        ++registration;
        table.stands.push_back(std::move(stand));
    }
    writeParkingFile(path, table);
}

void lf_writeMap(const fs::path &path, const std::vector<StandPlace> &stands) {
    nlohmann::json map;
    map["title"] = "EHAM AMSTERDAM SCHIPHOL";
    map["runways"] = nlohmann::json::array();
    for (const Runway &runway : runways) {
        const auto [lat1, lon1] = lf_position(runway.from);
        const auto [lat2, lon2] = lf_position(runway.to);
        map["runways"].push_back({lat1, lon1, lat2, lon2, runway.widthM});
    }
    map["stands"] = nlohmann::json::array();
    for (const StandPlace &stand : stands) {
        const auto [lat, lon] = lf_position(stand.at);
        map["stands"].push_back({lat, lon});
    }
    map["labels"] = nlohmann::json::array({{arpLat, arpLon, "EHAM"}});
    writeFileText(path, map.dump(1));
}

void lf_writeDownloads(const fs::path &folder) {
    const fs::path downloads = folder / "downloads";
    // The release file takes its version from programVersion and so follows it. The dbase and
    // archive files carry 1.0.0, as do DBASE_VERSION and ARCHIVE_VERSION in writeWorldEndpoints;
    // raising one side alone would make them differ.
    writeFileText(downloads / "release" / "version_P3D.json", programVersion.toString() + "\n");
    writeFileText(downloads / "dbase" / "version.json", "1.0.0\n");
    writeFileText(downloads / "archive" / "p3d" / "version.json", "1.0.0\n");
    writeFileText(downloads / "aig" / "version.json", "1.0.0\n");
    writeFileText(downloads / "aig" / "AIG-regcodes.xml", R"(<?xml version="1.0"?>
<AIG-regcodes>
  <livery title="Demo KLM Boeing 737-800 PH-BXE" reg="PH-BXE" special="false"/>
</AIG-regcodes>
)");
}

// The simulator measures the live aircraft against the scenario's true paths.
std::vector<std::string> lf_simArguments(const simstandin::SimOptions &options, const fs::path &mapFile,
                                         const fs::path &scenarioFile) {
    const simstandin::SimObject &user = options.user;
    // Flags and values alternate, each an element of its own. writeWorld puts each on its own
    // line, so a title with spaces stays in one piece. Seven decimals keep the position to about a
    // centimetre.
    return {"--user-lat",     fmt::format("{:.7f}", user.latitudeDeg),
            "--user-lon",     fmt::format("{:.7f}", user.longitudeDeg),
            "--user-heading", fmt::format("{}", user.headingDeg),
            "--ground-ft",    fmt::format("{}", user.groundAltitudeFt),
            "--user-title",   user.title,
            "--user-model",   user.atcModel,
            "--user-atc-id",  user.atcId,
            "--map",          mapFile.string(),
            "--scenario",     scenarioFile.string()};
}

// Sets the setting's value attribute, appending its element when it is missing.
void lf_setParameter(pugi::xml_node parameters, std::string_view key, std::string_view value) {
    // The first element of that name is changed and the search ends, so a second call with the
    // same key changes the value and adds no double.
    for (pugi::xml_node p : parameters.children("parameter"))
        if (key == p.attribute("name").value()) {
            // pugixml wants zero-terminated text, which a string_view does not promise, so a
            // string is made of it.
            p.attribute("value").set_value(std::string(value).c_str());
            return;
        }
    gf_addXmlParameter(parameters, key, value);
}

} // namespace

// The paths hang off the member root, as rootFolder has been moved out by then, which needs root
// to be declared before them. Nothing is created on disk here.
World::World(fs::path rootFolder)
    : root(std::move(rootFolder)), prefix(root / "prefix"), work(root / "work"), standins(root / "standins") {}

fs::path World::appData() const {
    return prefix / "drive_c" / "users" / lf_loginName() / "AppData" / "Roaming";
}
fs::path World::userData() const {
    return appData() / "VLMR_P3D";
}
fs::path World::simFolder() const {
    return prefix / "drive_c" / "Program Files" / "Lockheed Martin" / "Prepar3D v5";
}
fs::path World::scenarioFile() const {
    return standins / "scenario.json";
}
fs::path World::mapFile() const {
    return standins / "map.json";
}
fs::path World::downloadFolder() const {
    return standins / "download";
}
fs::path World::simArgumentsFile() const {
    return standins / "sim.args";
}

namespace {

// Aircraft circling the field at 140 kt, one circle of about 7 km radius in the scenario's period, so that
// the repeat goes on without a seam; all within the 8 nm range of a user on the ground, their centres and
// heights spread over 6 km and from 3000 to 12000 ft.
void lf_addCirclingAircraft(rtstandin::Scenario &scenario, int count) {
    // Sixty legs of 10 s turn 6 degrees each, a full 360, and so end where they began. 140 kt for
    // 600 s is about 43.2 km, the way round a circle of 6.9 km radius.
    constexpr int legs = 60;
    for (int k = 0; k < count; ++k) {
        // The path starts at this point. The grid has 10 by 10 points 600 m apart and repeats
        // after 100 aircraft, the height after 30: number 23 starts 1200 m south and 1800 m west
        // at 9900 ft.
        const Metres centre{-3000.0 + (k % 10) * 600.0, -3000.0 + (k / 10 % 10) * 600.0};
        rtstandin::PathBuilder path(arpLat, arpLon, 0, centre.north, centre.east, 3000 + (k * 300) % 9000);
        for (int leg = 0; leg < legs; ++leg)
            path.move(scenario.period / legs, (k * 7 + leg * 360 / legs) % 360, 140, 140, 0);
        // Addresses from 4c0000 and callsigns from KLM4000 upwards meet none of those written out
        // in worldScenario.
        scenario.flights.push_back(rtstandin::gf_makeFlight(
            fmt::format("{:06x}", 0x4c0000 + k), fmt::format("KLM{}", 4000 + k), "B738", "", "AMS", "LHR", "A3", path));
    }
}

} // namespace

rtstandin::Scenario worldScenario(double start, int circlingAircraft) {
    rtstandin::Scenario scenario;
    scenario.start = start;
    // Set before lf_addCirclingAircraft, which divides it into its legs. The longest path written
    // out below, the landing, lasts 518 s and so fits in.
    scenario.period = 600;
    scenario.metar = "EHAM";
    scenario.qnh = 1016;
    const std::vector<StandPlace> stands = lf_stands();
    auto from = [&](double t, Metres m, double altitudeFt) {
        return PathBuilder(arpLat, arpLon, t, m.north, m.east, altitudeFt);
    };
    auto &flights = scenario.flights;

    // Lined up on runway 24: take-off roll at 30 s, climb-out.
    flights.push_back(rtstandin::gf_makeFlight(
        "484507", "KLM1599", "B738", "PH-BXE", "AMS", "LHR", "A3",
        from(0, threshold24, fieldFt).hold(30, 240).move(35, 240, 0, 150, 0).move(240, 240, 160, 250, 2500)));
    // From stand D5: parked, pushed back, taxi to runway 24, take-off and climb-out.
    const Metres d5 = lf_stand(stands, "D5").at;
    // The legs lead to the runway: from 350 north, 500 east, the push-back goes 62 m south, the
    // taxi 617 m east, and the last 154 m on heading 129 end near 191 north, 1237 east, within 30
    // m of threshold24. The take-off roll starts at 230 s, 200 s after the one above.
    flights.push_back(rtstandin::gf_makeFlight("484506", "KLM1023", "B738", "PH-BXF", "AMS", "LHR", "A3",
                                               from(0, d5, fieldFt)
                                                   .hold(40, 0)
                                                   .move(40, 180, 3, 3, 0)
                                                   .hold(20, 0)
                                                   .move(80, 90, 15, 15, 0)
                                                   .move(30, 129, 10, 10, 0)
                                                   .hold(20, 240)
                                                   .move(35, 240, 0, 150, 0)
                                                   .move(200, 240, 160, 250, 2500)));
    // On a five-mile final for runway 24: landing, roll-out, taxi to stand E7.
    flights.push_back(rtstandin::gf_makeFlight("4845a1", "KLM1342", "E190", "PH-EZA", "CDG", "AMS", "A3",
                                               from(0, {threshold24.north + 4630, threshold24.east + 8019}, 1500)
                                                   .move(128, 240, 140, 135, -700)
                                                   .move(30, 240, 130, 20, 0)
                                                   .move(60, 320, 15, 15, 0)
                                                   .hold(300, 180)));
    // Overflights north and south of the field, a helicopter south of it.
    flights.push_back(rtstandin::gf_makeFlight("3c6444", "DLH4CK", "A321", "D-AISP", "FRA", "LHR", "A3",
                                               from(0, {6000, 12000}, 10000).move(300, 270, 280, 280, 0)));
    flights.push_back(rtstandin::gf_makeFlight("a0f1bb", "UAL71", "B772", "N771UA", "EWR", "FRA", "A5",
                                               from(0, {9000, -6000}, 37000).move(300, 160, 470, 470, 0)));
    // Four legs of 120 s at 100 kt, 6.2 km each, on headings 90, 0, 270 and 180 form a square that
    // closes after 480 s. Origin and destination are left empty.
    flights.push_back(rtstandin::gf_makeFlight("4851c2", "PHULP", "EC35", "PH-ULP", "", "", "A7",
                                               from(0, {-1500, 500}, 1000)
                                                   .move(120, 90, 100, 100, 0)
                                                   .move(120, 0, 100, 100, 0)
                                                   .move(120, 270, 100, 100, 0)
                                                   .move(120, 180, 100, 100, 0)));
    // Traffic the program must drop: a glider and a ground vehicle.
    flights.push_back(rtstandin::gf_makeFlight("485f01", "PH1234", "GLID", "PH-1234", "", "", "B1",
                                               from(0, {-6000, 3000}, 2000).move(400, 45, 50, 50, -100)));
    flights.push_back(rtstandin::gf_makeFlight("48ff01", "FOLLOWME", "GRND", "", "", "", "C1",
                                               from(0, {300, 300}, fieldFt).move(300, 90, 20, 20, 0)));

    auto parked = [&](std::string hex, std::string_view stand, std::string type, std::string registration,
                      std::string callsign, double seenAgo) {
        rtstandin::ParkedAircraft p;
        p.hex = std::move(hex);
        std::tie(p.lat, p.lon) = lf_position(lf_stand(stands, stand).at);
        p.stand = std::string(stand);
        p.type = std::move(type);
        p.registration = std::move(registration);
        p.callsign = std::move(callsign);
        p.seenAgo = seenAgo;
        scenario.parked.push_back(std::move(p));
    };
    // Airline and type agree with the history lf_stands gives each of these stands: E2 has KLM and
    // B744 there, D7 has KLM and B738.
    parked("484c5a", "E2", "B744", "PH-BFT", "KLM685", 600);
    parked("4844b1", "E5", "B772", "PH-BQA", "KLM591", 3600);
    parked("484cb8", "E3", "A332", "PH-AOA", "KLM1711", 7200);
    parked("4841d4", "D7", "B738", "PH-BXA", "KLM1105", 1800);
    lf_addCirclingAircraft(scenario, circlingAircraft);
    return scenario;
}

// The flights written out in worldScenario, in their order there, without the glider and the
// ground vehicle. Parked and circling aircraft are not listed; another flight that is to be shown
// needs its callsign here as well.
std::vector<std::string> worldShownCallsigns() {
    return {"KLM1599", "KLM1023", "KLM1342", "DLH4CK", "UAL71", "PHULP"};
}

simstandin::SimOptions worldSimOptions() {
    simstandin::SimOptions options;
    options.realTime = true;
    // A copy, as the list it is found in is a temporary that is gone after this statement; a
    // reference would dangle.
    const StandPlace stand = lf_stand(lf_stands(), worldUserStand);
    std::tie(options.user.latitudeDeg, options.user.longitudeDeg) = lf_position(stand.at);
    options.user.headingDeg = stand.headingDeg;
    options.user.groundAltitudeFt = fieldFt;
    options.user.altitudeFt = fieldFt + options.user.staticCgFt;
    options.user.atcId = "PH-USR";
    return options;
}

rtstandin::ReportNoise worldNoise() {
    rtstandin::ReportNoise noise;
    noise.seed = 55;
    return noise;
}

void writeWorld(const World &world, double scenarioStart, int circlingAircraft, bool cleanTracks) {
    const std::vector<StandPlace> stands = lf_stands();
    // SetupPath leads a Windows program to World::simFolder. The value has single backslashes, as
    // the registry writer does the escaping.
    writeRegistryFile(world.prefix / "system.reg",
                      {{"SOFTWARE\\Lockheed Martin\\Prepar3D v5", {{"SetupPath", setupPath}}}});
    fs::create_directories(world.simFolder() / "Scenery");
    lf_writeLiveries(world.simFolder() / "SimObjects" / "Airplanes");
    writeFileText(world.appData() / "InsideSystems" / "RealTraffic.lic",
                  fmt::format(R"({{"License":"{}","Name":"Demo"}})", worldLicense));
    // Created without a parameters.xml, so on a fresh root writeWorldEndpoints takes its branch
    // for the first start.
    fs::create_directories(world.userData());

    fs::create_directories(world.work / "docs");
    writeFileText(world.work / "docs" / "README.txt", "The program's working folder.\n");
    lf_writeDataBase(world.work);
    lf_writeAirportsList(world.work / "input" / "airports_p3d.xml");
    for (const char *folder : {"stock", "ORBX", "thirdparty"})
        fs::create_directories(world.work / "airports" / "archive" / folder);
    lf_writeParkingFile(world.work / "airports" / "archive" / "stock" / "EHAM.xml", stands);

    rtstandin::Scenario scenario = worldScenario(scenarioStart, circlingAircraft);
    // Set before the scenario is turned into text; with cleanTracks it keeps the noise a Scenario
    // has by default.
    if (!cleanTracks) scenario.noise = worldNoise();
    writeFileText(world.scenarioFile(), rtstandin::gf_scenarioJson(scenario));
    lf_writeMap(world.mapFile(), stands);
    lf_writeDownloads(world.downloadFolder());
    std::string arguments;
    // One argument per line, each ended by a line feed, so no argument may contain one.
    for (const std::string &argument : lf_simArguments(worldSimOptions(), world.mapFile(), world.scenarioFile()))
        arguments += argument + "\n";
    writeFileText(world.simArgumentsFile(), arguments);
}

void writeWorldEndpoints(const World &world, std::uint16_t simPort, const std::string &rtBaseUrl,
                         const std::string &downloadBaseUrl) {
    writeFileText(world.work / "SimConnect.cfg",
                  fmt::format("[SimConnect]\r\nProtocol=IPv4\r\nAddress=127.0.0.1\r\nPort={}\r\n", simPort));
    const fs::path path = world.userData() / "parameters.xml";
    pugi::xml_document doc;
    // A file that is missing or cannot be parsed starts afresh; reset drops what a failed parse
    // may have left in the document. A file that loads keeps its other settings, so what was saved
    // there survives a second call.
    if (!doc.load_file(path.c_str())) {
        doc.reset();
        pugi::xml_node parameters = doc.append_child("parameters");
        // The first start: the liveries of the installation scanned from its folder, the add-on airport
        // scan left out, the data of the download server's versions in place.
        lf_setParameter(parameters, "LIG_AUTOMATIC", "false");
        lf_setParameter(parameters, "lfolder0", liveriesFolderText);
        lf_setParameter(parameters, "SCAN_AIRPORTS", "false");
        lf_setParameter(parameters, "DBASE_VERSION", "1.0.0");
        lf_setParameter(parameters, "ARCHIVE_VERSION", "1.0.0");
    }
    pugi::xml_node parameters = doc.child("parameters");
    // Written on every call, as the two addresses may differ from one start to the next.
    lf_setParameter(parameters, "RT_API_URL", rtBaseUrl);
    lf_setParameter(parameters, "downloadBaseUrl", downloadBaseUrl);
    // save_file creates no folders, so this comes before it and also serves a call made without
    // writeWorld.
    fs::create_directories(world.userData());
    if (!doc.save_file(path.c_str())) throw std::runtime_error("cannot write " + path.string());
}

} // namespace ozk::test
