// The stand-in simulator's world as tests read and change it: the user aircraft, the AI objects, the
// options the simulator starts with and the log of the calls its clients made.
#pragma once

#include "standins/simulator/wire.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ozk::simstandin {

// SimConnect's object types; the numbers go on the wire.
enum class ObjectKind : std::uint32_t { User = 0, All = 1, Aircraft = 2, Helicopter = 3, Boat = 4, Ground = 5 };

// One client event the simulator received for an object: the simulator event's name and its data.
struct ObjectEvent {
    std::string name;
    std::int32_t data = 0;
    friend bool operator==(const ObjectEvent &, const ObjectEvent &) = default;
};

// Light bits of LIGHT STATES.
enum LightBit : std::uint32_t {
    lightNav = 0x1,
    lightBeacon = 0x2,
    lightLanding = 0x4,
    lightTaxi = 0x8,
    lightStrobe = 0x10,
    lightLogo = 0x100,
    lightCabin = 0x200,
    lightAll = 0x3FF,
};

struct SimObject {
    std::uint32_t id = 0;
    ObjectKind kind = ObjectKind::Aircraft;
    std::string title;
    std::string atcId; // the tail number given at creation
    std::string atcModel;
    double latitudeDeg = 0;
    double longitudeDeg = 0;
    double altitudeFt = 0;
    double pitchDeg = 0;
    double bankDeg = 0;
    double headingDeg = 0;
    double verticalSpeedFps = 0;
    double airspeedKt = 0;
    double groundSpeedKt = 0;
    double groundAltitudeFt = 0;
    double staticCgFt = 8;
    double staticPitchDeg = 0.5;
    double spoilersPercent = 0;
    double throttle1Percent = 0;
    double throttle2Percent = 0;
    std::uint32_t lightStates = 0;
    std::int32_t flaps = 0;
    bool gearDown = true;
    bool enginesRunning = false;
    bool released = false;
    bool frozenLatLon = false;
    bool frozenAltitude = false;
    bool frozenAttitude = false;
    std::string flightPlanPath; // the path as the client gave it
    std::vector<ObjectEvent> events;
    std::uint32_t positionSets = 0; // SetDataOnSimObject calls that reached the object
    int createdBy = -1;             // index of the client that created it; -1 for the simulator's own

    double altitudeAglFt() const { return altitudeFt - groundAltitudeFt; }
    bool onGround() const { return altitudeAglFt() <= staticCgFt + 1; }
};

// One packet a client sent, in the order received. Arguments are written in call order, texts quoted.
struct CallRecord {
    int client = 0; // 0 for the first client that connected, 1 for the next ...
    std::uint32_t packetId = 0;
    std::string function;
    std::string arguments;
};

struct SimOptions {
    std::uint16_t port = 0; // 0: any free port
    // Real time: frames at frameRate and a world second every second. Otherwise only the test's steps move time.
    bool realTime = false;
    std::string appName = "Lockheed Martin\u00AE Prepar3D\u00AE v5";
    VersionQuad appVersion{5, 3, 17, 28160};
    VersionQuad simConnectVersion{5, 3, 0, 0};
    float frameRate = 30;
    bool flightRunning = true;
    std::int64_t zuluEpochSeconds = 0; // the simulator's UTC clock; 0: the system time at start
    std::uint32_t userObjectId = 1;
    std::uint32_t firstAiObjectId = 101;
    // The user aircraft; its id is userObjectId. A ground speed above 0 moves it along its heading each second.
    SimObject user = defaultUser();
    // Titles a creation may name (compared without case); none: every title is accepted.
    std::optional<std::vector<std::string>> installedTitles;
    // Simulation variables this simulator does not know (compared without case): adding one to a data
    // definition is refused as an unrecognised name, and the definition's records come without it.
    std::vector<std::string> unknownVariables;
    double aiStaticCgFt = 8;
    double aiStaticPitchDeg = 0.5;
    bool keepCallLog = true;
    std::function<void(const CallRecord &)> onCall; // called for every packet, on the server's thread

    static SimObject defaultUser();
};

} // namespace ozk::simstandin
