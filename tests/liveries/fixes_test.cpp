/*
 * Writes small fixes files, loads them with gf_readFixes and checks the resulting tables, the
 * lookups and the log lines. The fixture writes and reads the sample database before each test,
 * because whether an entry is accepted depends on the models and airline codes known there. Each
 * test writes its fixes file first, then loads it, and only then asks for fixes.
 */
#include "core/folders.h"
#include "liveries/dbase.h"
#include "liveries/fixes.h"
#include "tests/liveries/work_folder.h"
#include "tests/support/dbase_builder.h"

#include <gtest/gtest.h>

namespace {

using ozk::test::logFileText;
using ozk::test::writeFileText;

using namespace ozk;

class Fixes : public test::WorkFolderTest {
protected:
    Fixes() {
        test::writeDbase(test::sampleDbase(), dbaseXmlPath);
        gf_readDbase();
    }
};

TEST_F(Fixes, ModelAndParkingCodeFixes) {
    test::FixesTables t;
    // B7XX and the empty target are refused as models, and the second B73G loses to the first. Of
    // the five entries two stay: B73G->B738 and A32S->A320.
    t.modelFixes = {{"B73G", "B738"}, {"B73H", "B7XX"}, {"B73G", "A320"}, {"A32S", "A320"}, {"NOCR", ""}};
    t.privateCodes = {"PRV", "KLM", "BOTH", "PRV", ""};
    t.governmentCodes = {"GOV", "BOTH", "DLH", "GOV"};
    test::writeFixes(t, fixesXmlPath);
    gf_readFixes();

    EXPECT_EQ(gf_modelFix("B73G"), "B738");
    EXPECT_EQ(gf_modelFix("A32S"), "A320");
    EXPECT_EQ(gf_modelFix("B73H"), std::nullopt);
    EXPECT_EQ(gf_modelFix("B738"), std::nullopt) << "a known type is never fixed";
    EXPECT_EQ(gf_modelFix("ZZZZ"), std::nullopt);
    EXPECT_EQ(modelFixes.size(), 2u);

    for (const char *code : {"PRV", "GOV", "BOTH", ""}) {
        EXPECT_EQ(gf_parkingCodeFix(code), "PVT") << code;
    }
    // KLM and DLH are listed above yet give nothing, because they were refused as airline codes;
    // XYZ is not listed at all.
    for (const char *code : {"KLM", "DLH", "XYZ"}) {
        EXPECT_EQ(gf_parkingCodeFix(code), std::nullopt) << code;
    }

    const std::string log = logFileText();
    for (const char *line :
         {"===> wrong fix B73H->B7XX, the latter is not a valid model\r\n",
          "===> wrong fix NOCR->, the latter is not a valid model\r\n",
          "===> wrong part of fix: B73G, already exists, skipped\r\n", "===> PVT fix KLM is an ICAO airline code? \r\n",
          "===> GOV fix DLH is an ICAO airline code? \r\n", "\"input/fixes.xml\" read\r\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(logCount("===> wrong: PRV, already exists, skipped\r\n"), 1u);
    EXPECT_EQ(logCount("===> wrong: GOV, already exists, skipped\r\n"), 1u);
}

TEST_F(Fixes, MissingSectionsLeaveTablesEmpty) {
    // Only the first PVT_fixes section counts, and within it the element named other is passed
    // over, so PRV is the one code left.
    writeFileText(fixesXmlPath, "<fixes><fix wrong=\"B73G\" correct=\"B738\"/></fixes>"
                                "<PVT_fixes><other wrong=\"XXX\"/><fix wrong=\"PRV\"/></PVT_fixes>"
                                "<PVT_fixes><fix wrong=\"SECOND\"/></PVT_fixes>");
    gf_readFixes();
    EXPECT_EQ(modelFixes.size(), 1u);
    EXPECT_EQ(pvtCodes, std::set<std::string>{"PRV"});
    EXPECT_TRUE(govCodes.empty());
}

} // namespace
