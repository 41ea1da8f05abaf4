// The program's installer: when it is fetched, how it is unpacked, and that a broken one is never
// offered to the user.
#include "download_fixture.h"

#include "core/errors.h"
#include "frame/program_update.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zip_builder.h"

#include <optional>
#include <vector>

namespace frame_test {
namespace {

namespace fs = std::filesystem;
using ozk::test::ZipEntry;

// The same text is expected for a package that cannot be unpacked and for a failed download; only
// the log tells which step went wrong.
constexpr std::string_view failedText = "download/extract of the new version failed? Try manually via my website";

// 8.8.0, 8.7.9 and 0.0.0 all count as not newer, while the tests below serve 8.9.0 to set off a
// download.
TEST_F(DownloadTest, NoInstallerIsFetchedUnlessTheServerIsNewer) {
    for (std::string_view server : {"8.8.0", "8.7.9", "0.0.0"}) {
        serveVersion(programVersionPath, server);
        EXPECT_NO_THROW(gf_checkProgramUpdate(fs::current_path())) << server;
        // A request for anything but the version file, such as a package, fails here.
        for (const std::string &path : server_.requests())
            EXPECT_EQ(path, programVersionPath) << server;
        EXPECT_EQ(message(), "") << server;
    }
    EXPECT_TRUE(contains(logFileText(), "===> Program Version file not found?\r\n"));
}

TEST_F(DownloadTest, InstallerIsUnpackedWholeOrNotAtAll) {
    // Six full pieces make 3145728 bytes, and the remaining 12345 go into a short seventh, so both
    // the loop over pieces and its last partial one are covered.
    const std::string big = ozk::test::noiseBytes(3 * 1024 * 1024 + 12345, 1); // seven 512 KiB pieces
    const std::string small = ozk::test::noiseBytes(70000, 2);
    const std::string broken = ozk::test::noiseBytes(600000, 3);
    const struct {
        std::string_view label;
        std::vector<ZipEntry> entries; // none: the package is no zip
        bool corruptBroken;
        bool offered;                         // the user is told to run the installer
        // nullopt means the file must be gone, even the older installer put there before the
        // check. A package that does not open as a zip leaves that older installer untouched.
        std::optional<std::string> installer; // what install_new_version.exe holds afterwards
        std::string_view logged;
    } cases[] = {
        {"multi-megabyte entry",
         {{"install.exe", big}},
         false,
         true,
         big,
         "setup_VLMR_P3D_v8.9.0.zip extracted to install_new_version.exe\r\n"},
        {"folder entry last", {{"setup/install.exe", small}, {"setup/", ""}}, false, true, small, ""},
        {"corrupt entry", {{"install.exe", broken, false}}, true, false, std::nullopt, "===> extracting error code : "},
        {"good then corrupt",
         {{"readme.txt", small}, {"install.exe", broken, false}},
         true,
         false,
         std::nullopt,
         "===> extracting error code : "},
        {"no zip", {}, false, false, "an older installer", "===> could not open setup_VLMR_P3D_v8.9.0.zip\r\n"},
    };
    serveVersion(programVersionPath, "8.9.0");
    const std::string package = "/downloads/release/setup_VLMR_P3D_v8.9.0.zip";
    for (const auto &c : cases) {
        // Starting each case with an older installer in place lets the checks tell replaced,
        // removed and untouched apart.
        writeFileText(installerPath, "an older installer");
        fs::create_directories(served(package).parent_path());
        if (c.entries.empty())
            writeFileText(served(package), "not a zip at all");
        else
            ozk::test::writeZip(served(package), c.entries);
        if (c.corruptBroken) ozk::test::corruptStoredEntry(served(package), broken);
        // Otherwise the failure text of an earlier case could satisfy the message check of this
        // one.
        gf_clearMessage();

        // Stays empty when the check returns normally. The offer of a new version arrives as a
        // UserErrorException; an exception of another type is not caught here and fails the test.
        std::optional<std::string> error;
        try {
            gf_checkProgramUpdate(fs::current_path());
        } catch (const ozk::UserErrorException &e) {
            error = e.what();
        }

        EXPECT_TRUE(requested(package)) << c.label;
        // The bare file name resolves against the current folder, so this looks at the downloaded
        // copy and not at the one the server holds.
        EXPECT_FALSE(fs::exists(served(package).filename())) << c.label << ": the package is deleted";
        if (c.offered) {
            EXPECT_EQ(error, fmt::format("New version 8.9.0 available. Exit here, and run as administrator:   \"{}\"",
                                         (fs::current_path() / "install_new_version.exe").string()))
                << c.label;
        } else {
            // A failed update is reported through the message alone, without an exception.
            EXPECT_EQ(error, std::nullopt) << c.label;
            EXPECT_EQ(message(), failedText) << c.label;
        }
        if (c.installer)
            EXPECT_EQ(readFileText(installerPath), *c.installer) << c.label;
        else
            EXPECT_FALSE(fs::exists(installerPath)) << c.label << ": no partial installer is left";
        EXPECT_TRUE(contains(logFileText(), c.logged)) << c.label;
    }
}

TEST_F(DownloadTest, FailedInstallerDownloadLetsTheStartGoOn) {
    serveVersion(programVersionPath, "8.9.0");
    // Only the package fails; the version file is still served, so the newer version is seen and
    // its download tried.
    server_.failWith("/downloads/release/setup_VLMR_P3D_v8.9.0.zip", 404);
    EXPECT_NO_THROW(gf_checkProgramUpdate(fs::current_path()));
    EXPECT_EQ(message(), failedText);
    EXPECT_TRUE(contains(logFileText(), "Downloading program installer file version 8.9.0 failed\r\n"));
    EXPECT_FALSE(fs::exists(installerPath));
    EXPECT_FALSE(fs::exists("setup_VLMR_P3D_v8.9.0.zip"));
}

} // namespace
} // namespace frame_test
