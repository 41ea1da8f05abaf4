// Where the SimConnect client finds its server: SimConnect.cfg in the working folder.
#pragma once

#include "platform/simconnect/simconnect.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ozk {

struct SimConnectServer {
    std::string address = "127.0.0.1";
    std::uint16_t port = SIMCONNECT_DEFAULT_PORT;
};

// Reads section [SimConnect] (index 0) or [SimConnect.N] of the file: keys Protocol, Address and
// Port, names case-blind, ';' starts a comment. No file or no such section: the defaults. A
// section whose Protocol is not IPv4, or whose Port is not a number from 1 to 65535: none.
std::optional<SimConnectServer> gf_readSimConnectCfg(const std::filesystem::path &file, DWORD configIndex);

} // namespace ozk
