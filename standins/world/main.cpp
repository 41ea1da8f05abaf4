// vlmr-world: writes the demo world below a root folder, and afterwards names the stand-ins' ports in it.
#include "platform/clock.h"
#include "tests/support/world.h"

#include <fmt/format.h>

#include <exception>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// Printed after a wrong command line and after an exception alike. The default of 32 named here is
// typed again as the initial value of lead in main, so change both together.
constexpr std::string_view usage = R"(usage:
  vlmr-world write ROOT [--lead SECONDS] [--circling N] [--clean]
      the Wine prefix, the working folder, the user data and the stand-ins' files below ROOT; the traffic
      scenario begins SECONDS before now (default 32), so that its first minute is on screen at once; N
      more aircraft circle the field for a dense sky (default 0); the traffic service reports as the real
      one does (jitter, irregular spacing with gaps, records of mixed age), with --clean every aircraft's
      exact position every 2 s
  vlmr-world connect ROOT SIM_PORT RT_URL DOWNLOAD_URL
      SimConnect.cfg and the settings that name the traffic service and the download server
)";

// stoi stops at the first character that is no digit, so used is compared with the length: "8080x"
// gives 8080 with used 4 of 5 and is refused. Text without a leading number, or with one too large
// for an int, makes stoi itself throw. The range check keeps the cast to 16 bits in main lossless.
int lf_port(const std::string &text) {
    std::size_t used = 0;
    const int port = std::stoi(text, &used);
    if (used != text.size() || port < 1 || port > 65535) throw std::invalid_argument("not a port: " + text);
    return port;
}

} // namespace

int main(int argc, char **argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() >= 2 && args[0] == "write") {
            double lead = 32;
            int circling = 0;
            bool clean = false;
            for (std::size_t k = 2; k < args.size(); ++k) {
                // Takes no value, so it is handled before the check that a value follows.
                if (args[k] == "--clean") {
                    clean = true;
                    continue;
                }
                // The options below read args[++k]; this keeps a last option without its value
                // from reading past the end.
                if (k + 1 >= args.size()) throw std::invalid_argument("unknown arguments");
                if (args[k] == "--lead")
                    lead = std::stod(args[++k]);
                else if (args[k] == "--circling")
                    circling = std::stoi(args[++k]);
                else
                    throw std::invalid_argument("unknown arguments");
            }
            if (circling < 0) throw std::invalid_argument("--circling: not a number of aircraft");
            // With the clock at 1700000032 and the default lead, the scenario starts at
            // 1700000000.
            ozk::test::writeWorld(ozk::test::World(args[1]), static_cast<double>(gf_systemSeconds()) - lead, circling,
                                  clean);
            return 0;
        }
        if (args.size() == 5 && args[0] == "connect") {
            ozk::test::writeWorldEndpoints(ozk::test::World(args[1]), static_cast<std::uint16_t>(lf_port(args[2])),
                                           args[3], args[4]);
            return 0;
        }
        std::cerr << usage;
        return 2;
    } catch (const std::exception &error) {
        std::cerr << "vlmr-world: " << error.what() << "\n" << usage;
        return 2;
    }
}
