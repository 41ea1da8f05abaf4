/*
 * Checks how Windows paths map to files in a Wine prefix and back, and how two Windows paths are
 * joined as text. The fixture points WINEPREFIX at a fresh folder tree for each of its tests, so
 * the code under test finds drive_c there and, once a test calls linkDrive, a dosdevices folder as
 * well. Further folders are made beside the prefix, either as link targets or as places outside
 * the linked drives. The join cases are plain text and use no fixture.
 */
#include "platform/folders.h"
#include "platform/paths.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;
using ozk::test::ScopedEnv;
using ozk::test::TempFolder;

namespace {

class PathsTest : public ::testing::Test {
protected:
    PathsTest() : env_("WINEPREFIX", (temp_.path() / "prefix").string()) {
        fs::create_directories(prefix() / "drive_c" / "Program Files" / "Lockheed Martin" / "Prepar3D v5");
        // The name holds a two-byte UTF-8 letter; the escape \xbc ends at the r, which is no hex
        // digit, so the literal need not be split.
        fs::create_directories(prefix() / "drive_c" / "users" / "J\xc3\xbcrgen" / "AppData" / "Roaming");
    }
    fs::path prefix() const { return temp_.path() / "prefix"; }
    fs::path root() const { return temp_.path(); }
    // A dosdevices link for a drive letter, as Wine keeps them.
    void linkDrive(const std::string &drive, const fs::path &target) {
        // An existing folder is no error here, so one test can link several drives; linking the
        // same drive twice would throw, as the link is already there.
        fs::create_directories(prefix() / "dosdevices");
        fs::create_directory_symlink(target, prefix() / "dosdevices" / drive);
    }

private:
    // Must stay declared before env_, whose initializer calls temp_.path(): members are built in
    // declaration order and destroyed in reverse, so the folder outlives env_.
    TempFolder temp_;
    ScopedEnv env_;
};

TEST_F(PathsTest, PrefixComesFromWineprefix) {
    EXPECT_EQ(paths::winePrefix(), prefix());
}

TEST_F(PathsTest, DriveCFallsBackToDriveCFolder) {
    EXPECT_EQ(paths::localPath("C:\\Program Files\\Lockheed Martin"),
              prefix() / "drive_c" / "Program Files" / "Lockheed Martin");
}

TEST_F(PathsTest, DriveLetterResolvesThroughDosdevicesLink) {
    fs::create_directories(root() / "games" / "Sim");
    linkDrive("d:", root() / "games");
    const fs::path local = paths::localPath("d:\\Sim");
    // The link stays in the result unresolved; equivalent() then follows it to show that both
    // names reach one folder.
    EXPECT_EQ(local, prefix() / "dosdevices" / "d:" / "Sim");
    EXPECT_TRUE(fs::equivalent(local, root() / "games" / "Sim"));
    // With its own c: link the drive_c fallback is not used.
    fs::create_directories(root() / "otherc");
    linkDrive("c:", root() / "otherc");
    EXPECT_EQ(paths::localPath("C:\\x"), prefix() / "dosdevices" / "c:" / "x");
}

TEST_F(PathsTest, ComponentsAreFoundCaseBlindAndMissingOnesKeptAsWritten) {
    const fs::path programs = prefix() / "drive_c" / "Program Files";
    struct Case {
        const char *windows;
        fs::path local;
    };
    // Names found on disk take the disk's spelling; from the first missing one on, the text stays
    // as written. Doubled separators, a single dot and a trailing backslash drop out, and forward
    // slashes separate too.
    const Case cases[] = {
        {"c:\\PROGRAM FILES\\lockheed martin\\prepar3d V5", programs / "Lockheed Martin" / "Prepar3D v5"},
        {"C:\\program files\\Missing\\Deeper\\file.cfg", programs / "Missing" / "Deeper" / "file.cfg"},
        {"C:\\Program Files\\\\.\\Lockheed Martin\\", programs / "Lockheed Martin"},
        {"C:/Program Files/Lockheed Martin", programs / "Lockheed Martin"},
        {"C:\\USERS\\J\xc3\xbcrgen\\appdata\\roaming",
         prefix() / "drive_c" / "users" / "J\xc3\xbcrgen" / "AppData" / "Roaming"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(paths::localPath(c.windows), c.local) << c.windows;
}

// A name that cannot be a file name (a component longer than a name, a path longer than a path may be)
// names nothing; a status that cannot be had for another reason is thrown.
TEST_F(PathsTest, NamesThatCannotBeFileNamesNameNothing) {
    const fs::path folder = root() / "aircraft";
    fs::create_directories(folder / "sub");
    // The link points to itself, so following it fails with a loop error, which is neither a
    // missing file nor a name that is too long.
    fs::create_directory_symlink("loop", folder / "loop");
    const paths::FolderListing listing(folder);
    std::string deep;
    // Each component of 250 stays within the 255 bytes Linux allows a name, but 20 * 251 = 5020
    // characters exceed its path limit of 4096.
    for (int i = 0; i < 20; ++i)
        deep += std::string(250, 'd') + "\\";
    for (const std::string &name : {std::string(300, 'x'), "sub\\" + std::string(300, 'x'), deep + "x.air"}) {
        EXPECT_EQ(paths::entryType(folder, name), fs::file_type::not_found) << name.size();
        EXPECT_EQ(paths::entryType(listing, name), fs::file_type::not_found) << name.size();
    }
    EXPECT_THROW(paths::entryType(folder, "loop\\x"), fs::filesystem_error);
}

TEST_F(PathsTest, TextWithoutDriveStaysRelative) {
    TempFolder work;
    fs::create_directories(work.path() / "airports" / "archive");
    ozk::test::CurrentFolder current(work.path());
    EXPECT_EQ(paths::localPath("airports\\archive\\ORBX\\EGLL.xml"), fs::path("airports/archive/ORBX/EGLL.xml"));
    EXPECT_EQ(paths::localPath("AIRPORTS\\Archive"), fs::path("airports/archive"));
}

TEST_F(PathsTest, LocalFilesGoBackToWindowsPaths) {
    // The plan file is never created: the conversion has to work for files yet to be written.
    const fs::path plan = prefix() / "drive_c" / "users" / "pilot" / "orig_dest" / "7.pln";
    EXPECT_EQ(paths::windowsPath(plan), "C:\\users\\pilot\\orig_dest\\7.pln");
    EXPECT_EQ(paths::windowsPath(prefix() / "drive_c"), "C:\\");
    EXPECT_EQ(paths::windowsPath(""), "");

    fs::create_directories(root() / "games" / "Sim");
    linkDrive("d:", root() / "games");
    // The path given runs through the link's target, not the link, and the lower-case d: comes
    // back as D:.
    EXPECT_EQ(paths::windowsPath(root() / "games" / "Sim" / "new.cfg"), "D:\\Sim\\new.cfg");

    // Outside every drive folder: Wine's Z: drive, the root of the local file system.
    fs::create_directories(root() / "outside");
    std::string expected = "Z:" + (root() / "outside" / "f.txt").string();
    std::replace(expected.begin(), expected.end(), '/', '\\');
    EXPECT_EQ(paths::windowsPath(root() / "outside" / "f.txt"), expected);
    linkDrive("z:", "/");
    EXPECT_EQ(paths::windowsPath(root() / "outside" / "f.txt"), expected);
    // The file does not exist, so the round trip is compared by its parent folder.
    EXPECT_TRUE(fs::equivalent(paths::localPath(expected).parent_path(), root() / "outside"));
}

TEST_F(PathsTest, KnownFoldersLieInThePrefix) {
    const fs::path appData = folders::appDataFolder();
    EXPECT_EQ(appData.parent_path().filename(), "AppData");
    // Three steps up pass over the last folder, AppData and the user's own folder, whose name is
    // left unchecked.
    EXPECT_EQ(appData.parent_path().parent_path().parent_path(), prefix() / "drive_c" / "users");
    EXPECT_EQ(folders::commonAppDataFolder(), prefix() / "drive_c" / "ProgramData");
}

TEST(WindowsPathJoin, AsWindowsJoinsPaths) {
    // A bare "C:" gets no separator, a rooted second path keeps just the base's drive, one with
    // its own drive replaces the base, and an empty one leaves a trailing backslash.
    struct Case {
        const char *base;
        const char *relative;
        const char *joined;
    } cases[] = {
        {"C:\\P3D v5", "Addon Scenery\\X", "C:\\P3D v5\\Addon Scenery\\X"},
        {"C:\\P3D v5\\", "Scenery", "C:\\P3D v5\\Scenery"},
        {"C:\\P3D v5/", "Scenery", "C:\\P3D v5/Scenery"},
        {"C:", "Scenery", "C:Scenery"},
        {"C:\\P3D v5", "D:\\Other", "D:\\Other"},
        {"C:\\P3D v5", "\\Rooted", "C:\\Rooted"},
        {"P3D", "/Rooted", "/Rooted"},
        {"", "Addon", "Addon"},
        {"C:\\P3D v5", "", "C:\\P3D v5\\"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(paths::joinWindowsPath(c.base, c.relative), c.joined) << c.base << " + " << c.relative;
}

} // namespace
