// Text files in the four encodings read into lines of UTF-8, and the failure paths.
#include "core/text_file.h"
#include "run_state/status_line.h"

#include "core/file_write.h"
#include "run_state/gui_state.h"

#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using ozk::FileWrite;
using ozk::TextEncoding;
using ozk::test::readFileText;

// "Zürich" and "€ 5" with CR LF line ends, and a last line without a line end.
const std::vector<std::string> expectedLines{"Zürich", "", "€ 5", "end"};

// Spells out each 16-bit unit by hand, so the bytes do not depend on the machine: U+20AC becomes
// AC 20 in little endian and 20 AC in big endian. No byte order mark is added; callers put it in
// front.
std::string utf16(std::u16string_view text, bool bigEndian) {
    std::string bytes;
    for (char16_t unit : text) {
        const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return bytes;
}

class TextFileTest : public ::testing::Test {
protected:
    // Binary mode keeps CR, LF and zero bytes as given. The stream is a temporary that closes at
    // the end of its statement, so the file is complete when the path is returned.
    fs::path write(const std::string &name, const std::string &bytes) {
        const fs::path path = folder_.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    ozk::test::TempFolder folder_;
};

TEST_F(TextFileTest, EveryEncodingReadsAsTheSameLines) {
    // The text mixes CR LF with a bare LF, which makes the empty second line, and ends without a
    // line end, so "end" must still come out as a line.
    const std::u16string text = u"Z\u00fcrich\r\n\n\u20ac 5\r\nend";
    const std::string utf8 = "Z\xc3\xbcrich\r\n\n\xe2\x82\xac 5\r\nend";
    struct Case {
        const char *name;
        std::string bytes;
        TextEncoding detected;
        TextEncoding readAs;
    };
    // Without a mark every encoding is detected as ANSI, so readAs names the real one for the
    // explicit read.
    const Case cases[] = {
        {"utf16le_bom", "\xff\xfe" + utf16(text, false), TextEncoding::Unicode, TextEncoding::Unicode},
        {"utf16be_bom", "\xfe\xff" + utf16(text, true), TextEncoding::Unicode_big_endian,
         TextEncoding::Unicode_big_endian},
        {"utf16le_plain", utf16(text, false), TextEncoding::ANSI, TextEncoding::Unicode},
        {"utf16be_plain", utf16(text, true), TextEncoding::ANSI, TextEncoding::Unicode_big_endian},
        {"utf8_bom", "\xef\xbb\xbf" + utf8, TextEncoding::UTF8_with_BOM, TextEncoding::UTF8_with_BOM},
        {"utf8_plain", utf8, TextEncoding::ANSI, TextEncoding::UTF8_without_BOM},
    };
    for (const Case &c : cases) {
        const fs::path path = write(c.name, c.bytes);
        EXPECT_EQ(gf_detectTextEncoding(path), c.detected) << c.name;
        std::vector<std::string> lines;
        EXPECT_TRUE(gf_readTextFileLines(c.readAs, path, lines, gf_showMessage)) << c.name;
        EXPECT_EQ(lines, expectedLines) << c.name;
        // Reading by detection can only match for files with a mark; the plain ones would be read
        // as ANSI and their bytes passed through unconverted.
        if (c.detected != TextEncoding::ANSI) {
            std::vector<std::string> detected;
            EXPECT_TRUE(gf_readExtTextFileToStringVector(path, detected, gf_showMessage));
            EXPECT_EQ(detected, expectedLines) << c.name;
        }
    }
}

// The bytes FC and F6 are not valid UTF-8 here, yet they come back unchanged: ANSI text is split
// into lines but not converted. The last LF ends "K\xf6ln" and starts no third line.
TEST_F(TextFileTest, AnsiBytesAreTakenAsTheyAre) {
    const fs::path path = write("ansi", "Z\xfcrich\r\nK\xf6ln\n");
    std::vector<std::string> lines;
    EXPECT_TRUE(gf_readExtTextFileToStringVector(path, lines, gf_showMessage));
    EXPECT_EQ(lines, (std::vector<std::string>{"Z\xfcrich", "K\xf6ln"}));
}

// The surrogate D800 is followed by an ordinary "x", so it has no partner. Its bytes are built
// with an explicit length because the first one is zero and would end a C string.
TEST_F(TextFileTest, InvalidUtf16KeepsTheLinesBeforeItAndFails) {
    // A lone high surrogate on the second line.
    const fs::path path =
        write("bad", "\xff\xfe" + utf16(u"good\n", false) + std::string("\x00\xd8", 2) + utf16(u"x\nlater", false));
    // The entry already in the vector shows that reading appends and that a failure does not roll
    // back what was there.
    std::vector<std::string> lines{"kept"};
    EXPECT_FALSE(gf_readExtTextFileToStringVector(path, lines, gf_showMessage));
    EXPECT_EQ(lines, (std::vector<std::string>{"kept", "good"}));
    // The message is shared state, so it is read under its mutex.
    std::lock_guard lock(gui.statusMutex);
    EXPECT_EQ(gui.message, "conversion from error from utf16 to utf8, code: 1113");
}

TEST_F(TextFileTest, ShortEmptyAndMissingFiles) {
    std::vector<std::string> lines;
    EXPECT_EQ(gf_detectTextEncoding(write("empty", "")), TextEncoding::ANSI);
    // One byte is too short for a mark, even if it could begin one.
    EXPECT_EQ(gf_detectTextEncoding(write("one", "\xff")), TextEncoding::ANSI);
    EXPECT_TRUE(gf_readExtTextFileToStringVector(folder_.path() / "empty", lines, gf_showMessage));
    EXPECT_TRUE(lines.empty());

    // The mark alone, and a short first line after a two-byte mark, never throw.
    EXPECT_TRUE(gf_readExtTextFileToStringVector(write("mark", "\xef\xbb\xbf"), lines, gf_showMessage));
    // A file with only the mark yields one empty line, while an empty file yields none.
    EXPECT_EQ(lines, (std::vector<std::string>{""}));
    // Reads append, so the vector has to be emptied before the next comparison.
    lines.clear();
    // Only two bytes of the mark stand before the LF, so the first line is shorter than the full
    // three-byte mark; it comes back empty and the next line is untouched.
    EXPECT_TRUE(gf_readExtTextFileToStringVector(write("short", "\xef\xbb\nnext"), lines, gf_showMessage));
    EXPECT_EQ(lines, (std::vector<std::string>{"", "next"}));

    const fs::path missing = folder_.path() / "missing.txt";
    // A missing file has its own result, apart from ANSI for an empty one, and the readers report
    // it by returning false.
    EXPECT_EQ(gf_detectTextEncoding(missing), TextEncoding::none_found);
    EXPECT_FALSE(gf_readExtTextFileToStringVector(missing, lines, gf_showMessage));
    EXPECT_FALSE(gf_readTextFileLines(TextEncoding::Unicode, missing, lines, gf_showMessage));
    EXPECT_FALSE(gf_readTextFileLines(TextEncoding::ANSI, missing, lines, gf_showMessage));
}

TEST_F(TextFileTest, WritersUseCrLfAndLinesReadBack) {
    const fs::path path = folder_.path() / "out.txt";
    EXPECT_TRUE(gf_writeLines({"a", "b"}, path));
    ozk::TextFileLines file{path, {}};
    // The assertion must stop the test on null, since the next line dereferences the result.
    ASSERT_TRUE(file.read(4));
    EXPECT_EQ(*file.read(4), (std::vector<std::string>{"a", "b"}));
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a\r\nb\r\n");

    EXPECT_TRUE(gf_writeLines(std::vector<std::string>{}, path));
    EXPECT_EQ(fs::file_size(path), 0u);
    // The same object returned two lines before the file was rewritten, so it has to notice the
    // change and not hand out the old lines.
    EXPECT_EQ(file.read(1), nullptr) << "an empty file has no lines";
    // With false the text is written byte for byte, and the size of 1 shows that no line end is
    // added. With true, as below, each LF becomes CR LF and the last line gets one too.
    EXPECT_TRUE(gf_writeTextFile("x", path, false));
    EXPECT_EQ(fs::file_size(path), 1u);
    EXPECT_TRUE(gf_writeTextFile("one\ntwo", path, true));
    std::ifstream again(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "one\r\ntwo\r\n") << "text mode: LF as CR LF";
    EXPECT_FALSE(gf_writeTextFile("x", folder_.path() / "no" / "such", true));
}

// Comparing the whole set of names catches both a temporary file left behind and a file wrongly
// deleted.
std::set<std::string> namesIn(const fs::path &folder) {
    std::set<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST_F(TextFileTest, AFullDiskIsAFailedWriteAndAWholeWriteKeepsTheOldFile) {
    // At 64 KiB the text is four times the limit of 16384 bytes set below, so no way of writing
    // can finish.
    const std::string large(64 * 1024, 'x');
    for (const FileWrite how : {FileWrite::inPlace, FileWrite::whole, FileWrite::wholeToDisk}) {
        SCOPED_TRACE(static_cast<int>(how));
        const fs::path path = write("out.txt", "old\r\n");
        // Both start as true, so the checks below pass only if the calls themselves returned
        // false.
        bool text = true, lines = true;
        {
            // The limit ends with this block; the results are checked after it, so the test's own
            // output is not cut.
            ozk::test::FileSizeLimit limit(16384);
            text = gf_writeTextFile(large, path, true, how);
            lines = gf_writeLines({"a", large}, path, how);
        }
        EXPECT_FALSE(text);
        EXPECT_FALSE(lines);
        // Only the two whole ways promise that a failed write leaves the old bytes and no
        // temporary file. An in-place write works on the file itself, so its content is not
        // checked.
        if (how != FileWrite::inPlace) {
            EXPECT_EQ(readFileText(path), "old\r\n");
            EXPECT_EQ(namesIn(folder_.path()), std::set<std::string>{"out.txt"});
        }
        fs::remove(path);
    }
    // A device that takes no byte: the loss shows only when the buffer is flushed at the close.
    EXPECT_FALSE(gf_writeTextFile("x", "/dev/full", false));
    EXPECT_FALSE(gf_writeLines({"x"}, "/dev/full"));
}

TEST_F(TextFileTest, AWholeWriteRemovesTheTemporaryFilesACrashLeftOfThatFile) {
    // Near misses of the pattern name, dot, digits, ".tmp": no number, a letter, an empty number,
    // text after the end, another file's name, and no dot before the digit. All must survive.
    const std::set<std::string> others{"out.txt.tmp",       "out.txt.x.tmp",   "out.txt..tmp",
                                       "out.txt.1.tmp.bak", "other.txt.3.tmp", "out.txt5.tmp"};
    for (const FileWrite how : {FileWrite::whole, FileWrite::wholeToDisk}) {
        SCOPED_TRACE(static_cast<int>(how));
        const ozk::test::TempFolder folder;
        for (const std::string &name : others)
            std::ofstream(folder.path() / name) << "keep";
        // The last number is 2 to the power of 32, so the search must accept numbers that do not
        // fit 32 bits.
        for (const char *name : {"out.txt.0.tmp", "out.txt.17.tmp", "out.txt.4294967296.tmp"})
            std::ofstream(folder.path() / name) << "half a fi";
        const fs::path path = folder.path() / "out.txt";
        EXPECT_TRUE(gf_writeLines({"new"}, path, how));
        std::set<std::string> expected = others;
        expected.insert("out.txt");
        EXPECT_EQ(namesIn(folder.path()), expected);
        EXPECT_EQ(readFileText(path), "new\r\n");
    }
}

// A folder many writes fill at once is swept once: every file's left-overs go, other names stay, and the
// writes under the sweep go on without their own search.
TEST_F(TextFileTest, ASweptFolderLosesTheLeftOversOfEveryFileAtOnce) {
    // Here other.txt.3.tmp is not among the kept names, unlike in the test before, because the
    // sweep covers the folder and not one file.
    const std::set<std::string> kept{"out.txt.tmp",       "out.txt.x.tmp", "out.txt..tmp",
                                     "out.txt.1.tmp.bak", "out.txt5.tmp",  "notes.txt"};
    for (const std::string &name : kept)
        std::ofstream(folder_.path() / name) << "keep";
    // In a.b.c.42.tmp the file's own name has dots, so the number has to be found from the end.
    for (const char *name : {"out.txt.0.tmp", "other.txt.3.tmp", "a.b.c.42.tmp"})
        std::ofstream(folder_.path() / name) << "half a fi";
    {
        // The names are compared right after construction, so the sweep must be finished by then.
        // The object stays alive over the writes that follow.
        const ozk::LeftOversSwept swept(folder_.path());
        EXPECT_EQ(namesIn(folder_.path()), kept);
        for (const char *name : {"out.txt", "other.txt"})
            EXPECT_TRUE(gf_writeLines({"new"}, folder_.path() / name, FileWrite::whole));
    }
    std::set<std::string> expected = kept;
    expected.insert({"out.txt", "other.txt"});
    EXPECT_EQ(namesIn(folder_.path()), expected);
}

// A whole write replaces the file a link names, not the link, and keeps the replaced file's mode; a
// relative link is read from the link's own folder.
TEST_F(TextFileTest, AWholeWriteGoesThroughLinksAndKeepsTheMode) {
    for (const FileWrite how : {FileWrite::whole, FileWrite::wholeToDisk}) {
        SCOPED_TRACE(static_cast<int>(how));
        const ozk::test::TempFolder folder;
        fs::create_directories(folder.path() / "data");
        const fs::path file = folder.path() / "data" / "real.txt";
        std::ofstream(file) << "old";
        // Owner-only access usually differs from the mode of a newly made file, so a replacement
        // that loses the old mode shows up.
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        fs::create_symlink("data/real.txt", folder.path() / "link.txt");
        // Two links in a row, the first absolute and the second relative, so following a single
        // link would not reach real.txt.
        fs::create_symlink(folder.path() / "link.txt", folder.path() / "chain.txt");

        EXPECT_TRUE(gf_writeLines({"new"}, folder.path() / "chain.txt", how));
        EXPECT_TRUE(fs::is_symlink(folder.path() / "chain.txt"));
        EXPECT_TRUE(fs::is_symlink(folder.path() / "link.txt"));
        EXPECT_EQ(readFileText(file), "new\r\n");
        EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        // The folder of the real file is checked too, as a left-over there would not show beside
        // the links.
        EXPECT_EQ(namesIn(folder.path() / "data"), std::set<std::string>{"real.txt"});

        // A link to a file not yet there makes it.
        fs::create_symlink("data/later.txt", folder.path() / "ahead.txt");
        EXPECT_TRUE(gf_writeLines({"made"}, folder.path() / "ahead.txt", how));
        EXPECT_TRUE(fs::is_symlink(folder.path() / "ahead.txt"));
        EXPECT_EQ(readFileText(folder.path() / "data" / "later.txt"), "made\r\n");
    }
}

// Two writers of one file never take each other's temporary file for a left-over.
TEST_F(TextFileTest, ConcurrentWholeWritesOfOneFileAllSucceed) {
    const fs::path path = folder_.path() / "shared.txt";
    std::atomic<int> failed{0};
    // std::thread keeps its own copy of the text, so the reference stays valid for the thread's
    // whole run.
    const auto writer = [&](const std::string &text) {
        for (int i = 0; i < 200; ++i)
            if (!gf_writeTextFile(text, path, false, FileWrite::whole)) ++failed;
    };
    std::thread a(writer, std::string(5000, 'a'));
    std::thread b(writer, std::string(5000, 'b'));
    a.join();
    b.join();
    EXPECT_EQ(failed.load(), 0);
    const std::string bytes = readFileText(path);
    // Either thread may finish last, but a mixture or a shortened file would mean that a write was
    // not whole.
    EXPECT_TRUE(bytes == std::string(5000, 'a') || bytes == std::string(5000, 'b'));
    EXPECT_EQ(namesIn(folder_.path()), std::set<std::string>{"shared.txt"});
}

} // namespace
