/*
 * Builds the Windows application data paths and has paths::localPath map them into the Wine
 * prefix.
 */
#include "platform/folders.h"

#include "platform/paths.h"

#include <pwd.h>
#include <string>
#include <unistd.h>

namespace folders {

std::filesystem::path appDataFolder() {
    passwd entry{};
    passwd *user = nullptr;
    char buffer[4096];
    // getpwuid_r can return 0 without finding a user, hence the null check.
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &user) != 0 || !user || !*user->pw_name) return {};
    return paths::localPath(std::string("C:\\users\\") + user->pw_name + "\\AppData\\Roaming");
}

std::filesystem::path commonAppDataFolder() {
    return paths::localPath("C:\\ProgramData");
}

} // namespace folders
