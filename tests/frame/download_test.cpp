// Version files and the data file updates against the stand-in download server.
#include "download_fixture.h"

#include "frame/archive_update.h"
#include "frame/downloads.h"
#include "frame/program_update.h"
#include "platform/clock.h"
#include "run_state/exit_request.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unanswered_lookup.h"

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace frame_test {
namespace {

namespace fs = std::filesystem;
using ozk::Version;

TEST_F(DownloadTest, VersionFileFormsReadAlike) {
    const struct {
        std::string_view text;
        Version expected;
    } cases[] = {
        {"2.3.1", {2, 3, 1}},
        {"2.3.1\n", {2, 3, 1}},
        {"2.3.1\r\n", {2, 3, 1}},
        {"2.3.1\r\nreleased in spring\r\n", {2, 3, 1}},
        {R"({"major":2,"minor":3,"patch":1})", {2, 3, 1}},
        {"{\"major\": 2, \"minor\": 3, \"patch\": 1}\r\n", {2, 3, 1}},
        {"", {}},
        {"no version here", {}},
    };
    // Each row overwrites the same served file, so a reply kept from the row before would show as
    // a wrong version. The last two rows expect a default Version: text without a version is an
    // ordinary result, not an exception.
    for (const auto &c : cases) {
        serve(dbaseVersionPath, c.text);
        EXPECT_EQ(gf_fetchDbaseVersion(), c.expected) << c.text;
        // The fetch goes through a file in the working folder. Neither that file nor its partial
        // form may stay behind, whether or not the text could be read.
        EXPECT_FALSE(fs::exists(versionJsonPath)) << c.text;
        EXPECT_FALSE(fs::exists("version.json.part")) << c.text;
    }
}

// The three served numbers differ, so a fetch that reads another item's file fails its check. The
// AIG version file is left out on purpose: its 404 has to give a default Version and two traces in
// the log, the failed address and the HTTP status.
TEST_F(DownloadTest, EachItemReadsItsOwnVersionFileAndAMissingOneIsNone) {
    serveVersion(programVersionPath, "9.1.0");
    serveVersion(dbaseVersionPath, "5.2.0");
    serveVersion(archiveVersionPath, "7.0.3");
    EXPECT_EQ(gf_fetchProgramVersion(), (Version{9, 1, 0}));
    EXPECT_EQ(gf_fetchDbaseVersion(), (Version{5, 2, 0}));
    EXPECT_EQ(gf_fetchArchiveVersion(), (Version{7, 0, 3}));
    EXPECT_EQ(gf_fetchAigVersion(), Version{});
    const std::string log = logFileText();
    EXPECT_TRUE(contains(log, fmt::format("===> downloading \"{}{}\" failed\r\n", server_.baseUrl(), aigVersionPath)))
        << log;
    EXPECT_TRUE(contains(log, "download error: HTTP status 404")) << log;
}

TEST_F(DownloadTest, EmptyBaseUrlMakesNoRequestAndChangesNothing) {
    // The server keeps running and does have the version files, so a request sent by mistake would
    // be recorded and answered. That makes the empty request list below a real proof that the
    // empty setting stops the fetch.
    downloadBaseUrl.set("");
    serveVersion(programVersionPath, "9.0.0");
    serveVersion(dbaseVersionPath, "5.0.0");
    serveVersion(aigVersionPath, "5.0.0");
    serveVersion(archiveVersionPath, "5.0.0");
    EXPECT_EQ(gf_fetchDbaseVersion(), Version{});
    gf_updateDbase();
    gf_updateAigRegcodes();
    EXPECT_FALSE(gf_updateArchive());
    EXPECT_NO_THROW(gf_checkProgramUpdate(fs::current_path()));
    EXPECT_EQ(gf_newVersionsText(), "");

    EXPECT_TRUE(server_.requests().empty());
    EXPECT_FALSE(fs::exists(dbaseXmlPath));
    EXPECT_FALSE(fs::exists(regcodesAigFolder));
    EXPECT_FALSE(fs::exists(archiveFolder));
    EXPECT_EQ(DBASE_VERSION.get(), "");
    EXPECT_EQ(message(), "");
    const std::string log = logFileText();
    for (std::string_view line :
         {"===> no download server set (downloadBaseUrl is empty): /downloads/dbase/version.json not fetched\r\n",
          "===> No dbase version info found at the VLMR server?\r\n",
          "===> No AIG regcodes version info found at the VLMR server?\r\n",
          "===> No archive version info found at the VLMR server?\r\n", "===> Program Version file not found?\r\n"})
        EXPECT_TRUE(contains(log, line)) << line;
}

// The two data files kept current the same way.
struct DataItem {
    std::string_view name;
    std::function<void()> update;
    // A reference, because the test has to set and read the very setting that update() works on; a
    // copy would leave update() with the old version.
    ozk::StrParam &setting;
    std::string_view versionPath;
    std::string_view downloadPath;
    const fs::path &destination;
};

const DataItem dataItems[] = {
    {"dbase.xml", gf_updateDbase, DBASE_VERSION, dbaseVersionPath, dbasePath, dbaseXmlPath},
    {"AIG-regcodes.xml", gf_updateAigRegcodes, AIG_VERSION, aigVersionPath, aigPath, aigRegcodesPath},
};

// Two things decide: whether the file is present and whether the server's version is higher. With
// 5.3.0 installed and 5.2.0 served, a present file stays as it is, while a missing one is fetched
// and the setting goes down to 5.2.0.
TEST_F(DownloadTest, DataFileIsDownloadedWhenNewerOrMissing) {
    const struct {
        std::string_view local, server;
        bool present, downloads;
        std::string_view after;
    } rules[] = {
        {"5.2.0", "5.2.0", true, false, "5.2.0"}, // equal
        {"5.2.0", "5.2.1", true, true, "5.2.1"},  // newer on the server
        {"5.3.0", "5.2.0", true, false, "5.3.0"}, // older on the server
        {"5.3.0", "5.2.0", false, true, "5.2.0"}, // missing: the server's older version is taken
        {"", "1.0.0", true, true, "1.0.0"},       // never installed
    };
    for (const DataItem &item : dataItems) {
        for (const auto &rule : rules) {
            const std::string label =
                fmt::format("{} local {} server {} present {}", item.name, rule.local, rule.server, rule.present);
            // Both items start without their file, whatever the rule before left. The AIG file
            // goes with its whole folder, so for the missing-file rule the update also has to make
            // the folder again.
            fs::remove_all(regcodesAigFolder);
            fs::remove(dbaseXmlPath);
            if (rule.present) writeFileText(item.destination, "old\r\n");
            item.setting.set(rule.local);
            serveVersion(item.versionPath, rule.server);
            // The served text ends its lines with \n alone while the placed file is expected with
            // \r\n, so this also checks that the update rewrites the line ends.
            serve(item.downloadPath, "<data>\n  <new/>\n</data>\n");
            gf_clearMessage();
            // The server's request list grows over the whole test. The search below starts at this
            // count, or a download made for an earlier rule would pass for one made now.
            const std::size_t before = server_.requests().size();

            item.update();

            const auto requests = server_.requests();
            const bool fetched = std::find(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end(),
                                           item.downloadPath) != requests.end();
            EXPECT_EQ(fetched, rule.downloads) << label;
            EXPECT_EQ(readFileText(item.destination), rule.downloads ? "<data>\r\n  <new/>\r\n</data>\r\n" : "old\r\n")
                << label;
            EXPECT_EQ(item.setting.get(), rule.after) << label;
            EXPECT_EQ(message(),
                      rule.downloads ? fmt::format("Downloading {} version {} ...", item.name, rule.server) : "")
                << label;
            // Setting a version does not write it to the parameters file; the update does so after
            // a download. For the rules without a download the file may still hold an earlier
            // rule's version: 5.2.1 from the second rule while the third expects 5.3.0.
            if (rule.downloads) {
                EXPECT_EQ(storedValue(item.setting.key), std::string(rule.after)) << label;
            }
            EXPECT_FALSE(fs::exists(item.name)) << label << ": the working-folder copy is deleted";
        }
    }
}

TEST_F(DownloadTest, FailedDownloadKeepsTheFileAndItsVersion) {
    // Each fault acts on the data file's path alone. The version file still answers 2.0.0 against
    // the local 1.0.0, so the update does start the download and fails in the middle of its work.
    const struct {
        std::string_view label;
        std::function<void(ozk::dlstandin::DownloadServer &, const std::string &)> fault;
        std::string_view logged;
    } faults[] = {
        {"404", [](auto &server, const std::string &path) { server.failWith(path, 404); }, "HTTP status 404"},
        {"500", [](auto &server, const std::string &path) { server.failWith(path, 500); }, "HTTP status 500"},
        {"truncated", [](auto &server, const std::string &path) { server.truncate(path); },
         "Transferred a partial file"},
    };
    for (const DataItem &item : dataItems) {
        for (const auto &fault : faults) {
            const std::string label = fmt::format("{} {}", item.name, fault.label);
            writeFileText(item.destination, "old\r\n");
            item.setting.set("1.0.0");
            serveVersion(item.versionPath, "2.0.0");
            serve(item.downloadPath, std::string(5000, 'x'));
            // Faults stay in the server until they are cleared, so the one from the row before is
            // lifted before the next is set.
            server_.clearFaults();
            fault.fault(server_, std::string(item.downloadPath));

            item.update();

            EXPECT_EQ(readFileText(item.destination), "old\r\n") << label;
            EXPECT_EQ(item.setting.get(), "1.0.0") << label;
            // Nothing in this test has stored a version, so an empty result means that the failed
            // update wrote none. A stored 2.0.0 beside the old file would keep the next run from
            // trying again.
            EXPECT_EQ(storedValue(item.setting.key), std::nullopt) << label;
            EXPECT_FALSE(fs::exists(item.name)) << label;
            EXPECT_FALSE(fs::exists(std::string(item.name) + ".part")) << label;
            const std::string log = logFileText();
            EXPECT_TRUE(contains(log, fmt::format("downloading {} failed?\r\n", item.destination.string()))) << label;
            EXPECT_TRUE(contains(log, fault.logged)) << label;
        }
    }
}

// A download that fails is logged and update() returns, but a finished download that cannot reach
// its destination comes out as a filesystem_error. The version must stay at 1.0.0 in both cases.
TEST_F(DownloadTest, FileThatCannotBePutInPlaceRaisesAndKeepsTheVersion) {
    for (const DataItem &item : dataItems) {
        fs::remove_all(regcodesAigFolder);
        // The inner folder makes the destination a directory that is not empty, which a file
        // cannot replace by a rename.
        fs::create_directories(item.destination / "in the way"); // a folder where the file belongs
        item.setting.set("1.0.0");
        serveVersion(item.versionPath, "2.0.0");
        serve(item.downloadPath, "<data/>");
        EXPECT_THROW(item.update(), fs::filesystem_error) << item.name;
        EXPECT_EQ(item.setting.get(), "1.0.0") << item.name;
        EXPECT_EQ(storedValue(item.setting.key), std::nullopt) << item.name;
        // The inner fs::path makes a copy, so += does not touch the item's own path. Unlike /=, it
        // adds the text without a separator: "x.xml" becomes "x.xml.part".
        EXPECT_FALSE(fs::exists(fs::path(item.destination) += ".part")) << item.name;
        EXPECT_FALSE(fs::exists(item.name)) << item.name << ": the download is not left in the working folder";
        fs::remove_all(item.destination);
    }
}

TEST_F(DownloadTest, StalledReplyEndsByTheTimeOut) {
    ozk::ManualClock clock;
    ozk::setClock(&clock);
    writeFileText(dbaseXmlPath, "old\r\n");
    DBASE_VERSION.set("1.0.0");
    serveVersion(dbaseVersionPath, "2.0.0");
    serve(dbasePath, std::string(100000, 'x'));
    server_.stall(std::string(dbasePath));

    // The worker sets this flag and the loop below reads it from the test's thread, so it has to
    // be atomic.
    std::atomic<bool> done = false;
    std::thread worker([&] {
        gf_updateDbase();
        done = true;
    });
    // The program's own clock runs out; libcurl looks at it about once a second.
    for (int k = 0; k < 300 && !done; ++k) {
        // Time moves only after the request has reached the server, and then by more than the
        // limit on each pass, so the stall counts as expired without a real wait of that length.
        // The loop itself gives up after 300 passes of 50 ms, about 15 seconds.
        if (requested(dbasePath)) clock.advance(downloadStallLimit + std::chrono::seconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Taken before the fault is lifted: once the stall ends, the download can finish by itself and
    // set done, which would hide a time-out that did not work.
    const bool ended = done;
    server_.clearFaults(); // ends a stall that the time-out missed
    // The worker may read the clock until it ends, and the clock is a local of this test. So the
    // join comes first, and the program's clock is put back after it.
    worker.join();
    ozk::setClock(nullptr);

    EXPECT_TRUE(ended);
    EXPECT_EQ(readFileText(dbaseXmlPath), "old\r\n");
    EXPECT_EQ(DBASE_VERSION.get(), "1.0.0");
    EXPECT_TRUE(contains(logFileText(), "download error: nothing received for 30 seconds"));
}

TEST_F(DownloadTest, AnExitEndsADownloadWhoseNameLookupNeverAnswers) {
    using namespace std::chrono_literals;
    downloadBaseUrl.set(fmt::format("http://{}", ozk::test::unansweredHost));
    // A future from std::async waits for its task when it is destroyed. Declared outside the
    // block, it outlives lookups even when the ASSERT leaves the test early.
    std::future<Version> version;
    {
        const ozk::test::UnansweredLookups lookups;
        version = std::async(std::launch::async, gf_fetchDbaseVersion);
        // The exit flag may be raised only once the download is inside the lookup. Raised earlier,
        // it could end the download before the case under test is reached.
        ASSERT_TRUE(lookups.waitForLookup()) << "the download never reached the name lookup";
        const auto exit = std::chrono::steady_clock::now();
        exitInProgress = true;
        // libcurl's second and a margin for a busy machine.
        EXPECT_EQ(version.wait_until(exit + 1s + 2s), std::future_status::ready) << "it waits for the lookup";
    }
    // get() waits for the task, so the flag is lowered only after the download has ended.
    // exitInProgress is a global and would otherwise still be set for the next test.
    EXPECT_EQ(version.get(), Version{});
    exitInProgress = false;
    EXPECT_TRUE(contains(logFileText(),
                         "/downloads/dbase/version.json\" => \"version.json\" download error: ended by the exit"))
        << logFileText();
}

TEST_F(DownloadTest, NewVersionsTextNamesWhatIsNewer) {
    DBASE_VERSION.set("5.0.0");
    ARCHIVE_VERSION.set("5.0.0");
    AIG_VERSION.set("5.0.0");
    // The program's own version is not set here; the rows place it, since 8.8.0 is not reported as
    // newer and 8.9.0 is. One name gives "New version for", two or more give "New versions for",
    // and the names keep a fixed order.
    const struct {
        std::string_view program, dbase, archive, aig;
        std::string_view expected;
    } cases[] = {
        {"8.8.0", "5.1.0", "5.0.0", "5.0.0", "==> New version for: dbase.xml"},
        {"8.9.0", "5.0.0", "6.0.0", "4.0.0", "==> New versions for: VLMR_P3D, archive"},
        {"9.0.0", "5.0.1", "5.1.0", "6.0.0", "==> New versions for: VLMR_P3D, dbase.xml, archive, AIG-regcodes.xml"},
        {"8.7.9", "5.0.0", "5.0.0", "5.0.0", ""},
        {"", "", "", "", ""}, // nothing on the server
    };
    for (const auto &c : cases) {
        // serveVersion() writes nothing for an empty version and does not remove an older file.
        // Without this line the last row would read the versions of the row before it instead of
        // finding nothing.
        fs::remove_all(root_.path() / "downloads");
        serveVersion(programVersionPath, c.program);
        serveVersion(dbaseVersionPath, c.dbase);
        serveVersion(archiveVersionPath, c.archive);
        serveVersion(aigVersionPath, c.aig);
        EXPECT_EQ(gf_newVersionsText(), c.expected) << c.program << " " << c.dbase;
    }
}

} // namespace
} // namespace frame_test
