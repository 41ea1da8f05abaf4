/*
 * Scans an INI-style text line by line and takes the server's address and port from the section
 * matching the configuration index. The result starts from the defaults and is overwritten as keys
 * turn up, so an absent key keeps its default and a repeated one ends with its last value.
 */
#include "platform/simconnect/config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>

namespace ozk {

namespace {

std::string lf_trimmed(const std::string &text) {
    // The file is read in binary, so a CRLF line still carries its '\r' here. All-blank text comes
    // back empty.
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

std::string lf_lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

std::optional<SimConnectServer> gf_readSimConnectCfg(const std::filesystem::path &file, DWORD configIndex) {
    SimConnectServer server;
    std::ifstream in(file, std::ios::binary);
    if (!in) return server;
    // Lower case, because the section line is lowered before the comparison: index 2 looks for
    // "[simconnect.2]".
    const std::string wanted = configIndex == 0 ? "[simconnect]" : "[simconnect." + std::to_string(configIndex) + "]";
    bool inSection = false;
    std::string line;
    while (std::getline(in, line)) {
        line = lf_trimmed(line.substr(0, line.find(';')));
        if (line.empty()) continue;
        if (line.front() == '[') {
            inSection = lf_lower(line) == wanted;
            continue;
        }
        const auto equals = line.find('=');
        if (!inSection || equals == std::string::npos) continue;
        const std::string key = lf_lower(lf_trimmed(line.substr(0, equals)));
        const std::string value = lf_trimmed(line.substr(equals + 1));
        if (key == "protocol" && lf_lower(value) != "ipv4") return std::nullopt;
        if (key == "address") server.address = value;
        if (key == "port") {
            unsigned port = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
            // from_chars stops at the first non-digit, so "500x" parses as 500 but leaves end
            // short of the text's end and is refused.
            if (error != std::errc() || end != value.data() + value.size() || port == 0 || port > 65535)
                return std::nullopt;
            server.port = static_cast<std::uint16_t>(port);
        }
    }
    return server;
}

} // namespace ozk
