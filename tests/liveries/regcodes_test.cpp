/*
 * Checks how registration codes are bound to livery titles from three sources: codes in the
 * liveries themselves, one XML file and the text files of a folder. A test puts its input files in
 * place, runs the processing over a small set of liveries, and then compares the binding table,
 * the reserved titles, the report file and the log text. The don't use titles come from the same
 * input files but through separate read calls, made after the processing or without it. Tables and
 * log belong to the whole program, so a second run inside a test meets what the first one left.
 */
#include "core/folders.h"
#include "liveries/regcodes.h"
#include "tests/liveries/livery_tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

using namespace ozk;
using test::livery;
using test::readFileText;
using test::writeFileText;
using Bindings = std::map<std::string, std::string>;

// Ends the last line with CR LF too, so {"a", "b"} gives "a\r\nb\r\n". Report files are compared
// as whole texts, and a missing final line end would count as a difference.
std::string lf_lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const auto &line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// Copies the table into an ordered map of strings, so it can be compared with a literal whatever
// order the table itself has.
Bindings lf_bindings() {
    return {regcodeTitles.begin(), regcodeTitles.end()};
}

// Clears the don't use titles on both sides of a test, because the tests compare that list exactly
// and a title left over would make them fail.
class Regcodes : public test::LiveryTablesTest {
protected:
    Regcodes() { dontUseTitles.clear(); }
    ~Regcodes() override { dontUseTitles.clear(); }

    // Neither livery is given a code here, so bindings found after this call come from the files a
    // test wrote.
    static void processInstalled() {
        process({livery("KLM", "B738", "KLM first"), livery("KLM", "B738", "KLM second")});
    }
};

TEST_F(Regcodes, InlineClashKeepsTheFirstBinding) {
    // Out of order as a hand-edited list can be: the second KLM run is not indexed.
    scannedLiveries = {livery("KLM", "B738", "KLM first", "PH-BXA"), livery("KLM", "B738", "KLM second", "PH-BXA"),
                       livery("KLM", "B744", "KLM first", "PH-BXA"), livery("DLH", "A320", "DLH", "D-AIZA"),
                       livery("KLM", "A319", "lost", "D-AILO")};
    // The second livery loses PH-BXA because "KLM first" holds it already. The third has the same
    // title as the holder, so sharing the code is no clash. "lost" stands in the KLM run that is
    // not indexed, so its title cannot be found and D-AILO stays unbound, which leaves two codes.
    lf_processScannedLiveries();
    EXPECT_EQ(lf_bindings(), (Bindings{{"PH-BXA", "KLM first"}, {"D-AIZA", "DLH"}}));
    // The loser's code is also emptied in the scanned list, while the livery that shares the
    // holder's title keeps its own.
    EXPECT_EQ(scannedLiveries[1].atcid, "");
    EXPECT_EQ(scannedLiveries[2].atcid, "PH-BXA");
    EXPECT_EQ(readFileText(inlineRegcodesReportPath),
              lf_lines({"[KLM B738] PH-BXA \"KLM second\" => in use by \"KLM first\""}));
    EXPECT_EQ(logCount("===> 1 in-line regcode clashes, see \"output/errors/InlineRegcodes.txt\"\r\n"), 1u);
    EXPECT_EQ(logCount("===> sys error: livery \"lost\" for a [KLM A319] with regcode D-AILO not available\r\n"), 1u);
    EXPECT_EQ(logCount("2 registration codes\r\n"), 1u);

    // The first run's report has to go first, so that its absence below shows that a run without
    // clashes writes none.
    std::filesystem::remove(inlineRegcodesReportPath);
    process({livery("KLM", "B738", "KLM first", "PH-BXA"), livery("KLM", "B738", "KLM second", "PH-BXB")});
    EXPECT_FALSE(std::filesystem::exists(inlineRegcodesReportPath));
}

TEST_F(Regcodes, AigFileBindsReservesAndNamesDontUseTitles) {
    // Elements are taken in order, so the second PH-BXA replaces the first. Codes are trimmed and
    // may have up to 12 characters: PH-ABCDEFGHI has 12 and is bound, PH-ABCDEFGHIJ has 13 and is
    // refused. The gap in "a,,b" is an error of its own, yet a and b are still bound. special="1"
    // reserves and special="no" does not; a title that is not installed binds and reserves
    // nothing. The element "other" and the second root element are passed over.
    writeFileText(aigRegcodesPath, R"(<?xml version="1.0"?>
<AIG-regcodes>
  <livery title="KLM first" reg="PH-BXA" />
  <livery title="KLM second" reg=" PH-BXB ,PH-BXC" special="1" />
  <livery title="KLM second" reg="PH-BXA" special="no" />
  <livery title="not installed" reg="PH-NOT" special="1" />
  <livery title="KLM first" reg="PH-ABCDEFGHI,PH-ABCDEFGHIJ" />
  <livery title="KLM first" reg="a,,b" />
  <livery title="KLM dont" />
  <livery title="KLM dont" reg="" />
  <other title="KLM first" reg="PH-OTH" />
</AIG-regcodes>
<AIG-regcodes><livery title="KLM first" reg="PH-2ND" /></AIG-regcodes>
)");
    // The in-line binding of PH-BXA to the same title counts as added, without an "instead of" line.
    process({livery("KLM", "B738", "KLM first", "PH-BXA"), livery("KLM", "B738", "KLM second"),
             livery("KLM", "B738", "KLM dont")});
    EXPECT_EQ(lf_bindings(), (Bindings{{"PH-BXA", "KLM second"},
                                       {"PH-BXB", "KLM second"},
                                       {"PH-BXC", "KLM second"},
                                       {"PH-ABCDEFGHI", "KLM first"},
                                       {"a", "KLM first"},
                                       {"b", "KLM first"}}));
    // One entry for each code defined as special, not for each title: PH-BXB and PH-BXC both add
    // "KLM second".
    EXPECT_EQ(reservedTitles, (std::vector<std::string_view>{"KLM second", "KLM second"}));
    // The 6 added are PH-BXA, PH-BXB, PH-BXC, PH-ABCDEFGHI, a and b; the 1 replaced is PH-BXA
    // moving to "KLM second". Refused codes and titles that are not installed are in none of the
    // counts.
    EXPECT_EQ(readFileText(offlineRegcodesReportPath),
              lf_lines({"Processing input/regcodesAIG/AIG-regcodes.xml",
                        "   regcode PH-BXA for \"KLM second\", instead of for \"KLM first\"",
                        "===> wrong regcode length \"PH-ABCDEFGHIJ\" in KLM first",
                        "===> wrong regcode length \"\" in KLM first",
                        "input/regcodesAIG/AIG-regcodes.xml: 6 new regcodes added, 1 regcode replaced, 2 regcodes "
                        "defined as special"}));
    EXPECT_EQ(logCount("Offline regcode files processed, results can be found in \"output/info/OfflineRegcodes.txt\""
                       "\r\n2 special liveries\r\n6 registration codes\r\n"),
              1u);

    // A livery element with a missing or an empty reg names a don't use title. "KLM dont" has one
    // of each, so the second is logged as not unique and the title is stored once.
    lf_readAigDontUseTitles();
    EXPECT_EQ(dontUseTitles, (std::vector<std::string>{"KLM dont"}));
    EXPECT_EQ(logCount("===> don't use title \"KLM dont\" not unique in file input/regcodesAIG/AIG-regcodes.xml\r\n"
                       "1 don't use title read from files in input/regcodesAIG/AIG-regcodes.xml\r\n"),
              1u);
}

// The closing tags are missing, so the file fails as a whole and the complete livery element
// before the break binds nothing. The report is still written, with its heading and the failure.
TEST_F(Regcodes, AigFileThatCannotBeLoaded) {
    writeFileText(aigRegcodesPath, "<AIG-regcodes><livery title=\"KLM first\" reg=\"PH-BXA\">");
    processInstalled();
    EXPECT_TRUE(regcodeTitles.empty());
    EXPECT_EQ(readFileText(offlineRegcodesReportPath),
              lf_lines({"Processing input/regcodesAIG/AIG-regcodes.xml",
                        "===>  Failed to load regcode file input/regcodesAIG/AIG-regcodes.xml"}));
    // This call loads the file again for itself, so it logs its own failure and then a count of 0.
    // Its message has one space after the arrow where the report has two.
    lf_readAigDontUseTitles();
    EXPECT_TRUE(dontUseTitles.empty());
    EXPECT_EQ(logCount("===> Failed to load regcode file input/regcodesAIG/AIG-regcodes.xml\r\n"
                       "0 don't use titles read from files in input/regcodesAIG/AIG-regcodes.xml\r\n"),
              1u);
}

TEST_F(Regcodes, MyRegcodeLineForms) {
    const std::string file = "input/my_regcodes/mine.txt";
    // One line of the text file with its full outcome; reserved is the expected number of entries
    // in reservedTitles, one per special code.
    struct Case {
        std::string line;
        Bindings bound;
        std::size_t reserved;
        std::vector<std::string> reportLines; // after "Processing files in input/my_regcodes"
    };
    const std::string none = file + ": 0 new regcodes added";
    // Fields are split at semicolons and trimmed. A single code without a third field is reserved,
    // several codes are not, and "#" as third field reserves them all. Another third field such as
    // "x" drops the line without a message, whereas a fourth field is reported as a wrong format.
    // A line without codes is ignored quietly, even with "#".
    const Case cases[] = {
        {"KLM first;PH-ABC",
         {{"PH-ABC", "KLM first"}},
         1,
         {file + ": 1 new regcode added, 1 regcode defined as special"}},
        {" KLM first ; PH-ABC , PH-ABD ",
         {{"PH-ABC", "KLM first"}, {"PH-ABD", "KLM first"}},
         0,
         {file + ": 2 new regcodes added"}},
        {"KLM first;PH-ABC,PH-ABD;#",
         {{"PH-ABC", "KLM first"}, {"PH-ABD", "KLM first"}},
         2,
         {file + ": 2 new regcodes added, 2 regcodes defined as special"}},
        {"KLM first;PH-ABC;x", {}, 0, {none}},
        {"KLM first;A;B;C", {}, 0, {"===> " + file + " wrong format: KLM first;A;B;C", none}},
        {"not installed;PH-ABC", {}, 0, {none}},
        {"KLM first", {}, 0, {none}},
        {"KLM first;", {}, 0, {none}},
        {"KLM first;;#", {}, 0, {none}},
        {"KLM first;PH-ABCDEFGHIJ", {}, 0, {"===> wrong regcode length \"PH-ABCDEFGHIJ\" in " + file, none}},
        {"", {}, 0, {}}, // an empty file: no summary line
    };
    // The cases share one file name and one set of tables. PH-ABC is bound by the first three
    // cases and must be gone in the fourth, so this also shows that bindings, reserved titles and
    // report start afresh with each run.
    for (const auto &c : cases) {
        // The empty case needs a file of zero bytes; with a line end it would hold one blank line
        // instead.
        writeFileText(myRegcodesFolder / "mine.txt", c.line.empty() ? "" : c.line + "\r\n");
        processInstalled();
        EXPECT_EQ(lf_bindings(), c.bound) << c.line;
        EXPECT_EQ(reservedTitles.size(), c.reserved) << c.line;
        std::vector<std::string> lines{"Processing files in input/my_regcodes"};
        lines.insert(lines.end(), c.reportLines.begin(), c.reportLines.end());
        std::string expected;
        for (const auto &line : lines) {
            expected += line + "\r\n";
        }
        EXPECT_EQ(readFileText(offlineRegcodesReportPath), expected) << c.line;
    }
    // The log, unlike the report, grows over all the cases, so a count of 1 means that just the
    // four-field line caused this message.
    EXPECT_EQ(logCount("===> " + file + " wrong format: KLM first;A;B;C\r\n"), 1u);
}

// Files in name order, each overriding what came before it; a UTF-16 file reads like any other.
TEST_F(Regcodes, MyFilesInNameOrderOverrideTheAigFile) {
    // PH-XYZ is in four of the files and changes hands three times: "KLM first" from the XML file,
    // "KLM second" from a.txt, "KLM first" from b.TXT and "KLM second" from d.Txt. The extension
    // counts in any letter case, and c.cfg is not read, so PH-CFG and PH-C must not appear.
    writeFileText(aigRegcodesPath, "<AIG-regcodes><livery title=\"KLM first\" reg=\"PH-XYZ,PH-AIG\"/></AIG-regcodes>");
    writeFileText(myRegcodesFolder / "b.TXT", "KLM first;PH-XYZ,PH-B\r\n");
    writeFileText(myRegcodesFolder / "a.txt", "KLM second;PH-XYZ,PH-A\r\n");
    writeFileText(myRegcodesFolder / "c.cfg", "KLM second;PH-CFG,PH-C\r\n");
    // The bytes FF FE mark UTF-16 with the low byte first. For ASCII text each character is then
    // its own byte followed by a zero byte.
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string("KLM second;PH-U16,PH-XYZ\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    writeFileText(myRegcodesFolder / "d.Txt", utf16);
    processInstalled();
    EXPECT_EQ(lf_bindings(), (Bindings{{"PH-AIG", "KLM first"},
                                       {"PH-XYZ", "KLM second"},
                                       {"PH-A", "KLM second"},
                                       {"PH-B", "KLM first"},
                                       {"PH-U16", "KLM second"}}));
    EXPECT_EQ(
        readFileText(offlineRegcodesReportPath),
        lf_lines({"Processing input/regcodesAIG/AIG-regcodes.xml",
                  "input/regcodesAIG/AIG-regcodes.xml: 2 new regcodes added", "Processing files in input/my_regcodes",
                  "   regcode PH-XYZ for \"KLM second\", instead of for \"KLM first\"",
                  "input/my_regcodes/a.txt: 1 new regcode added, 1 regcode replaced",
                  "   regcode PH-XYZ for \"KLM first\", instead of for \"KLM second\"",
                  "input/my_regcodes/b.TXT: 1 new regcode added, 1 regcode replaced",
                  "   regcode PH-XYZ for \"KLM second\", instead of for \"KLM first\"",
                  "input/my_regcodes/d.Txt: 1 new regcode added, 1 regcode replaced"}));
}

TEST_F(Regcodes, MyDontUseTitlesByLengthAndOncePerFile) {
    // A line without a code is a don't use title if it is long enough: 8 characters are too few, 9
    // will do. The 10 characters of "1234567890" do not count because a code follows them. Repeats
    // are looked for within one file, so a.txt gives "123456789" once and b.txt may add it again,
    // which makes 3 titles in all.
    writeFileText(myRegcodesFolder / "a.txt", lf_lines({"12345678", "123456789", "", "123456789", "KLM first;PH-1",
                                                        "KLM first;PH-2", "1234567890;PH-3"}));
    writeFileText(myRegcodesFolder / "b.txt", lf_lines({"123456789", "abcdefghij"}));
    lf_readMyDontUseTitles();
    EXPECT_EQ(dontUseTitles, (std::vector<std::string>{"123456789", "123456789", "abcdefghij"}));
    EXPECT_EQ(logCount("===> don't use title \"123456789\" not unique in file input/my_regcodes/a.txt\r\n"), 1u);
    EXPECT_EQ(logCount("===> title \"KLM first\" not unique in file input/my_regcodes/a.txt\r\n"), 1u);
    EXPECT_EQ(logCount("not unique in file input/my_regcodes/b.txt"), 0u);
    EXPECT_EQ(logCount("3 don't use titles read from files in input/my_regcodes\r\n"), 1u);
}

TEST_F(Regcodes, NoRegcodeFilesRemoveTheOldReport) {
    // An old report must not outlive its input. The folder holds just a subfolder, which does not
    // count as a regcode file, so the report is removed and no offline or special summary is
    // logged.
    writeFileText(offlineRegcodesReportPath, "old\r\n");
    std::filesystem::create_directories(myRegcodesFolder / "sub");
    processInstalled();
    EXPECT_FALSE(std::filesystem::exists(offlineRegcodesReportPath));
    EXPECT_EQ(logCount("Offline regcode"), 0u);
    EXPECT_EQ(logCount("special liveries"), 0u);
    EXPECT_EQ(logCount("0 registration codes\r\n"), 1u);
}

} // namespace
