/*
 * Writes small add-ons.cfg, simobjects.cfg and add-on.xml files, runs the two list readers on them
 * and checks the folders they append and the lines they log. lf_readAddOnsCfg takes two steps,
 * from an active package's path to its add-on.xml and from there to the folders, while
 * lf_readSimObjectsCfg takes the folders straight from its list. Both add to a vector that the
 * caller owns, so one can be run after the other on the same list.
 */
#include "core/settings.h"
#include "liveries/addon_packages.h"
#include "platform/folders.h"
#include "tests/liveries/scan_fixture.h"
#include "tests/support/locked_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ozk;
using namespace ozk::test;
using Lines = std::vector<std::string>;

const std::string installFolder = "C:\\Program Files\\Lockheed Martin\\Prepar3D v5";

// The install path is a setting that outlives a test, so the constructor sets it and the
// destructor puts the default value back. Without that a later test would start with this folder.
class AddonPackages : public ScanTest {
protected:
    AddonPackages() { SIM_INSTALL_PATH.set(installFolder); }
    ~AddonPackages() override { SIM_INSTALL_PATH.set(SIM_INSTALL_PATH.defaultValue); }

    static fs::path addOnsCfg() { return folders::appDataFolder() / "Lockheed Martin" / "Prepar3D v5" / "add-ons.cfg"; }
    static fs::path simObjectsCfg() {
        return folders::commonAppDataFolder() / "Lockheed Martin" / "Prepar3D v5" / "simobjects.cfg";
    }
};

// Packages 0 and 4 are active. Package 1 is switched off, and 2 and 3 have no ACTIVE line, which
// counts as not active. Keys, section names and the value TRUE are read in either case.
TEST_F(AddonPackages, ActivePackagesAndTheirSimObjectsComponents) {
    writeCfgLines(addOnsCfg(), {"[Package.0]", "PATH=D:\\AI\\Pkg", "ACTIVE=true", "REQUIRED=false", "[Package.1]",
                                "Path=D:\\AI\\Off", "ACTIVE=false", "[Package.2]", "path=D:\\AI\\NoActiveLine",
                                "[Package.3]", "PATH=D:\\AI\\Req", "REQUIRED=true", // that line is not read
                                "[PACKAGE.4]", "Path= D:\\AI\\Missing ", "Active=TRUE"});
    // The first and the last component give a folder. The second does not, because the path has to
    // follow the category line directly, and the Lights Reborn path is left out although its lines
    // have the same form as the first one's.
    writeCfgLines(onD("AI\\Pkg\\add-on.xml"),
                  {"<SimBase.Document Type=\"AddOnXml\" version=\"4,0\" id=\"add-on\">", "  <AddOn.Component>",
                   "    <Category>SimObjects</Category>", "    <Path>D:\\AI\\Pkg\\SimObjects\\Airplanes</Path>",
                   "  </AddOn.Component>", "  <AddOn.Component>", "    <Category>SimObjects</Category>",
                   "    <Name>the path is not the next line</Name>", "    <Path>D:\\AI\\Pkg\\Missed</Path>",
                   "  </AddOn.Component>", "  <AddOn.Component>", "    <Category>SimObjects</Category>",
                   "    <Path>D:\\AI\\Lights Reborn\\SimObjects</Path>", "  </AddOn.Component>", "  <AddOn.Component>",
                   "    <Category>Simobjects</Category>", "    <Path>SimObjects\\Rel</Path>", "  </AddOn.Component>",
                   "</SimBase.Document>"});
    Lines folders;
    lf_readAddOnsCfg(folders);
    // A relative path stays as written here, while lf_readSimObjectsCfg puts the install folder
    // before it.
    EXPECT_EQ(folders, (Lines{"D:\\AI\\Pkg\\SimObjects\\Airplanes", "SimObjects\\Rel"}));
    EXPECT_EQ(logCount("path found:D:\\AI\\Pkg\r\n"), 1u);
    EXPECT_EQ(logCount("path found: D:\\AI\\Missing \r\n"), 1u); // logged as it stands, explored trimmed
    EXPECT_EQ(logCount("path found:"), 2u);
    EXPECT_EQ(logCount("   exploring D:\\AI\\Pkg\\add-on.xml"), 1u);
    EXPECT_EQ(logCount("D:\\AI\\Missing\\add-on.xml not found!"), 1u);
    EXPECT_EQ(logCount("      Simobjects found:D:\\AI\\Pkg\\SimObjects\\Airplanes"), 1u);
    EXPECT_EQ(logCount("Simobjects found:"), 2u);
    // The number counts folders, not packages: both come from Pkg, and the package without an
    // add-on.xml adds none.
    EXPECT_EQ(logCount("2 AI add-on packages found"), 1u);
}

// A package path that cannot be tested (a name too long, a link loop, a folder without access) is a
// package whose add-on.xml is not found, and the next package is still read.
TEST_F(AddonPackages, PackagePathsThatCannotBeTestedAreNotFound) {
    // The first name has 300 characters, more than the 255 bytes that common Linux file systems
    // allow for one name.
    const std::string untestable[] = {"D:\\AI\\" + std::string(300, 'x'), "D:\\AI\\Loop", "D:\\AI\\Locked\\Pkg"};
    Lines cfg;
    for (const std::string &package : untestable) {
        cfg.insert(cfg.end(), {"[Package]", "PATH=" + package, "ACTIVE=true"});
    }
    // The good package stands last, so it is reached only if none of the three before it ends the
    // reading.
    cfg.insert(cfg.end(), {"[Package]", "PATH=D:\\AI\\Pkg", "ACTIVE=true"});
    writeCfgLines(addOnsCfg(), cfg);
    const Lines addOnXml{"<Category>SimObjects</Category>", "<Path>D:\\AI\\Pkg\\SimObjects</Path>"};
    writeCfgLines(onD("AI\\Pkg\\add-on.xml"), addOnXml);
    // This package has a complete add-on.xml, so the lock alone makes it count as not found.
    writeCfgLines(onD("AI\\Locked\\Pkg\\add-on.xml"), addOnXml);
    // The relative target is the link's own name, so following it never ends.
    fs::create_directory_symlink("Loop", onD("AI\\Loop"));
    Lines folders;
    {
        // The files are written before the lock is taken, and the block keeps it only for the
        // reading.
        const LockedFolder locked(onD("AI\\Locked"));
        lf_readAddOnsCfg(folders);
    }
    EXPECT_EQ(folders, Lines{"D:\\AI\\Pkg\\SimObjects"});
    for (const std::string &package : untestable) {
        EXPECT_EQ(logCount(package + "\\add-on.xml not found!"), 1u) << package;
    }
    EXPECT_EQ(logCount("1 AI add-on packages found"), 1u);
}

TEST_F(AddonPackages, SimObjectsEntries) {
    // Entries 1 to 3 give folders. Entries 0 and 4 are active too, but their paths end in
    // SimObjects\Airplanes and are left out, be they relative or absolute.
    writeCfgLines(simObjectsCfg(),
                  {"[Entry.0]", "Title=Default Airplanes", "Path=SimObjects\\Airplanes", "Required=True", "Active=True",
                   "[Entry.1]", "Path=SimObjects\\MyAI", "Active=true", "[Entry.2]",
                   "PATH=E:\\Traffic\\SimObjects\\MyAI", "ACTIVE=TRUE", "[Entry.3]", "path=E:\\Traffic", "Active=True",
                   "[Entry.4]", "Path=E:\\AI\\SimObjects\\Airplanes", "Active=True", "[Entry.5]", "Path=F:\\Inactive",
                   "Active=False",
                   // "Entry" in a title line starts a section: the path below it has no active line.
                   "[Entry.6]", "Active=True", "Title=Entry level AI", "Path=F:\\AfterTitle"},
                  true);
    // The entry already in the list shows that the reader appends. It does not count as found: the
    // list ends with four entries and the log says 3.
    Lines folders{"kept"};
    lf_readSimObjectsCfg(folders);
    EXPECT_EQ(folders,
              (Lines{"kept", installFolder + "\\SimObjects\\MyAI", "E:\\Traffic\\SimObjects\\MyAI", "E:\\Traffic"}));
    EXPECT_EQ(logCount("3 AI add-on packages found"), 1u);
}

// Neither list is written here. Each reader then logs that its file is not found and still ends
// with its count, hence the two lines with 0.
TEST_F(AddonPackages, MissingListsAddNothing) {
    Lines folders;
    lf_readAddOnsCfg(folders);
    lf_readSimObjectsCfg(folders);
    EXPECT_TRUE(folders.empty());
    EXPECT_EQ(logCount("\nReading " + addOnsCfg().string() + " for AI add-on packages..."), 1u);
    EXPECT_EQ(logCount(addOnsCfg().string() + " not found!"), 1u);
    EXPECT_EQ(logCount(simObjectsCfg().string() + " not found!"), 1u);
    EXPECT_EQ(logCount("0 AI add-on packages found"), 2u);
}

} // namespace
