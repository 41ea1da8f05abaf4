// Every error of the data base, the code fixes and the livery list file.
#include "core/folders.h"
#include "core/scrambler.h"
#include "liveries/dbase.h"
#include "liveries/fixes.h"
#include "liveries/livery_data.h"
#include "tests/liveries/work_folder.h"
#include "tests/support/dbase_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

namespace {

using ozk::test::writeFileText;

using namespace ozk;
using test::DbaseTables;

// Writes the sample data base after one change, leaving the reading to the caller, so that writing
// and reading can be separate steps of a case.
void lf_writeDbaseWith(const std::function<void(DbaseTables &)> &change) {
    DbaseTables t = test::sampleDbase();
    change(t);
    test::writeDbase(t, dbaseXmlPath);
}

// The sample data base with one piece of its text replaced.
void lf_patchSampleDbase(const std::string &find, const std::string &replacement) {
    test::writeDbase(test::sampleDbase(), dbaseXmlPath);
    std::ifstream in(dbaseXmlPath, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as the
    // declaration of a function.
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file is closed before the same path is opened again for writing, which empties it.
    in.close();
    // Only the first occurrence is replaced, and the text must be there: for a missing one find
    // gives npos, and replace then throws std::out_of_range. Replacing an opening tag by itself
    // plus an element puts that element in front of the sample's own.
    xml.replace(xml.find(find), find.size(), replacement);
    std::ofstream(dbaseXmlPath, std::ios::binary) << xml;
}

// One faulty state of the files: write produces it, read must throw on it, and error is the whole
// text expected, not a part of it.
struct Case {
    const char *name;
    std::function<void()> write;
    std::function<void()> read;
    std::string error; // the exception's text
};

class FileErrors : public test::WorkFolderTest {};

TEST_F(FileErrors, EachFileAndEachError) {
    const auto readDbase = [] { gf_readDbase(); };
    const auto readFixes = [] { gf_readFixes(); };
    const auto readLiveries = [] { lf_readLiveriesScanned(); };
    // The pointer to member chooses which list of the tables to clear. It is captured by value,
    // since the function returned here runs only later, in the loop, when this call has long
    // ended.
    const auto emptySection = [](std::vector<std::string> DbaseTables::*list) {
        return [list] { lf_writeDbaseWith([list](DbaseTables &t) { (t.*list).clear(); }); };
    };
    const std::string empty61 = "61: In an xml file section ";
    const std::string liveriesMeta = "<meta><info name=\"author\" value=\"VLMR_P3D\"/></meta>";
    // A case with an empty write function stands for a missing file. For the fixes and the livery
    // list, a missing file and a malformed one give the same message, while the data base message
    // also carries the parser's reason. Element names must match exactly: Liveries is not accepted
    // as liveries, and a liveries element that holds only a livery element counts as having none.
    const std::vector<Case> cases{
        {"dbase missing", [] {}, readDbase, "60: \"input/dbase.xml\" not read because of File was not found"},
        {"dbase cut off", [] { writeFileText(dbaseXmlPath, "<aircrafts><aircraft types=\"x\"/>"); }, readDbase,
         "60: \"input/dbase.xml\" not read because of Start-end tags mismatch"},
        {"types empty", emptySection(&DbaseTables::knownTypes), readDbase,
         empty61 + "aircrafts aircraft types is empty "},
        {"high performance empty", emptySection(&DbaseTables::highPerformanceTypes), readDbase,
         empty61 + "high_performance hpf types is empty "},
        {"heavy empty", emptySection(&DbaseTables::heavyTypes), readDbase, empty61 + "heavy hvy types is empty "},
        {"large empty", emptySection(&DbaseTables::largeTypes), readDbase, empty61 + "large lar types is empty "},
        {"buzjet empty", emptySection(&DbaseTables::buzjetTypes), readDbase, empty61 + "buzjet bzj types is empty "},
        {"rotorcraft empty", emptySection(&DbaseTables::rotorcraftTypes), readDbase,
         empty61 + "rotorcraft rot types is empty "},
        {"cargo types empty", emptySection(&DbaseTables::cargoTypes), readDbase,
         empty61 + "cargo_types cargo_type types is empty "},
        {"airlines empty", emptySection(&DbaseTables::airlines), readDbase,
         empty61 + "ICAO_airlines ICAO codes is empty "},
        {"cargo operators empty", emptySection(&DbaseTables::cargoOperators), readDbase,
         empty61 + "cargo_operators ICAO codes is empty "},
        {"stored airline of a wrong length",
         [] { lf_patchSampleDbase("<dbase>", "<dbase><db reg=\"" + gf_encryptRegcode("N1") + "\" airl=\"ABCD\"/>"); },
         readDbase, "decrypt airl \"ABCD\" error in reading the db record of \"N1\" from \"input/dbase.xml\""},
        {"wing span section fault",
         [] { lf_patchSampleDbase("<wingspans>", "<wingspans><wingspan type=\"Q\" meters=\"30\"/>"); }, readDbase,
         "sys error 288: exception decrypt type \"Q\" error in reading wingspans from \"input/dbase.xml\""},
        {"fixes missing", [] {}, readFixes, "3: input/fixes.xml (or sections of it) not found?"},
        {"fixes not well-formed", [] { writeFileText(fixesXmlPath, "<fixes><fix wrong=\"B73G\""); }, readFixes,
         "3: input/fixes.xml (or sections of it) not found?"},
        {"livery list missing", [] {}, readLiveries, "51: File output/LiveriesScanned.xml not found"},
        {"livery list cut off",
         [=] { writeFileText(liveriesScannedPath, liveriesMeta + "<liveries><liv airl=\"KLM\" type=\"B738\""); },
         readLiveries, "51: File output/LiveriesScanned.xml not found"},
        {"no liveries element",
         [=] { writeFileText(liveriesScannedPath, liveriesMeta + "<Liveries><liv/></Liveries>"); }, readLiveries,
         "52: output/LiveriesScanned.xml does not contain a <liveries> section"},
        {"liveries element empty", [=] { writeFileText(liveriesScannedPath, liveriesMeta + "<liveries/>"); },
         readLiveries, "53: output/LiveriesScanned.xml does not contain liveries"},
        {"liveries element without liv",
         [=] { writeFileText(liveriesScannedPath, liveriesMeta + "<liveries><livery airl=\"KLM\"/></liveries>"); },
         readLiveries, "53: output/LiveriesScanned.xml does not contain liveries"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders go before each case, otherwise a file left by the case before would be
        // found where one has to be missing.
        std::filesystem::remove_all("input");
        std::filesystem::remove_all("output");
        c.write();
        // Two entries are put in beforehand, so that the check for an empty list below proves that
        // the failed reading cleared it.
        scannedLiveries.assign(2, LiveryData{});
        try {
            c.read();
            // This notes the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const std::exception &e) {
            EXPECT_EQ(e.what(), c.error);
        }
        // The messages about the livery list contain its file name, which picks out the cases
        // where the list must have been cleared.
        if (c.error.find("LiveriesScanned") != std::string::npos) {
            EXPECT_TRUE(scannedLiveries.empty());
        }
    }
}

} // namespace
