// Windows path texts and local paths, in one place. Drive letters resolve through the Wine prefix:
// X: is $WINEPREFIX/dosdevices/x: (Wine's links), and C: falls back to $WINEPREFIX/drive_c.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace paths {

// $WINEPREFIX, else $HOME/.wine.
std::filesystem::path winePrefix();

// The local path of a Windows path text. Backslashes become slashes; a component that does not exist
// in that exact case is looked up case-blind (ASCII letters), as Windows would; from the first
// component found neither way on, the rest is kept as written. A text without a drive letter stays
// relative.
std::filesystem::path localPath(std::string_view windowsPath);

// The Windows path text of a local file: the drive whose folder holds it (the deepest one when drive
// folders nest), else Z:, which Wine maps to the root of the local file system. An empty path gives an
// empty text.
std::string windowsPath(const std::filesystem::path &local);

} // namespace paths
