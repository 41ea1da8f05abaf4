// The stock scenery markers and the simulator's scenery lists (scenery.cfg, scenery_add-ons.xml) in each
// text encoding.
#include "airports/scan/scenery_lists.h"
#include "airports/scan/stock_scenery.h"

#include "platform/utf.h"
#include "tests/airports/scan_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace ozk::test;

// The markers are searched in the whole line as written, key included, and match as beginnings of
// a name: World also catches Worldwide. Case counts, so world and base are not stock, while cities
// is known in three spellings. The separator has to be a backslash.
TEST(StockScenery, MarkersOnTheRawLine) {
    const std::pair<const char *, bool> cases[] = {
        {"Local=Scenery\\World", true},
        {"Local=Scenery\\world", false},
        {"Local=Scenery\\Worldwide", true},
        {"Local=Scenery\\cities", true},
        {"Local=Scenery\\CITIES", true},
        {"Local=Scenery\\Cities", true},
        {"Local=Scenery\\base", false},
        {"Local=Scenery\\BASE2", true},
        {"Local=Scenery\\0101", false},
        {"Local=Scenery\\0106", true},
        {"Local=Scenery\\1107", true},
        {"Local=Scenery\\EURW", true},
        {"Local=Scenery\\Global", true},
        {"Local=Scenery\\Bathymetry", true},
        {"Local=D:\\Addons\\MyAirport\\scenery", false},
        {"Local=Scenery/World", false},
        {"", false},
    };
    for (const auto &[line, stock] : cases)
        EXPECT_EQ(lf_isStockScenery(line), stock) << line;
}

// Each word is known in three spellings: all capitals, all small, or a leading capital. The two
// may be mixed, as in ACTIVE=True, but other forms such as tRUE do not count.
TEST(SceneryLines, ActiveTrueNeedsBothWords) {
    const std::pair<const char *, bool> cases[] = {
        {"Active=TRUE", true}, {"active=true", true},  {"ACTIVE=True", true},  {"Active=FALSE", false},
        {"Title=True", false}, {"aCTIVE=TRUE", false}, {"Active=tRUE", false}, {"", false}};
    for (const auto &[line, active] : cases) {
        bool flag = false;
        gf_markActiveTrue(flag, line);
        EXPECT_EQ(flag, active) << line;
        // The second pass starts from true, because the function may only set the flag. A caller
        // has to clear it before each new area.
        flag = true;
        gf_markActiveTrue(flag, line);
        EXPECT_TRUE(flag) << "never cleared: " << line;
    }
}

enum class Encoding { Ansi, Utf16Le, Utf16Be, Utf8Bom };

// Turns UTF-8 text into the bytes of a file in the given encoding. The Ansi form is the text
// unchanged and without a mark, so its non-ASCII characters remain UTF-8 bytes.
std::string encoded(const std::string &text, Encoding encoding) {
    if (encoding == Encoding::Ansi) return text;
    if (encoding == Encoding::Utf8Bom) return "\xEF\xBB\xBF" + text;
    const bool big = encoding == Encoding::Utf16Be;
    std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
    const std::u16string units = win32::utf8ToUtf16(text).value();
    for (const char16_t unit : units) {
        // The unit is split by value, so the result does not depend on the machine's byte order.
        // The letter A, 0x0041, becomes 41 00 in little endian and 00 41 in big endian; the zero
        // bytes survive because single characters are appended.
        const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
        bytes += big ? hi : lo;
        bytes += big ? lo : hi;
    }
    return bytes;
}

class SceneryLists : public ScanFolder {
protected:
    // The simulator's version is part of the folder name, so a test has to write to the version
    // that its install path leads to.
    static fs::path dataFile(const char *version, const char *name) {
        return driveC() / "ProgramData" / "Lockheed Martin" / (std::string("Prepar3D v") + version) / name;
    }
    // Sets the install path and the stock folder together, since the readers' results depend on
    // both. The fixture's reset clears them again between tests.
    static void install(const std::string &path) {
        SIM_INSTALL_PATH.set(path);
        stockAirportsFolder = path.empty() ? "Scenery" : path + "\\Scenery";
    }
    // Counts over the whole log of the test, so repeated readings add up.
    static std::size_t logCount(const std::string &text) {
        const std::string log = logFileText();
        std::size_t n = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }
};

// Each area tests one rule. The path in General is no area and is dropped although active; 001 is
// relative and gets the install path in front; 002 is inactive; 003 has a tab and blanks to trim;
// 004 carries a stock marker; 005 lies in the stock folder of the install path; 006 has a
// non-ASCII letter. Local comes before Active throughout, so a reader has to hold the path until
// the flag is known.
const std::string sceneryCfg = "[General]\r\n"
                               "Local=D:\\Before\r\n"
                               "Active=TRUE\r\n"
                               "[Area.001]\r\n"
                               "Title=My Airport\r\n"
                               "Local=Addon Scenery\\MyAirport\r\n"
                               "Layer=120\r\n"
                               "Active=TRUE\r\n"
                               "Required=FALSE\r\n"
                               "[Area.002]\r\n"
                               "Local=Addon Scenery\\Off\r\n"
                               "Active=FALSE\r\n"
                               "[Area.003]\r\n"
                               "\tLocal = D:\\Scenery\\XYZ \r\n"
                               "Active=true\r\n"
                               "[Area.004]\r\n"
                               "Local=Scenery\\World\r\n"
                               "ACTIVE=True\r\n"
                               "[Area.005]\r\n"
                               "Local=C:\\P3D v5\\Scenery\\Custom\r\n"
                               "Active=TRUE\r\n"
                               "[Area.006]\r\n"
                               "Title=Area Fifty\r\n"
                               "Local=E:\\Fifty \xC3\xA9\r\n"
                               "Active=TRUE\r\n";

TEST_F(SceneryLists, ActiveAreasOfSceneryCfgInEachEncoding) {
    install("C:\\P3D v5");
    const std::vector<std::string> expected{"C:\\P3D v5\\Addon Scenery\\MyAirport", "D:\\Scenery\\XYZ",
                                            "E:\\Fifty \xC3\xA9"};
    for (const Encoding encoding : {Encoding::Ansi, Encoding::Utf16Le, Encoding::Utf16Be, Encoding::Utf8Bom}) {
        writeFileText(dataFile("5", "scenery.cfg"), encoded(sceneryCfg, encoding));
        // The entry put in first shows that the reader appends to the list and does not clear it.
        std::vector<std::string> folders{"kept"};
        lf_readSceneryCfg(folders);
        std::vector<std::string> all{"kept"};
        all.insert(all.end(), expected.begin(), expected.end());
        EXPECT_EQ(folders, all) << static_cast<int>(encoding);
    }
    // Four readings, one for each encoding, leave four of each line in the log. The total of 3
    // leaves out the entry that was there before.
    EXPECT_EQ(logCount("      found:C:\\P3D v5\\Addon Scenery\\MyAirport"), 4u);
    EXPECT_EQ(logCount("3 scenery add-on paths found"), 4u);
    EXPECT_EQ(logCount("Reading: " + dataFile("5", "scenery.cfg").string() + " for airport add-ons ..."), 4u);
}

TEST_F(SceneryLists, WithoutInstallPathNoFolderCountsAsStock) {
    // With no install path the stock folder is the bare word Scenery, which also occurs in this
    // add-on's path. Comparing against it would wrongly drop the add-on. The file is still looked
    // for in the v5 folder.
    install("");
    writeFileText(dataFile("5", "scenery.cfg"), "[Area.001]\nLocal=D:\\Scenery Pack\\EHAM\nActive=TRUE\n");
    std::vector<std::string> folders;
    lf_readSceneryCfg(folders);
    EXPECT_EQ(folders, std::vector<std::string>{"D:\\Scenery Pack\\EHAM"});
}

TEST_F(SceneryLists, VersionChoosesTheDataFolder) {
    install("C:\\Prepar3D v6");
    writeFileText(dataFile("6", "scenery.cfg"), "[Area.001]\nLocal=Addon\nActive=TRUE\n");
    // The second reader adds to the same list, so the order of the two calls is the order of the
    // result.
    writeFileText(dataFile("6", "scenery_add-ons.xml"), encoded("<Path>E:\\Six</Path>\n", Encoding::Utf16Le));
    std::vector<std::string> folders;
    lf_readSceneryCfg(folders);
    lf_readSceneryAddonsXml(folders);
    EXPECT_EQ(folders, (std::vector<std::string>{"C:\\Prepar3D v6\\Addon", "E:\\Six"}));
}

TEST_F(SceneryLists, PathsOfSceneryAddonsXml) {
    install("C:\\P3D v5");
    // The second path has no closing tag on its line and is skipped without swallowing the next
    // one. The third lies in the stock folder and is still taken, unlike in scenery.cfg.
    writeFileText(dataFile("5", "scenery_add-ons.xml"), "<?xml version=\"1.0\"?>\r\n<SimBase.Document>\r\n"
                                                        "  <Path>E:\\Addons\\Airport</Path>\r\n"
                                                        "  <Path>F:\\Half\r\n"
                                                        "  <Path>C:\\P3D v5\\Scenery\\Here</Path>\r\n"
                                                        "</SimBase.Document>\r\n");
    std::vector<std::string> folders;
    lf_readSceneryAddonsXml(folders);
    EXPECT_EQ(folders, (std::vector<std::string>{"E:\\Addons\\Airport", "C:\\P3D v5\\Scenery\\Here"}))
        << "taken unchanged; the scan tests each folder";
    EXPECT_EQ(logCount("found path:E:\\Addons\\Airport"), 1u);
    EXPECT_EQ(logCount("2 scenery add-on paths found"), 1u);
}

TEST_F(SceneryLists, MissingOrEmptyFilesAreNotFound) {
    install("C:\\P3D v5");
    // An empty file is reported just like the missing scenery.cfg. Both readers still log their
    // total, which is why the line with 0 appears twice.
    writeFileText(dataFile("5", "scenery_add-ons.xml"), "");
    std::vector<std::string> folders;
    lf_readSceneryCfg(folders);
    lf_readSceneryAddonsXml(folders);
    EXPECT_TRUE(folders.empty());
    EXPECT_EQ(logCount(dataFile("5", "scenery.cfg").string() + " not found!"), 1u);
    EXPECT_EQ(logCount(dataFile("5", "scenery_add-ons.xml").string() + " not found!"), 1u);
    EXPECT_EQ(logCount("0 scenery add-on paths found"), 2u);
}

} // namespace
