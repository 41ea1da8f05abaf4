/*
 * Runs the log through its life of opening, writing and closing, and compares the files on disk
 * byte by byte, including the CR LF line ends. Opening first moves the older logs one place on,
 * from Log.txt to Log0.txt to Log00.txt. A clock stopped at one second makes the header and
 * closing line predictable. The file counter is tested here too, and serves to show that no
 * further copies pile up.
 */
#include "core/errors.h"
#include "core/log.h"
#include "platform/clock.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

using ozk::test::readFileText;
using ozk::test::writeFileText;

namespace {

// Each test runs in a fresh working folder at a fixed time, and leaves the log closed.
class LogTest : public ::testing::Test {
protected:
    LogTest() : current_(folder_.path()), clock_(ozk::SystemTime{std::chrono::seconds(1797272087)}) {
        ozk::setClock(&clock_);
    }
    ~LogTest() override {
        // Closing writes the time, so it comes before the clock is taken away. The members, clock_
        // among them, are still alive while this body runs.
        gf_closeLog();
        ozk::setClock(nullptr);
    }
    static std::string header() {
        return fmt::format("Mon Dec 14 18:14:47 2026 (utc) VLMR_P3D version {} for Prepar3D v5/v6\r\n",
                           programVersion.toString());
    }

private:
    // The order of these members matters: current_ is built from the path of folder_, and is
    // destroyed before it.
    ozk::test::TempFolder folder_;
    ozk::test::CurrentFolder current_;
    ozk::ManualClock clock_;
};

TEST_F(LogTest, KeepsExactlyTwoOlderCopiesOverRepeatedStarts) {
    // The fourth start pushes run 1 out: run 2 moves to Log00.txt and run 3 to Log0.txt.
    for (int run = 1; run <= 4; ++run) {
        gf_openLog();
        gf_logText(fmt::format("run {}", run));
        gf_closeLog();
    }
    const std::string closing = "Mon Dec 14 18:14:47 2026\r\n";
    EXPECT_EQ(readFileText("Log.txt"), header() + "run 4\r\n" + closing);
    EXPECT_EQ(readFileText("Log0.txt"), header() + "run 3\r\n" + closing);
    EXPECT_EQ(readFileText("Log00.txt"), header() + "run 2\r\n" + closing);
    EXPECT_EQ(gf_countFiles("."), 3u);
}

TEST_F(LogTest, BackupCases) {
    // First start: no backups.
    gf_openLog();
    gf_closeLog();
    EXPECT_FALSE(fs::exists("Log0.txt"));
    EXPECT_FALSE(fs::exists("Log00.txt"));

    // Only Log0.txt: copied to Log00.txt and kept.
    fs::remove("Log.txt");
    writeFileText("Log0.txt", "older\r\n");
    gf_openLog();
    gf_closeLog();
    EXPECT_EQ(readFileText("Log0.txt"), "older\r\n");
    EXPECT_EQ(readFileText("Log00.txt"), "older\r\n");
}

TEST_F(LogTest, StartWithLogAndFirstCopyPresent) {
    // Three different texts reveal the order of copying. Log0.txt has to move on before Log.txt
    // replaces it; the other way round, "previous" would end up in both copies.
    writeFileText("Log.txt", "previous\r\n");
    writeFileText("Log0.txt", "before\r\n");
    writeFileText("Log00.txt", "lost\r\n");
    gf_openLog();
    // Just the header, since the log is still open and the closing time hasn't been written.
    EXPECT_EQ(readFileText("Log.txt"), header());
    EXPECT_EQ(readFileText("Log0.txt"), "previous\r\n");
    EXPECT_EQ(readFileText("Log00.txt"), "before\r\n");
}

TEST_F(LogTest, LineFormsAndDroppedLines) {
    gf_logText("before open");
    gf_openLog();
    gf_logText("plain");
    gf_logMarked("");
    gf_logIndented("");
    gf_logMarked("notice");
    gf_logIndented("detail");
    // Line feeds inside a text become CR LF as well, and the usual line end follows, hence the
    // empty line after it.
    gf_logText("\nday line\n");
    // Each line is on disk as soon as it is written.
    EXPECT_EQ(readFileText("Log.txt"), header() + "plain\r\n===> \r\n          \r\n===> notice\r\n          detail\r\n"
                                                  "\r\nday line\r\n\r\n");
    gf_closeLog();
    const std::string closed = readFileText("Log.txt");
    gf_logMarked("after close");
    gf_closeLog(); // a second close writes nothing
    EXPECT_EQ(readFileText("Log.txt"), closed);
    EXPECT_EQ(closed.find("before open"), std::string::npos);
}

TEST_F(LogTest, OpenFailureIsSysError40) {
    // Opening through this link fails for any user, even root, whom a write-protected file would
    // not stop.
    fs::create_symlink("missing/Log.txt", "Log.txt"); // its folder does not exist
    try {
        gf_openLog();
        FAIL() << "no exception";
    } catch (const ozk::SysErrorException &e) {
        EXPECT_STREQ(e.what(), "sys error 40: Failed to write file Log.txt");
    }
    gf_logText("dropped"); // the log stays closed
    EXPECT_FALSE(logFile.stream.is_open());
}

TEST_F(LogTest, TwoThreadsWritingAtOnceLoseNothing) {
    gf_openLog();
    constexpr int lines = 4000;
    auto writer = [](char name) {
        // Fifty letters of the writer's own name, so that a piece of the other thread's line
        // landing inside would show.
        const std::string filler(50, name);
        for (int i = 0; i < lines; ++i) {
            const std::string text = fmt::format("{} {} {}", name, i, filler);
            // The remainder picks the line form, which lets the check below work out from the
            // number alone which prefix to expect.
            if (i % 3 == 0)
                gf_logText(text);
            else if (i % 3 == 1)
                gf_logMarked(text);
            else
                gf_logIndented(text);
        }
    };
    std::thread a(writer, 'A');
    std::thread b(writer, 'B');
    a.join();
    b.join();
    gf_closeLog();

    std::vector<std::string> all;
    std::istringstream in(readFileText("Log.txt"));
    // getline drops the LF but leaves the CR, so adding "\n" restores the line as it was written.
    for (std::string line; std::getline(in, line);)
        all.push_back(line + "\n");
    ASSERT_EQ(all.size(), 2u * lines + 2); // the header, every line, the closing time
    EXPECT_EQ(all.front(), header());
    EXPECT_EQ(all.back(), "Mon Dec 14 18:14:47 2026\r\n");
    std::set<std::string> seen;
    int count = 0;
    // Skips the header at the front and the closing time at the back.
    for (std::size_t k = 1; k + 1 < all.size(); ++k) {
        const std::string &line = all[k];
        // A view into the stored line; removing the prefix from it leaves the line whole for the
        // full comparison.
        std::string_view text = line;
        if (text.starts_with("===> "))
            text.remove_prefix(5);
        else if (text.starts_with("          "))
            text.remove_prefix(10);
        ASSERT_GT(text.size(), 2u) << line;
        const char name = text[0];
        ASSERT_TRUE(name == 'A' || name == 'B') << line;
        // Past the name and a space, stoi reads the number and stops at the space before the
        // filler.
        const int i = std::stoi(std::string(text.substr(2)));
        ASSERT_EQ(line, std::string(i % 3 == 1   ? "===> "
                                    : i % 3 == 2 ? "          "
                                                 : "") +
                            fmt::format("{} {} {}\r\n", name, i, std::string(50, name)));
        seen.insert(std::string(text));
        ++count;
    }
    EXPECT_EQ(count, 2 * lines);
    // As many different texts as lines means that none was written twice in place of a lost one.
    EXPECT_EQ(seen.size(), 2u * lines);
}

TEST(CountFiles, CountsRegularFilesDirectlyInTheFolder) {
    ozk::test::TempFolder folder;
    // The unnamed stream closes at the end of the statement, so the file is complete before it is
    // counted.
    std::ofstream(folder.path() / "a.txt") << "a";
    std::ofstream(folder.path() / "b") << "b";
    fs::create_directories(folder.path() / "sub" / "deeper");
    std::ofstream(folder.path() / "sub" / "c.txt") << "c";
    // The subfolder and the file in it don't count.
    EXPECT_EQ(gf_countFiles(folder.path()), 2u);
    EXPECT_EQ(gf_countFiles(folder.path() / "sub"), 1u);
    // A missing folder counts as empty instead of throwing.
    EXPECT_EQ(gf_countFiles(folder.path() / "missing"), 0u);
}

} // namespace
