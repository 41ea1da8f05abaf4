// vlmr-sim: the stand-in simulator as a program, serving SimConnect on 127.0.0.1 in real time until
// it is interrupted; then it says QUIT to its clients, as a simulator that shuts down does. Every 10
// seconds it prints what it saw of the clients' live aircraft: their sideways steps on the ground and
// their creations beyond the first. Every minute it prints the turns on the spot of rolling aircraft in
// that minute, and, given the traffic service's scenario, how far the aircraft were behind their reports,
// the worst bank on straight legs and the worst vertical rate in level flight (motion_watch.h and
// truth_watch.h say how each is counted).
#include "platform/clock.h"
#include "platform/simconnect/simconnect.h"
#include "standins/simulator/motion_watch.h"
#include "standins/simulator/picture.h"
#include "standins/simulator/sim_server.h"
#include "standins/simulator/truth_watch.h"
#include "standins/traffic_service/scenario.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

namespace {

using ozk::simstandin::SimOptions;

// %PORT% is a placeholder, not a format field; main replaces it with the default port before it
// prints the text.
constexpr std::string_view usage = R"(usage: vlmr-sim [options]
  --port N                 TCP port on 127.0.0.1 (0: any free port; default %PORT%)
  --app-name TEXT          application name in the OPEN reply
  --app-version A.B.C.D    application version in the OPEN reply
  --simconnect-version A.B.C.D
  --fps N                  frames per second
  --user-lat DEG --user-lon DEG --user-heading DEG
  --user-alt FT            user aircraft altitude (default: parked on the ground)
  --user-speed KT          ground speed along the heading (0: parked)
  --ground-ft FT           ground elevation under the user aircraft
  --user-title TEXT --user-model TEXT --user-atc-id TEXT
  --titles FILE            installed aircraft titles, one a line; other titles are refused
  --no-flight              no flight running (Sim reports 0)
  --log                    print every client call
  --picture FILE           at the end, a PNG picture of the AI aircraft, their tracks and the user aircraft
  --map FILE               the map under the picture (JSON: title, runways, stands, labels)
  --scenario FILE          the traffic service's scenario file, with its start: the live aircraft are
                           measured against its flights' true paths
)";

// A volatile sig_atomic_t is a type that C++ lets a signal handler write while the main loop reads
// it. Zero means keep running.
volatile std::sig_atomic_t stopSignal = 0;

// Stores the number and does nothing more, since printing or closing connections is not allowed in
// a handler. The main loop sees the value at its next check and does the shutdown itself.
void lf_onSignal(int signal) {
    stopSignal = signal;
}

// Takes the whole text or throws: strtod leaves end at the first character it could not use, so
// "12.5" passes, while "12kt" (stops at the k) and "" (nothing converted) are refused with the
// option's name in the message.
double lf_number(std::string_view option, const char *text) {
    char *end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0') throw std::invalid_argument(fmt::format("{}: not a number: {}", option, text));
    return value;
}

ozk::simstandin::VersionQuad lf_versionQuad(std::string_view option, const std::string &text) {
    ozk::simstandin::VersionQuad quad{};
    unsigned parts[4] = {};
    char tail = 0;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4)
        throw std::invalid_argument(fmt::format("{}: expected A.B.C.D: {}", option, text));
    for (int k = 0; k < 4; ++k)
        quad[k] = parts[k];
    return quad;
}

// Throws when the file can't be opened; an empty file gives an empty list. Titles keep their
// order, and spaces within or around them are kept.
std::vector<std::string> lf_readTitles(const std::string &file) {
    std::ifstream in(file);
    if (!in) throw std::invalid_argument(fmt::format("--titles: cannot read {}", file));
    std::vector<std::string> titles;
    for (std::string line; std::getline(in, line);) {
        // getline removes the newline but leaves the carriage return of a Windows line ending,
        // which would make the title differ from the one a client asks for. It goes before the
        // empty check so that a blank line in such a file is dropped too.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) titles.push_back(line);
    }
    return titles;
}

// An empty path means no picture is kept or written. A map path is loaded even then, so a bad map
// file stops the program at the start.
struct PictureOptions {
    std::string path;
    std::string mapPath;
};

// The minute's line of what was seen of the live aircraft.
std::string lf_minuteLine(int minute, std::int64_t turnsOnTheSpot,
                          const std::optional<ozk::simstandin::TruthMinute> &truth) {
    std::string line = fmt::format("minute {}: turns on the spot of rolling aircraft: {}", minute, turnsOnTheSpot);
    // Without a scenario there are no true paths to measure against, so the line ends after the
    // turns.
    if (!truth) return line;
    // A time that rounds to 0.0 reads so, never -0.0.
    const auto seconds = [](double value) { return std::abs(value) < 0.05 ? 0.0 : value; };
    // With no aircraft measured the two times have no meaning, so words take their place. The bank
    // and the vertical rate below are optional on their own, because a minute may have aircraft in
    // it but no straight leg or no level flight.
    if (truth->aircraft == 0)
        line += "; behind their reports: no aircraft";
    else
        line += fmt::format("; behind their reports: {:.1f} s median, {:.1f} s worst of {} aircraft",
                            seconds(truth->behindMedianS), seconds(truth->behindWorstS), truth->aircraft);
    line += truth->straightBankDeg
                ? fmt::format("; worst bank on straight legs: {:.1f} degrees", *truth->straightBankDeg)
                : std::string("; worst bank on straight legs: none flown");
    line += truth->levelVerticalFpm
                ? fmt::format("; worst vertical rate in level flight: {:.0f} fpm", *truth->levelVerticalFpm)
                : std::string("; worst vertical rate in level flight: none flown");
    return line;
}

// Returns the server's options and fills the three reference parameters with what main itself
// uses. It throws std::invalid_argument on the first bad option; when an option is repeated, the
// last one counts.
SimOptions lf_parse(int argc, char **argv, bool &log, PictureOptions &picture, std::string &scenarioPath) {
    SimOptions options;
    options.port = SIMCONNECT_DEFAULT_PORT;
    options.realTime = true;
    options.keepCallLog = false;
    // Kept apart until all options are read, because the default altitude depends on --ground-ft,
    // which may come later on the command line.
    std::optional<double> userAltitude;
    for (int k = 1; k < argc; ++k) {
        const std::string_view option = argv[k];
        if (option == "--log") {
            log = true;
            continue;
        }
        if (option == "--no-flight") {
            options.flightRunning = false;
            continue;
        }
        // The options that take a value. A new one needs an entry here and a branch in the chain
        // below: without the entry it is refused as unknown, and without the branch its value
        // would be read as a titles file.
        constexpr std::string_view valued[] = {"--port",       "--app-name",    "--app-version", "--simconnect-version",
                                               "--fps",        "--user-lat",    "--user-lon",    "--user-heading",
                                               "--user-alt",   "--user-speed",  "--ground-ft",   "--user-title",
                                               "--user-model", "--user-atc-id", "--titles",      "--picture",
                                               "--map",        "--scenario"};
        if (std::find(std::begin(valued), std::end(valued), option) == std::end(valued))
            throw std::invalid_argument(fmt::format("unknown option {}", option));
        if (k + 1 >= argc) throw std::invalid_argument(fmt::format("{}: value missing", option));
        // The next argument is taken as the value whatever it looks like, so "--user-lon -5.2"
        // works, and "--port --log" fails because "--log" is not a number.
        const char *value = argv[++k];
        auto &user = options.user;
        if (option == "--port") {
            const double port = lf_number(option, value);
            // The range is tested before the conversion to int, which is undefined for a double
            // that does not fit. The last test refuses fractions: 500.5 becomes 500 and differs.
            if (port < 0 || port > 65535 || port != static_cast<int>(port))
                throw std::invalid_argument(fmt::format("--port: not a port: {}", value));
            options.port = static_cast<std::uint16_t>(port);
        } else if (option == "--app-name") {
            options.appName = value;
        } else if (option == "--app-version") {
            options.appVersion = lf_versionQuad(option, value);
        } else if (option == "--simconnect-version") {
            options.simConnectVersion = lf_versionQuad(option, value);
        } else if (option == "--fps") {
            options.frameRate = static_cast<float>(lf_number(option, value));
            // Written as a negated range so that "nan", which strtod accepts, is refused as well:
            // each comparison with it is false.
            if (!(options.frameRate >= 1 && options.frameRate <= 1000))
                throw std::invalid_argument("--fps: from 1 to 1000");
        } else if (option == "--user-lat") {
            user.latitudeDeg = lf_number(option, value);
        } else if (option == "--user-lon") {
            user.longitudeDeg = lf_number(option, value);
        } else if (option == "--user-heading") {
            user.headingDeg = lf_number(option, value);
        } else if (option == "--user-alt") {
            userAltitude = lf_number(option, value);
        } else if (option == "--user-speed") {
            // One value sets both speeds, so the user aircraft flies as if there were no wind.
            user.groundSpeedKt = user.airspeedKt = lf_number(option, value);
        } else if (option == "--ground-ft") {
            user.groundAltitudeFt = lf_number(option, value);
        } else if (option == "--user-title") {
            user.title = value;
        } else if (option == "--user-model") {
            user.atcModel = value;
        } else if (option == "--user-atc-id") {
            user.atcId = value;
        } else if (option == "--picture") {
            picture.path = value;
        } else if (option == "--map") {
            picture.mapPath = value;
        } else if (option == "--scenario") {
            scenarioPath = value;
        } else {
            // This can only be --titles, as the list above has let no other option through to
            // here.
            options.installedTitles = lf_readTitles(value);
        }
    }
    // With no --user-alt the aircraft stands on its wheels: the altitude is that of its centre of
    // gravity, so with ground at 364 ft and a static height of 6 ft it is 370 ft.
    options.user.altitudeFt = userAltitude.value_or(options.user.groundAltitudeFt + options.user.staticCgFt);
    return options;
}

} // namespace

int main(int argc, char **argv) {
    bool log = false;
    SimOptions options;
    PictureOptions pictureOptions;
    std::string scenarioPath;
    ozk::simstandin::PictureMap map;
    std::unique_ptr<ozk::simstandin::TruthWatch> truth;
    // All input is read and checked before the server exists, so a mistake ends the program with
    // the usage text and exit code 2 before any client can connect.
    try {
        options = lf_parse(argc, argv, log, pictureOptions, scenarioPath);
        if (!pictureOptions.mapPath.empty()) map = ozk::simstandin::gf_loadPictureMap(pictureOptions.mapPath);
        if (!scenarioPath.empty()) {
            // The inner try puts the option's name before the loader's message and passes it on to
            // the outer handler.
            try {
                truth = std::make_unique<ozk::simstandin::TruthWatch>(ozk::rtstandin::gf_loadScenario(scenarioPath));
            } catch (const std::exception &error) {
                throw std::invalid_argument(fmt::format("--scenario: {}", error.what()));
            }
        }
    } catch (const std::exception &error) {
        std::string text(usage);
        // The 6 is the length of "%PORT%". The placeholder must stay in the usage text, as replace
        // throws when find returns npos.
        text.replace(text.find("%PORT%"), 6, std::to_string(SIMCONNECT_DEFAULT_PORT));
        std::cerr << "vlmr-sim: " << error.what() << "\n" << text;
        return 2;
    }
    // The callback has to be set before the options are moved into the server. Each line is
    // flushed so that a reader of a pipe sees the calls as they come.
    if (log) {
        options.onCall = [](const ozk::simstandin::CallRecord &call) {
            std::cout << fmt::format("client {} #{} {}({})\n", call.client, call.packetId, call.function,
                                     call.arguments)
                      << std::flush;
        };
    }
    // Set before the server starts, so an interrupt during startup is remembered and the loop
    // below ends at its first check.
    std::signal(SIGINT, lf_onSignal);
    std::signal(SIGTERM, lf_onSignal);
    try {
        // The options are moved from here on and must not be read again; what the loop needs is in
        // pictureOptions and truth.
        ozk::simstandin::SimServer server(std::move(options));
        std::cout << "listening on 127.0.0.1:" << server.port() << std::endl;
        ozk::simstandin::TrafficPicture picture;
        ozk::simstandin::MotionWatch watch;
        // Sampled only while a client is connected: a closed client's aircraft leave with it, and the
        // picture keeps the last view of them instead of showing every one gone.
        const auto sample = [&] {
            if (server.clientCount() == 0) return;
            const auto objects = server.objects();
            if (!pictureOptions.path.empty()) picture.sample(server.user(), objects);
            watch.sample(objects);
            // The scenario's true paths are compared by wall clock, passed as seconds since the
            // epoch with their fraction.
            if (truth) truth->sample(objects, std::chrono::duration<double>(gf_systemNow().time_since_epoch()).count());
        };
        // Every 10 seconds, the motion seen of the live aircraft so far; every minute, that of the minute.
        std::int64_t turnsBefore = 0;
        // One tick is a sleep of 100 ms plus the work done, so the periods below are slightly
        // longer than their nominal 1, 10 and 60 seconds. A signal is acted on within about one
        // tick.
        for (int ticks = 0; stopSignal == 0; ++ticks) {
            if (ticks % 10 == 0) sample();
            // Testing for 99 rather than 0 puts the first report at the end of the first ten
            // seconds, not at the start. These two counts are totals since the program began.
            if (ticks % 100 == 99)
                std::cout << fmt::format("live aircraft: {} sideways steps on the ground, {} creations beyond the "
                                         "first\n",
                                         watch.sidewaysSteps(), watch.repeatedCreations())
                          << std::flush;
            // Tick 599 closes minute 1, as (599 + 1) / 600 is 1, and tick 1199 closes minute 2.
            if (ticks % 600 == 599) {
                std::optional<ozk::simstandin::TruthMinute> minute;
                if (truth) minute = truth->takeMinute();
                std::cout << lf_minuteLine((ticks + 1) / 600, watch.turnsOnTheSpot() - turnsBefore, minute)
                          << std::endl;
                // The watch counts turns over the whole run, so the minute's share is a
                // difference: with 5 turns after one minute and 7 after the next, the second line
                // shows 2. The value is stored after printing for that reason.
                turnsBefore = watch.turnsOnTheSpot();
            }
            gf_sleepFor(std::chrono::milliseconds(100));
        }
        if (!pictureOptions.path.empty()) {
            // One more sample, so that the picture shows the aircraft where they are now and not
            // up to a second ago. It has to come before quit(), while the clients are still
            // connected.
            sample();
            if (picture.write(pictureOptions.path, map))
                std::cout << "picture written: " << pictureOptions.path << std::endl;
            else
                std::cerr << "vlmr-sim: the picture could not be written: " << pictureOptions.path << "\n";
        }
        server.quit();
        // Gives the clients up to a second to close their connections after the QUIT before the
        // server is destroyed; one that stays connected can't hold up the exit longer.
        server.waitUntil([&] { return server.connectionCount() == 0; }, std::chrono::milliseconds(1000));
    } catch (const std::runtime_error &error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
