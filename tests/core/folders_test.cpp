/*
 * Compares the program's fixed paths with ones worked out separately: the user data paths with one
 * built from the account's name, the working folder paths with literal relative ones.
 */
#include "core/folders.h"

#include "platform/paths.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The fixed paths are built before main, from the WINEPREFIX the test program sets for itself.
TEST(Folders, UserDataFolderLiesInTheUsersAppData) {
    // The name comes from the account database, not from an environment variable, so the expected
    // path doesn't depend on how the test is started.
    const passwd *user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    const fs::path expected =
        paths::localPath(std::string("C:\\users\\") + user->pw_name + "\\AppData\\Roaming") / "VLMR_P3D";
    EXPECT_EQ(userDataFolder, expected);
    EXPECT_EQ(gf_appDataFolder() / "VLMR_P3D", userDataFolder);
    EXPECT_EQ(parametersXmlPath, (userDataFolder / "parameters.xml").string());
    EXPECT_EQ(paths::windowsPath(parametersFilePath),
              std::string("C:\\users\\") + user->pw_name + "\\AppData\\Roaming\\VLMR_P3D\\parameters.xml");
}

// A relative path is resolved against the current folder at the moment of use, so these follow a
// change of that folder.
TEST(Folders, WorkingFolderPathsAreRelative) {
    EXPECT_EQ(aigRegcodesPath, fs::path("input/regcodesAIG/AIG-regcodes.xml"));
    EXPECT_EQ(learnedThirdpartyFolder, fs::path("airports/learned/thirdparty"));
    EXPECT_EQ(archiveOrbxFolder, fs::path("airports/archive/ORBX"));
    EXPECT_EQ(incompleteFltsimReportPath, fs::path("output/errors/IncompleFltsimSections.txt"));
    EXPECT_EQ(parkAirportsPath, fs::path("airports/my_park_airports.txt"));
    EXPECT_TRUE(liveriesScannedPath.is_relative());
}

} // namespace
