// vlmr-rt: the stand-in traffic service as a program, serving on 127.0.0.1 in real time until it is
// interrupted.
#include "platform/clock.h"
#include "standins/traffic_service/rt_server.h"

#include <fmt/format.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using ozk::rtstandin::RtOptions;

constexpr std::string_view usage = R"(usage: vlmr-rt [options]
  --port N          TCP port on 127.0.0.1 (0: any free port; default 0)
  --scenario FILE   scenario file (default: the built-in traffic around EHAM)
  --license KEY     a key the sign-in accepts (repeatable; default: any key)
  --rrl MS          traffic request rate in the replies (default 2000)
  --wrrl MS         weather request rate in the replies (default 2000)
  --expiry DAYS     days the keys stay valid (default 30)
)";

// The handler may only do what is allowed at interrupt time, so it stores the signal number in
// this flag and main does the rest.
volatile std::sig_atomic_t stopSignal = 0;

void lf_onSignal(int signal) {
    stopSignal = signal;
}

// std::stoi stops at the first character that is no digit, so the count of characters used is
// compared with the length: "80x" uses 2 of 3 and is refused. A failed conversion sets the count
// to 0, which no longer matches a non-empty text; the empty text would match, hence its own test.
int lf_integer(std::string_view option, const std::string &text, int lowest, int highest) {
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception &) {
        used = 0;
    }
    if (used != text.size() || text.empty() || value < lowest || value > highest)
        throw std::invalid_argument(fmt::format("{}: a whole number from {} to {}: {}", option, lowest, highest, text));
    return value;
}

RtOptions lf_parse(int argc, char **argv) {
    RtOptions options;
    // Arguments are taken in pairs, the inner ++k stepping over the value. A last argument without
    // a partner is therefore reported as lacking its value before its name is looked at.
    for (int k = 1; k < argc; ++k) {
        const std::string_view option = argv[k];
        if (k + 1 >= argc) throw std::invalid_argument(fmt::format("{}: value missing", option));
        const std::string value = argv[++k];
        if (option == "--port")
            options.port = static_cast<std::uint16_t>(lf_integer(option, value, 0, 65535));
        else if (option == "--scenario")
            options.scenario = ozk::rtstandin::gf_loadScenario(value);
        else if (option == "--license")
            options.licenses.insert(value);
        else if (option == "--rrl")
            options.rrlMs = lf_integer(option, value, 0, 3600000);
        else if (option == "--wrrl")
            options.wrrlMs = lf_integer(option, value, 0, 3600000);
        else if (option == "--expiry")
            options.expiryDays = lf_integer(option, value, -10000, 10000);
        else
            throw std::invalid_argument(fmt::format("unknown option {}", option));
    }
    return options;
}

} // namespace

int main(int argc, char **argv) {
    RtOptions options;
    try {
        options = lf_parse(argc, argv);
    } catch (const std::exception &error) {
        std::cerr << "vlmr-rt: " << error.what() << "\n" << usage;
        return 2;
    }
    // The handlers are in place before the server starts, so an interrupt during the start stays
    // in the flag and ends the loop below at its first test.
    std::signal(SIGINT, lf_onSignal);
    std::signal(SIGTERM, lf_onSignal);
    try {
        ozk::rtstandin::RtServer server(std::move(options));
        // With --port 0 this is the only place the chosen port shows; std::endl flushes it for a
        // reader on a pipe.
        std::cout << "listening on 127.0.0.1:" << server.port() << std::endl;
        // Leaving the block destroys the server, whose destructor stops it and joins its thread.
        while (stopSignal == 0)
            gf_sleepFor(std::chrono::milliseconds(100));
    } catch (const std::runtime_error &error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
