// Known Windows folders inside the Wine prefix, as local paths (Wine's layout).
#pragma once

#include <filesystem>

namespace folders {

// C:\users\<login name>\AppData\Roaming; empty when the login name cannot be found.
std::filesystem::path appDataFolder();
// C:\ProgramData.
std::filesystem::path commonAppDataFolder();

} // namespace folders
