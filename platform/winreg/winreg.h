// Registry reads from Wine's registry files: $WINEPREFIX/system.reg holds HKEY_LOCAL_MACHINE and
// user.reg HKEY_CURRENT_USER. A key is a line "[Software\\Maker\\Product] stamp" followed by its values,
// one a line ("name"="text", @="text" for the default value, dword:, hex: and str(N): forms). Key and
// value names compare case-blind, as Windows compares them. A missing file or key means "not found".
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace winreg {

enum class Hive { localMachine, currentUser };

// The registry file of the hive in the Wine prefix.
std::filesystem::path hiveFile(Hive hive);

// One opened key: its text values read when it is opened. In a 64-bit prefix the keys at their plain
// path are the 64-bit view (the 32-bit view lies under Wow6432Node).
class RegKey {
public:
    // The key, or none when the file cannot be read or holds no such key.
    static std::optional<RegKey> tryOpen(Hive hive, std::string_view subKey);
    // The key in the given registry file text.
    static std::optional<RegKey> tryOpenIn(std::string_view fileText, std::string_view subKey);

    // A text value (REG_SZ or REG_EXPAND_SZ) as UTF-8; none when the key has no such text value.
    std::optional<std::string> tryGetStringValue(std::string_view name) const;

private:
    // Value names lower-cased (ASCII letters), "" for the default value.
    std::map<std::string, std::string> texts_;
};

} // namespace winreg
