// vlmr-dl: the stand-in download server as a program, serving a folder on 127.0.0.1 until it is
// interrupted. Its first line of output names the address it listens on.
#include "standins/download_server/download_server.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view usage = R"(usage: vlmr-dl --root DIR [options]
  --root DIR            folder whose files are served at their relative paths
  --port N              TCP port on 127.0.0.1 (default 0: any free port)
  --fail PATH=STATUS    answer PATH (as /downloads/...) with that HTTP status
  --stall PATH          send half of PATH, then nothing
  --truncate PATH       announce PATH's whole length, send half and close
  --log                 print every requested path
)";

// A signal handler may portably write a volatile sig_atomic_t; zero means that no signal has come
// yet, as signal numbers are positive.
volatile std::sig_atomic_t stopSignal = 0;

void lf_onSignal(int signal) {
    stopSignal = signal;
}

// Accepts the text only if std::stoi consumes all of it: "80x" gives used 2 for a size of 3 and is
// refused. Both bounds are allowed values; a failure throws std::invalid_argument, which main
// answers with the usage text.
int lf_wholeNumber(std::string_view option, const std::string &text, int low, int high) {
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception &) {
        // std::stoi throws different types for text without digits and for numbers beyond int; the
        // zero sends both to the one message below.
        used = 0;
    }
    if (used == 0 || used != text.size() || value < low || value > high)
        throw std::invalid_argument(std::string(option) + ": not a number from " + std::to_string(low) + " to " +
                                    std::to_string(high) + ": " + text);
    return value;
}

struct Options {
    std::string root;
    std::uint16_t port = 0;
    bool log = false;
    std::vector<std::pair<std::string, int>> failures;
    std::vector<std::string> stalls;
    std::vector<std::string> truncations;
};

Options lf_parse(int argc, char **argv) {
    Options options;
    for (int k = 1; k < argc; ++k) {
        const std::string_view option = argv[k];
        if (option == "--log") {
            options.log = true;
            continue;
        }
        // The name is checked before the value, so an unknown option in last place is reported as
        // unknown, not as lacking a value.
        if (option != "--root" && option != "--port" && option != "--fail" && option != "--stall" &&
            option != "--truncate")
            throw std::invalid_argument("unknown option " + std::string(option));
        if (k + 1 >= argc) throw std::invalid_argument(std::string(option) + ": value missing");
        // Takes the next argument whatever it looks like, so "--root --log" names a folder called
        // "--log".
        const std::string value = argv[++k];
        if (option == "--root") {
            options.root = value;
        } else if (option == "--port") {
            options.port = static_cast<std::uint16_t>(lf_wholeNumber(option, value, 0, 65535));
        } else if (option == "--fail") {
            // The last "=" separates, so a path may hold one itself: "/a=b=404" gives path "/a=b"
            // and status 404.
            const std::size_t equals = value.rfind('=');
            if (equals == std::string::npos) throw std::invalid_argument("--fail: expected PATH=STATUS: " + value);
            options.failures.emplace_back(value.substr(0, equals),
                                          lf_wholeNumber(option, value.substr(equals + 1), 100, 599));
        } else if (option == "--stall") {
            options.stalls.push_back(value);
        } else {
            options.truncations.push_back(value);
        }
    }
    if (options.root.empty()) throw std::invalid_argument("--root is required");
    return options;
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    try {
        options = lf_parse(argc, argv);
    } catch (const std::invalid_argument &error) {
        std::cerr << "vlmr-dl: " << error.what() << "\n" << usage;
        return 2;
    }
    // Installed before the server starts, so that a signal during startup still ends in the normal
    // shutdown below.
    std::signal(SIGINT, lf_onSignal);
    std::signal(SIGTERM, lf_onSignal);
    try {
        ozk::dlstandin::DownloadServer server(options.root, options.port);
        // The faults are in place before the address is printed, so a client that waits for that
        // line meets them from its first request.
        for (const auto &[path, status] : options.failures)
            server.failWith(path, status);
        for (const auto &path : options.stalls)
            server.stall(path);
        for (const auto &path : options.truncations)
            server.truncate(path);
        if (options.log) server.onRequest([](const std::string &path) { std::cout << "GET " << path << std::endl; });
        // std::endl flushes, so a parent process reading through a pipe sees the port at once.
        std::cout << "listening on 127.0.0.1:" << server.port() << std::endl;
        // The poll notices a signal within about 100 ms; leaving the block then destroys the
        // server, which ends stalled replies.
        while (stopSignal == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } catch (const std::runtime_error &error) {
        std::cerr << "vlmr-dl: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
