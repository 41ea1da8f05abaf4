// The stands of an airport and their history, and the airport parking file that stores them: an XML
// file of three top-level elements (meta, parameters, parkpositions) named {ICAO}.xml.
#pragma once

#include "core/geodesy.h"
#include "core/slots.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

// One history entry ("option") of a stand: an aircraft that stood there on one weekday during a set
// of half-hours.
struct StandOption {
    std::string airline;
    std::string type;
    std::string registration;
    std::string callsignA;       // callsign, or the first callsign of a couple
    std::string callsignB;       // second callsign of a couple; may be empty
    std::uint64_t halfHours = 0; // bit n = half-hour slot n (0..47)
    std::int32_t id = 0;         // 1..k within the stand, in list order
    std::int32_t weekday = 0;    // 1..7, Monday = 1
    bool learned = false;        // learned by the program
    bool soft = false;           // learned from an aircraft that vanished near the airport
    bool fake = false;           // invented by the fake fill; run time only, never saved
    // Refused by the static search (its aircraft stands elsewhere or flies): every search passes it over
    // until the next parking adjustment or the next read of the stands; an entry is enabled while it is
    // not refused. The learning still extends it. Run time only; the entry itself stays in the history
    // and in the learned file.
    bool refused = false;
};

// An option being recorded for one live aircraft on a stand.
struct OptionInProgress {
    std::int32_t key = 0;
    ozk::SlotTime slot; // the half-hour last recorded
    std::int32_t optionId = 0;
};

// Degrees, and the heading in radians.
struct StandPosition {
    double lat = 0.0;
    double lon = 0.0;
    double heading = 0.0;
};

// One parking position of the park airport.
struct Stand {
    // The radius is given in metres and kept in nautical miles.
    Stand(std::string parkposId, std::vector<StandOption> options, StandPosition position, double radiusM, bool cargo,
          bool ramp, bool heli);

    // The aircraft (radius in nautical miles) is at most 1.8 m larger than the stand and less than half
    // a size step smaller.
    bool isBestFit(double aircraftRadiusNm) const;
    // Taken by a static or parked aircraft: taken set here and adjacentTaken on every stand of the
    // adjacent list (engine, main-loop thread).
    void markTaken();

    std::vector<StandOption> options;
    std::unordered_map<std::int32_t, OptionInProgress> realOptionsInProgress;
    std::unordered_map<std::int32_t, OptionInProgress> softOptionsInProgress;
    std::string parkposId;
    std::vector<std::int32_t> adjacent; // sids of the stands that overlap this one
    double lat = 0.0;
    double lon = 0.0;
    double heading = 0.0; // radians
    double radius = 0.0;  // nautical miles
    std::int32_t sid = 0; // 1..n within stands; 0 until numbered
    bool manual = false;
    bool radiusChange = false;
    bool cargoChange = false;
    bool renamePending = false;
    // Run-time marks of the engine; never in a file.
    bool taken = false;
    bool occupiedByLive = false;
    bool reservedForUser = false;
    bool adjacentTaken = false;
    bool cargo = false;
    bool ramp = false;
    bool heli = false;
};

// What one parking file is written from.
struct AirportFile {
    std::string icao;
    std::string airportName;
    std::string bglPath;
    std::string publisher; // "stock", "ORBX", a publisher's name or "unknown"
    std::int32_t rtTrafficWeek = 0;
    std::int32_t qfReal = -1;
    std::int32_t qfSoft = -1;
    std::int32_t altitude = 0; // feet
    std::vector<Stand> stands;
};

// The rating of an airport's history, each value 0..100 or -1 for no data. As one 64-bit value real
// is the low and soft the high half.
struct QualityFactor {
    std::int32_t real = -1;
    std::int32_t soft = -1;

    std::uint64_t packed() const {
        return static_cast<std::uint32_t>(real) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(soft)) << 32;
    }
    static QualityFactor unpacked(std::uint64_t value) {
        return {static_cast<std::int32_t>(value & 0xFFFFFFFFu), static_cast<std::int32_t>(value >> 32)};
    }
    friend bool operator==(const QualityFactor &, const QualityFactor &) = default;
};

// The stands of the park airport.
extern std::vector<Stand> stands;
// The park airport's learned file is handmade data: learned files are then written in full.
extern bool apfHandmade;

// No stand is a nautical mile wide; a larger radius is no stand's.
inline constexpr double maxStandRadiusM = 1852.0;

// The checks of a stand's values as a file gives them: null when sound, else the attribute of the first
// that is no finite number in its range, or that would not come back from the writer (a radius of
// 0.04 m is written as 0.0). The radius lies above 0 and up to maxStandRadiusM, the heading within one
// turn either way.
const char *gf_invalidStandValue(double lat, double lon, double headingDeg, double radiusM);
const char *gf_invalidRadius(double radiusM);
// The marked line "stand {} in {} skipped: {} \"{}\" is not valid" of the parkpos, the file and the
// attribute.
void gf_logSkippedStand(pugi::xml_node parkpos, const std::filesystem::path &file, const char *attribute);
// The position as the writer keeps it (six decimals), read back.
ozk::LatLon gf_positionAsWritten(ozk::LatLon position);

// Appends one Stand per parkpos of the document's parkpositions to stands. A repeated id throws
// ozk::UserErrorException 94; the stands read before it stay. A stand with a value that
// gf_invalidStandValue refuses is skipped (gf_logSkippedStand).
void lf_readParkPositions(const pugi::xml_document &doc, const std::filesystem::path &file);
// The airl and type attributes of an opt element.
std::pair<std::string, std::string> lf_optAirlineType(pugi::xml_node opt);
// Airline and type of an entry of the registration: the data base's type and airline (its operator
// airline when it has one) when it knows the registration, else the ones given.
std::pair<std::string, std::string> gf_registrationAirlineType(const std::string &registration, std::string airline,
                                                               std::string type);
// One opt element as the parking file reader builds it: callsigns (split at the colon), registration,
// airline and type, soft, weekday and half-hours; id 0 and not learned.
StandOption lf_readOpt(pugi::xml_node opt);

// One parameter of the top-level parameters element; empty when the file has no such parameter.
std::optional<bool> lf_apfBoolParameter(const pugi::xml_document &doc, std::string_view key);
std::optional<std::int32_t> lf_apfIntParameter(const pugi::xml_document &doc, std::string_view key);
std::optional<std::string> lf_apfStringParameter(const pugi::xml_document &doc, std::string_view key);

// Writes the whole file (a learned file with the parking settings and the stands' history), and after
// the stands the parkpos children of passedOver as they are; true when it was saved. The file is replaced
// only once the new one is complete.
bool gf_writeApf(const AirportFile &file, const std::filesystem::path &path, bool learned,
                 pugi::xml_node passedOver = {});
bool lf_writeApfParameters(pugi::xml_document &doc, const AirportFile &file, bool learned);
void lf_writeParkPos(pugi::xml_node parkpositions, const Stand &stand, bool learned);
void lf_writeOpt(pugi::xml_node parkpos, const StandOption &option);
