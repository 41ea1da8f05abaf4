// Text files in the four encodings read into lines of UTF-8, and the failure paths.
#include "core/text_file.h"

#include "frame/gui_state.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using ozk::TextEncoding;

// "Zürich" and "€ 5" with CR LF line ends, and a last line without a line end.
const std::vector<std::string> expectedLines{"Zürich", "", "€ 5", "end"};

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
    fs::path write(const std::string &name, const std::string &bytes) {
        const fs::path path = folder_.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    ozk::test::TempFolder folder_;
};

TEST_F(TextFileTest, EveryEncodingReadsAsTheSameLines) {
    const std::u16string text = u"Z\u00fcrich\r\n\n\u20ac 5\r\nend";
    const std::string utf8 = "Z\xc3\xbcrich\r\n\n\xe2\x82\xac 5\r\nend";
    struct Case {
        const char *name;
        std::string bytes;
        TextEncoding detected;
        TextEncoding readAs;
    };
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
        EXPECT_TRUE(gf_readTextFileLines(c.readAs, path, lines)) << c.name;
        EXPECT_EQ(lines, expectedLines) << c.name;
        if (c.detected != TextEncoding::ANSI) {
            std::vector<std::string> detected;
            EXPECT_TRUE(gf_readExtTextFileToStringVector(path, detected));
            EXPECT_EQ(detected, expectedLines) << c.name;
        }
    }
}

TEST_F(TextFileTest, AnsiBytesAreTakenAsTheyAre) {
    const fs::path path = write("ansi", "Z\xfcrich\r\nK\xf6ln\n");
    std::vector<std::string> lines;
    EXPECT_TRUE(gf_readExtTextFileToStringVector(path, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"Z\xfcrich", "K\xf6ln"}));
}

TEST_F(TextFileTest, InvalidUtf16KeepsTheLinesBeforeItAndFails) {
    // A lone high surrogate on the second line.
    const fs::path path =
        write("bad", "\xff\xfe" + utf16(u"good\n", false) + std::string("\x00\xd8", 2) + utf16(u"x\nlater", false));
    std::vector<std::string> lines{"kept"};
    EXPECT_FALSE(gf_readExtTextFileToStringVector(path, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"kept", "good"}));
    std::lock_guard lock(gui.statusMutex);
    EXPECT_EQ(gui.message, "conversion from error from utf16 to utf8, code: 1113");
}

TEST_F(TextFileTest, ShortEmptyAndMissingFiles) {
    std::vector<std::string> lines;
    EXPECT_EQ(gf_detectTextEncoding(write("empty", "")), TextEncoding::ANSI);
    EXPECT_EQ(gf_detectTextEncoding(write("one", "\xff")), TextEncoding::ANSI);
    EXPECT_TRUE(gf_readExtTextFileToStringVector(folder_.path() / "empty", lines));
    EXPECT_TRUE(lines.empty());

    // The mark alone, and a short first line after a two-byte mark, never throw.
    EXPECT_TRUE(gf_readExtTextFileToStringVector(write("mark", "\xef\xbb\xbf"), lines));
    EXPECT_EQ(lines, (std::vector<std::string>{""}));
    lines.clear();
    EXPECT_TRUE(gf_readExtTextFileToStringVector(write("short", "\xef\xbb\nnext"), lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"", "next"}));

    const fs::path missing = folder_.path() / "missing.txt";
    EXPECT_EQ(gf_detectTextEncoding(missing), TextEncoding::none_found);
    EXPECT_FALSE(gf_readExtTextFileToStringVector(missing, lines));
    EXPECT_FALSE(gf_readTextFileLines(TextEncoding::Unicode, missing, lines));
    EXPECT_FALSE(gf_readTextFileLines(TextEncoding::ANSI, missing, lines));
}

TEST_F(TextFileTest, WritersUseCrLfAndLinesReadBack) {
    const fs::path path = folder_.path() / "out.txt";
    EXPECT_TRUE(gf_writeLines({"a", "b"}, path));
    ozk::TextFileLines file{path, {}};
    ASSERT_TRUE(file.read(4));
    EXPECT_EQ(*file.read(4), (std::vector<std::string>{"a", "b"}));
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a\r\nb\r\n");

    EXPECT_TRUE(gf_writeLines(std::vector<std::string>{}, path));
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_EQ(file.read(1), nullptr) << "an empty file has no lines";
    EXPECT_TRUE(gf_writeTextFile("x", path, false));
    EXPECT_EQ(fs::file_size(path), 1u);
    EXPECT_TRUE(gf_writeTextFile("one\ntwo", path, true));
    std::ifstream again(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "one\r\ntwo\r\n") << "text mode: LF as CR LF";
    EXPECT_FALSE(gf_writeTextFile("x", folder_.path() / "no" / "such", true));
}

} // namespace
