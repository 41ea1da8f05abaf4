#include "platform/winreg/winreg.h"
#include "tests/support/registry_builder.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

using winreg::Hive;
using winreg::RegKey;

// A system.reg as Wine writes it: escaped names and texts, time stamps, other value kinds, a hex value
// that goes on over lines, and the 32-bit view under Wow6432Node.
constexpr std::string_view systemReg = R"(WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win64

[Software\\Lockheed Martin\\Prepar3D v5] 1700000000
#time=1d9a0b0c0d0e0f0
"Blob"=hex:01,02,03,\
  04,05
"Count"=dword:00000005
"Expand"=str(2):"%ProgramFiles%\\P3D"
"SetupPath"="C:\\Program Files\\Lockheed Martin\\Prepar3D v5\\"
@="default \"quoted\""

[Software\\Lockheed Martin\\Prepar3D v6\\Sub] 1700000001
"X"="y"

[Software\\Wow6432Node\\Lockheed Martin\\Prepar3D v6] 1700000002
"SetupPath"="C:\\Program Files (x86)\\P3D v6"

[Software\\Sims\\J\x00fcrgen\x263a] 1700000003
"Path"="D:\\J\xfcrgen\\\x263a"
)";

TEST(WinReg, KeysAndTextValuesAsWineWritesThem) {
    const struct {
        std::string_view key, value;
        std::optional<std::string> expected; // none: no such text value
        bool keyFound;
    } cases[] = {
        {"SOFTWARE\\Lockheed Martin\\Prepar3D v5", "SetupPath", "C:\\Program Files\\Lockheed Martin\\Prepar3D v5\\",
         true},
        {"software\\lockheed martin\\PREPAR3D V5", "setuppath", "C:\\Program Files\\Lockheed Martin\\Prepar3D v5\\",
         true},
        {"SOFTWARE\\Lockheed Martin\\Prepar3D v5\\", "", "default \"quoted\"", true},
        {"SOFTWARE\\Lockheed Martin\\Prepar3D v5", "Expand", "%ProgramFiles%\\P3D", true},
        {"SOFTWARE\\Lockheed Martin\\Prepar3D v5", "Count", std::nullopt, true},
        {"SOFTWARE\\Lockheed Martin\\Prepar3D v5", "Blob", std::nullopt, true},
        {"SOFTWARE\\Lockheed Martin\\Prepar3D v5", "Missing", std::nullopt, true},
        // Only a key below it is written out: the key is there, with no values; the 32-bit view's
        // SetupPath is not the 64-bit key's.
        {"SOFTWARE\\Lockheed Martin\\Prepar3D v6", "SetupPath", std::nullopt, true},
        {"SOFTWARE\\Sims\\J\xc3\xbcrgen\xe2\x98\xba", "Path", "D:\\J\xc3\xbcrgen\\\xe2\x98\xba", true},
        {"SOFTWARE\\Lockheed Martin\\Prepar3D v4", "SetupPath", std::nullopt, false},
        {"SOFTWARE\\Lockheed Martin\\Prepar3D", "SetupPath", std::nullopt, false},
        {"SOFTWARE\\Lockheed Martin", "SetupPath", std::nullopt, true},
        {"SOFTWARE\\Lockheed", "SetupPath", std::nullopt, false},
    };
    for (const auto &c : cases) {
        const auto key = RegKey::tryOpenIn(systemReg, c.key);
        ASSERT_EQ(key.has_value(), c.keyFound) << c.key;
        if (key) {
            EXPECT_EQ(key->tryGetStringValue(c.value), c.expected) << c.key << " " << c.value;
        }
    }
}

TEST(WinReg, HiveFilesOfThePrefix) {
    ozk::test::TempFolder prefix;
    ozk::test::ScopedEnv env("WINEPREFIX", prefix.path().string());
    EXPECT_EQ(winreg::hiveFile(Hive::localMachine), prefix.path() / "system.reg");
    EXPECT_EQ(winreg::hiveFile(Hive::currentUser), prefix.path() / "user.reg");
    EXPECT_FALSE(RegKey::tryOpen(Hive::localMachine, "SOFTWARE")) << "no file: not found";

    // What the test writer writes reads back, escapes included.
    const std::string path = "C:\\P3D \"v5\" \xc3\xa9t\xc3\xa9\n[x]";
    ozk::test::writeRegistryFile(prefix.path() / "system.reg", {{"SOFTWARE\\Maker\\P]3D", {{"SetupPath", path}}}});
    const auto key = RegKey::tryOpen(Hive::localMachine, "SOFTWARE\\Maker\\P]3D");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->tryGetStringValue("SetupPath"), path);
    EXPECT_FALSE(RegKey::tryOpen(Hive::currentUser, "SOFTWARE\\Maker\\P]3D"));
}

} // namespace
