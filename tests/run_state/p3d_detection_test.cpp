// Which Prepar3D the program works with: the installed versions from the registry of the Wine prefix,
// the install path they give, and the major version of the install path.
#include "tests/support/frame_fixture.h"

#include "core/errors.h"
#include "platform/winreg/winreg.h"
#include "run_state/p3d_detection.h"
#include "run_state/status_line.h"
#include "tests/support/registry_builder.h"

namespace run_state_test {
namespace {

using namespace frame_test;

// One path ends in a backslash and the other does not; both must arrive in the setting exactly as
// the registry holds them.
const std::string v5Path = "C:\\Program Files\\Lockheed Martin\\Prepar3D v5\\";
const std::string v6Path = "D:\\Sims\\Prepar3D v6";

ozk::test::RegistryKey p3dKey(int version, const std::string &setupPath) {
    ozk::test::RegistryKey key{gf_p3dRegistryKey(version), {}};
    // An empty path leaves the value out altogether, which gives a key that is present but has no
    // SetupPath.
    if (!setupPath.empty()) key.texts.push_back({"SetupPath", setupPath});
    return key;
}

class DetectionTest : public FrameTest {
protected:
    void TearDown() override {
        std::filesystem::remove(winreg::hiveFile(winreg::Hive::localMachine));
        SIM_INSTALL_PATH.set("");
        afolder3.set("");
        // Has to follow the removal of the hive file: searching again without it clears the
        // versions found by the last case, which would otherwise carry over into later tests.
        gf_findInstalledP3d();
        FrameTest::TearDown();
    }
};

TEST_F(DetectionTest, InstallPathFromTheOneInstalledVersion) {
    // One version with a path fills the setting and the box. Two versions raise error 153 and
    // leave the box alone. No path raises 151 and empties the box, unless afolder3 is set, which
    // suppresses the error. A version key without its path still logs the version as detected
    // before 151 is raised.
    const struct {
        const char *name;
        std::vector<ozk::test::RegistryKey> keys;
        bool afolderSet;
        std::string installPath; // SIM_INSTALL_PATH afterwards, shown and saved
        std::string logLine;     // logged, or empty
        std::string error;       // the user error's text, or empty
        std::string boxText;     // the install path box afterwards
    } cases[] = {
        {"v5 only", {p3dKey(5, v5Path)}, false, v5Path, "P3Dv5detected", "", v5Path},
        {"v6 only",
         {p3dKey(6, v6Path), {"SOFTWARE\\Other", {{"SetupPath", "X:\\"}}}},
         false,
         v6Path,
         "P3Dv6detected",
         "",
         v6Path},
        {"both",
         {p3dKey(5, v5Path), p3dKey(6, v6Path)},
         false,
         "",
         "",
         "153: More than one P3D version detected, type full Install Path to wanted version above and press Enter",
         "before"},
        {"neither",
         {},
         false,
         "",
         "P3D not detected?",
         "151: No P3D install path detected, type full Install Path above, and press Enter",
         ""},
        {"neither, a folder set", {}, true, "", "P3D not detected?", "", "before"},
        {"v5 without its path",
         {p3dKey(5, "")},
         false,
         "",
         "P3Dv5detected",
         "151: No P3D install path detected, type full Install Path above, and press Enter",
         ""},
    };
    openWindow();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gf_clearStatusLine();
        SIM_INSTALL_PATH.setAndSave("");
        // A marker: a box that still reads "before" at the end was not written to by the
        // detection.
        ui::setControlText(SIM_INSTALL_PATH.controlId, "before");
        afolder3.set(c.afolderSet ? "D:\\Addons" : "");
        ozk::test::writeRegistryFile(winreg::hiveFile(winreg::Hive::localMachine), c.keys);
        // Reads the hive just written, so it must run after the write and before lf_detectP3D,
        // which acts on the versions found.
        gf_findInstalledP3d();
        // The log grows across the cases; looking only past this length keeps the "P3Dv5detected"
        // of the first case from satisfying the last.
        const std::size_t logBefore = logFileText().size();
        std::string error;
        try {
            lf_detectP3D();
        } catch (const ozk::UserErrorException &e) {
            error = e.what();
        }
        ui::headless::pump();
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(SIM_INSTALL_PATH.get(), c.installPath);
        EXPECT_EQ(storedValue("SIM_INSTALL_PATH"), c.installPath);
        EXPECT_EQ(ui::controlText(SIM_INSTALL_PATH.controlId), c.boxText);
        const std::string log = logFileText().substr(logBefore);
        // An empty logLine asks nothing of the log.
        if (!c.logLine.empty()) {
            EXPECT_NE(log.find(c.logLine + "\r\n"), std::string::npos) << log;
        }
    }
}

TEST(P3dVersion, InstallPathBeforeSetting) {
    // A digit directly after v or V in the path decides, and the first such pair wins: "V5 and v6"
    // gives 5 although the setting is 6. The 3 in P3D or Prepar3D does not count, as no v stands
    // before it. Without a match the setting is used.
    const struct {
        const char *installPath;
        int setting;
        const char *version;
    } cases[] = {
        {"D:\\Sims\\Prepar3D v5 Academic", 6, "5"},
        {"C:\\P3D V6", 5, "6"},
        {"C:\\P3D V5 and v6", 6, "5"},
        {"C:\\Sims\\Prepar3D", 6, "6"},
        {"", 5, "5"},
    };
    for (const auto &c : cases) {
        SIM_INSTALL_PATH.set(c.installPath);
        P3D_VERSION.set(c.setting);
        EXPECT_EQ(gf_p3dVersion(), c.version) << c.installPath;
    }
    // There is no fixture here to reset these globals, so the test puts them back itself.
    SIM_INSTALL_PATH.set("");
    P3D_VERSION.set(P3D_VERSION.defaultValue);
}

} // namespace
} // namespace run_state_test
