// The parking archive: when it is fetched, how its entries are unpacked and what is refused.
#include "download_fixture.h"

#include "frame/archive_update.h"
#include "frame/zip_archive.h"
#include "liveries/dbase.h"
#include "tests/support/dbase_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zip_builder.h"

#include <optional>
#include <vector>

namespace frame_test {
namespace {

namespace fs = std::filesystem;
using ozk::test::ZipEntry;

// Runs the archive update against a local test server and checks the unpacked files, the stored
// version, the requests made and the log. SetUp reads the sample data base, creates the target
// folders and serves the two document files. Each test then serves a zip built in memory and a
// version, calls gf_updateArchive and looks at the folders. One test skips the download and feeds
// entries to lf_extractArchiveEntry itself, to watch the progress messages.
class ArchiveTest : public DownloadTest {
protected:
    // The base class goes first, and the data base is read before any update, because entries
    // under thirdparty are matched against its publishers.
    void SetUp() override {
        DownloadTest::SetUp();
        ozk::test::writeDbase(ozk::test::sampleDbase(), dbaseXmlPath); // publishers ORBX, Aerosoft, FlyTampa
        gf_readDbase();
        fs::create_directories(airportsFolder);
        fs::create_directories(docsFolder);
        serve("/downloads/docs/P3D_archive.txt", "about the archive\n");
        serve("/downloads/docs/P3D_archive.csv", "icao;publisher\nEGLL;stock\n");
    }
    // Gives the state of a complete earlier install. Without it gf_archiveFoldersMissing would be
    // true and the update would fetch the archive whatever the versions say.
    static void makeArchiveFolders() {
        for (const fs::path *folder : {&archiveStockFolder, &archiveOrbxFolder, &archiveThirdpartyFolder})
            fs::create_directories(*folder);
    }
    // The zip goes straight to the file behind the server's archivePath, so a later call replaces
    // what the next download delivers.
    void serveArchive(const std::vector<ZipEntry> &entries) {
        fs::create_directories(served(archivePath).parent_path());
        ozk::test::writeZip(served(archivePath), entries);
    }
};

// Names are padded to three digits, so k = 7 gives K007.xml. The text ends in one newline, which
// matters for the line ends compared after unpacking.
std::vector<ZipEntry> lf_stockEntries(int n) {
    std::vector<ZipEntry> entries;
    for (int k = 0; k < n; ++k)
        entries.push_back({fmt::format("archive/stock/K{:03}.xml", k), fmt::format("<parking id=\"{}\"/>\n", k)});
    return entries;
}

// A newer server version or a missing folder leads to a fetch. An older one is ignored within the
// same numbering, as with 5.3.0 against 5.2.0, but a server at 1.0.0 or 0.1.0 counts as a restart
// and is installed although it is lower. An empty local version is fetched too.
TEST_F(ArchiveTest, ArchiveIsFetchedWhenNewerRestartedOrIncomplete) {
    const struct {
        std::string_view local, server;
        const fs::path *deleted;
        bool installed;
        std::string_view after;
    } rules[] = {
        {"5.2.0", "5.2.0", nullptr, false, "5.2.0"},
        {"5.2.0", "5.2.0", &archiveOrbxFolder, true, "5.2.0"},
        {"5.2.0", "5.2.0", &archiveFolder, true, "5.2.0"},
        {"5.2.0", "5.3.0", nullptr, true, "5.3.0"},
        {"5.3.0", "5.2.0", nullptr, false, "5.3.0"},
        {"5.3.0", "1.0.0", nullptr, true, "1.0.0"},
        {"5.3.0", "0.1.0", nullptr, true, "0.1.0"},
        {"0.9.0", "0.8.0", nullptr, true, "0.8.0"}, // local major 0
        {"", "5.2.0", nullptr, true, "5.2.0"},
    };
    serveArchive(lf_stockEntries(2));
    for (const auto &rule : rules) {
        const std::string label = fmt::format("local {} server {}", rule.local, rule.server);
        // All folders are put back first, so what is missing in a row comes from its own deleted
        // field and not from an earlier row.
        makeArchiveFolders();
        if (rule.deleted) fs::remove_all(*rule.deleted);
        EXPECT_EQ(gf_archiveFoldersMissing(), rule.deleted != nullptr) << label;
        ARCHIVE_VERSION.set(rule.local);
        serveVersion(archiveVersionPath, rule.server);
        // The server's request list grows over the rows, so the count of archive fetches starts at
        // the length it had before this update.
        const std::size_t before = server_.requests().size();

        EXPECT_EQ(gf_updateArchive(), rule.installed) << label;

        const auto requests = server_.requests();
        EXPECT_EQ(std::count(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end(), archivePath),
                  rule.installed ? 1 : 0)
            << label;
        EXPECT_EQ(ARCHIVE_VERSION.get(), rule.after) << label;
        // Holds for the rows without an install as well, since those began with complete folders.
        EXPECT_FALSE(gf_archiveFoldersMissing()) << label;
        if (rule.installed) {
            EXPECT_EQ(storedValue("ARCHIVE_VERSION"), std::string(rule.after)) << label;
        }
    }
}

TEST_F(ArchiveTest, EntriesAreUnpackedIntoTheAirportsFolderAndUnsafeNamesRefused) {
    const fs::path absolute = fs::absolute("absolute.xml");
    // These 648 files plus the Aerosoft and FlyTampa entries make the 650 extracted files in the
    // log. The folder entry, the two text files, the refused names and the unknown publisher do
    // not count.
    std::vector<ZipEntry> entries = lf_stockEntries(648);
    entries.insert(entries.begin(), {{"archive/ORBX/", ""},
                                     {"archive/stock/readme.txt", "not parking"},
                                     {"archive/thirdparty/notes.txt", "not parking either"}});
    // Five ways to leave the airports folder: parent steps at the start, parent steps after a
    // harmless folder, backslashes as separators, a drive prefix without a slash, and an absolute
    // path.
    for (std::string name :
         {std::string("../escape.xml"), std::string("archive/../../escape.xml"),
          std::string("archive/stock/..\\..\\..\\escape.xml"), std::string("C:escape.xml"), absolute.string()})
        entries.push_back({name, "<evil/>"});
    entries.push_back({"archive/thirdparty/Aerosoft/EDDF.xml", "<parking>\n  <stand/>\n</parking>"});
    entries.push_back({"archive/thirdparty/FlyTampa_KBOS.xml", "<parking/>"}); // a known publisher, no folder
    entries.push_back({"archive/thirdparty/Nobody/XXXX.xml", "<parking/>"});   // no publisher, no folder
    serveArchive(entries);
    serveVersion(archiveVersionPath, "5.3.0");
    // A document that cannot be fetched is logged but does not fail the update: the call still
    // returns true and the new version is kept.
    server_.failWith("/downloads/docs/P3D_archive.csv", 404);

    EXPECT_TRUE(gf_updateArchive());

    // Each newline is written as CR LF and one more line end is added after the text. This entry
    // already ended in a newline and so gets two, while EDDF.xml below had none and gets one.
    EXPECT_EQ(readFileText(archiveStockFolder / "K000.xml"), "<parking id=\"0\"/>\r\n\r\n");
    EXPECT_TRUE(fs::exists(archiveStockFolder / "K647.xml"));
    EXPECT_EQ(readFileText(archiveThirdpartyFolder / "Aerosoft" / "EDDF.xml"),
              "<parking>\r\n  <stand/>\r\n</parking>\r\n");
    EXPECT_TRUE(fs::exists(archiveThirdpartyFolder / "FlyTampa_KBOS.xml"));
    // The file itself stays directly under thirdparty, yet a folder for its publisher is created
    // beside it. Nobody is not in the data base, so neither its file nor its folder appears.
    EXPECT_TRUE(fs::is_directory(archiveThirdpartyFolder / "FlyTampa"));
    EXPECT_FALSE(fs::exists(archiveThirdpartyFolder / "Nobody"));
    EXPECT_FALSE(fs::exists(archiveStockFolder / "readme.txt"));
    EXPECT_FALSE(fs::exists(archiveThirdpartyFolder / "notes.txt"));
    EXPECT_FALSE(fs::exists("escape.xml"));
    EXPECT_FALSE(fs::exists(absolute));
    // The downloaded zip is deleted once it has been unpacked, unlike one that could not be
    // opened.
    EXPECT_FALSE(fs::exists(archiveZipPath));
    EXPECT_EQ(readFileText(docsArchiveTxtPath), "about the archive\r\n");
    EXPECT_FALSE(fs::exists(docsArchiveCsvPath));
    EXPECT_EQ(ARCHIVE_VERSION.get(), "5.3.0");

    const std::string log = logFileText();
    for (std::string_view line : {
             "Downloading archive files version 5.3.0 ...\r\n",
             "archive.zip extracted 650 files\r\n",
             "Archive has been updated to version 5.3.0\r\n",
             "P3D_archive.txt downloaded\r\n",
             "===> downloading docs/P3D_archive.csv failed?\r\n",
             "===> pub archive/thirdparty/Nobody/XXXX.xml not found\r\n",
             "===> writing airports/archive/thirdparty/Nobody/XXXX.xml failed?\r\n",
             "===> zip entry \"../escape.xml\" refused",
             "===> zip entry \"archive/../../escape.xml\" refused",
             "===> zip entry \"archive/stock/..\\..\\..\\escape.xml\" refused",
             "===> zip entry \"C:escape.xml\" refused",
         })
        EXPECT_TRUE(contains(log, line)) << line;
    // The absolute path depends on the folder the test runs in, so this line is composed here and
    // not listed above.
    EXPECT_TRUE(contains(log, fmt::format("===> zip entry \"{}\" refused", absolute.string())));
    EXPECT_FALSE(contains(log, "Extracting")) << "progress is not logged";
    // Text files are dropped before the publisher lookup, so they leave no complaint in the log.
    EXPECT_FALSE(contains(log, "pub archive/thirdparty/notes.txt"));
}

// The zip holds 652 entries, of which 650 are written. The skipped and the refused one sit before
// the 300th file, so a counter that took them in would end at 652.
TEST_F(ArchiveTest, ProgressIsShownEvery300WrittenEntries) {
    std::vector<ZipEntry> entries = lf_stockEntries(650);
    entries.insert(entries.begin() + 100, {"archive/stock/skipped.txt", "x"});
    entries.insert(entries.begin() + 200, {"../refused.xml", "x"});
    ozk::test::writeZip(archiveZipPath, entries);
    fs::create_directories(archiveStockFolder);
    std::string error;
    const auto zip = ozk::ZipArchive::open(archiveZipPath, error);
    ASSERT_TRUE(zip) << error;

    // The count is kept by the caller and carried from one entry to the next;
    // lf_extractArchiveEntry raises it when a file is written.
    int counter = 0;
    std::vector<std::string> shown;
    for (std::uint64_t index = 0; index < zip->entryCount(); ++index) {
        lf_extractArchiveEntry(counter, *zip, index);
        // A message stays up until the next one replaces it, so only changes are recorded. With
        // 650 files the steps at 300 and 600 show, and the last 50 add none.
        if (!message().empty() && (shown.empty() || shown.back() != message())) shown.push_back(message());
    }
    EXPECT_EQ(counter, 650);
    EXPECT_EQ(shown, (std::vector<std::string>{"Extracting archive.zip ...  300 files",
                                               "Extracting archive.zip ...  600 files"}));
}

// An entry that inflates beyond any parking file is refused; the ones after it are still unpacked. Spaces
// compress well, so the archive stays small.
TEST_F(ArchiveTest, OversizedEntryIsRefusedAndTheOthersExtracted) {
    makeArchiveFolders();
    serveArchive({{"archive/stock/EGLL.xml", "<parking/>"},
                  {"archive/stock/HUGE.xml", std::string((std::size_t{64} << 20) + 1, ' ')},
                  {"archive/stock/LFPG.xml", "<parking/>"}});
    serveVersion(archiveVersionPath, "5.3.0");

    EXPECT_TRUE(gf_updateArchive());

    EXPECT_TRUE(fs::exists(archiveStockFolder / "EGLL.xml"));
    EXPECT_TRUE(fs::exists(archiveStockFolder / "LFPG.xml"));
    EXPECT_FALSE(fs::exists(archiveStockFolder / "HUGE.xml"));
    const std::string log = logFileText();
    EXPECT_TRUE(contains(log, "===> zip entry \"archive/stock/HUGE.xml\" refused: larger than 67108864 bytes\r\n"))
        << log;
    EXPECT_TRUE(contains(log, "archive.zip extracted 2 files\r\n"));
    // A refused entry does not hold back the version, so the same archive is not fetched again for
    // its sake.
    EXPECT_EQ(ARCHIVE_VERSION.get(), "5.3.0");
}

// Two kinds of damage: a file that is no zip fails the whole update and leaves the version alone,
// while one damaged entry costs that entry only.
TEST_F(ArchiveTest, UnreadableArchiveOrEntryInstallsNothingOfIt) {
    makeArchiveFolders();
    ARCHIVE_VERSION.set("5.2.0");
    serveVersion(archiveVersionPath, "5.3.0");

    // Begins with the signature of a zip entry, so a look at the first bytes alone would take it
    // for an archive.
    writeFileText(served(archivePath), "PK\x03\x04 this is no zip archive");
    EXPECT_FALSE(gf_updateArchive());
    EXPECT_TRUE(contains(logFileText(), "===> coud not open archive.zip\r\n"));
    EXPECT_TRUE(fs::exists(archiveZipPath)) << "kept for inspection";
    // As the version stays at 5.2.0, the next gf_updateArchive below downloads again without
    // further preparation.
    EXPECT_EQ(ARCHIVE_VERSION.get(), "5.2.0");

    // Kept in a variable because the same bytes are needed twice: as the content of BAD.xml and to
    // find that content again in the finished zip.
    const std::string broken = ozk::test::noiseBytes(4000, 7);
    serveArchive({{"archive/stock/GOOD.xml", "<good/>"},
                  {"archive/stock/BAD.xml", broken, false},
                  {"archive/stock/ALSO.xml", "<also/>"}});
    ozk::test::corruptStoredEntry(served(archivePath), broken);
    EXPECT_TRUE(gf_updateArchive());
    EXPECT_TRUE(fs::exists(archiveStockFolder / "GOOD.xml"));
    // ALSO.xml comes after the damaged entry, so its presence shows that the loop went on.
    EXPECT_TRUE(fs::exists(archiveStockFolder / "ALSO.xml"));
    EXPECT_FALSE(fs::exists(archiveStockFolder / "BAD.xml"));
    const std::string log = logFileText();
    EXPECT_TRUE(contains(log, "===> extracting archive/stock/BAD.xml from archive.zip failed")) << log;
    EXPECT_TRUE(contains(log, "archive.zip extracted 2 files\r\n"));
}

} // namespace
} // namespace frame_test
