// Wine registry files for tests and the demo world: keys with text values, written as Wine writes
// system.reg and user.reg (names and texts escaped, non-ASCII as \x escapes of UTF-16 units).
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace ozk::test {

struct RegistryKey {
    std::string path;                                       // "SOFTWARE\\Maker\\Product", single backslashes
    std::vector<std::pair<std::string, std::string>> texts; // value name ("" for the default) and UTF-8 text
};

// The text of a registry file holding the keys, with Wine's header.
std::string registryFileText(const std::vector<RegistryKey> &keys);
// Writes the file (system.reg or user.reg in a prefix).
void writeRegistryFile(const std::filesystem::path &path, const std::vector<RegistryKey> &keys);

} // namespace ozk::test
