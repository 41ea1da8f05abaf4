#include "core/errors.h"
#include "core/folders.h"
#include "core/scrambler.h"
#include "liveries/dbase.h"
#include "tests/liveries/work_folder.h"
#include "tests/support/dbase_builder.h"
#include "tests/support/scrambler_encode.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace {

using namespace ozk;

class DbaseRecords : public test::WorkFolderTest {};

// A file of many records, read in many parts at once: the first record of a registration stays also when
// its repeat lies far behind it, the repeats and a plain airline code log in file order, and the records
// behind the plain code are read too.
TEST_F(DbaseRecords, ManyRecordsKeepTheFileOrder) {
    const auto db = [](const std::string &registration, const std::string &airline) {
        return fmt::format("<db reg=\"{}\" airl=\"{}\" type=\"{}\"/>", gf_encryptRegcode(registration), airline,
                           test::encryptType("B738"));
    };
    const auto registration = [](int i) { return fmt::format("N{:05}", i); };
    const std::string klm = test::encryptAirline("KLM");
    std::string records;
    for (int i = 0; i < 5000; ++i) {
        records += db(registration(i), klm);
        if (i == 3000) records += db(registration(10), test::encryptAirline("BAW"));
        if (i == 4000) records += db("PH-BBB", "DLH");
        if (i == 4500) records += db(registration(20), test::encryptAirline("BAW"));
    }
    test::writeDbase(test::sampleDbase(), dbaseXmlPath);
    std::string xml = test::readFileText(dbaseXmlPath);
    xml.insert(xml.find("</dbase>"), records);
    test::writeFileText(dbaseXmlPath, xml);
    gf_readDbase();

    EXPECT_EQ(dbaseRecords.size(), test::sampleDbase().registrations.size() + 5001);
    for (const int i : {0, 10, 20, 511, 512, 2999, 4999})
        EXPECT_EQ(gf_regAirline(registration(i)), "KLM") << i;
    EXPECT_EQ(gf_regAirline("PH-BBB"), "DLH");
    const std::string log = test::logFileText();
    const std::size_t first = log.find("===> regcode N00010 already exists\r\n");
    const std::size_t plain = log.find("===> Unencrypted airline DLH in decrypt airl?\r\n");
    const std::size_t second = log.find("===> regcode N00020 already exists\r\n");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, plain);
    EXPECT_LT(plain, second);
    EXPECT_EQ(logCount("already exists"), 2u);
}

// A refused record (a type of one letter) far into the file ends the reading with an error that names it:
// the records before it are in the table and their repeats logged, none behind it, and no repeat behind it
// is logged.
TEST_F(DbaseRecords, ARefusedRecordNamesItselfAndEndsTheRecords) {
    const auto db = [](const std::string &registration, const std::string &type) {
        return fmt::format("<db reg=\"{}\" airl=\"{}\" type=\"{}\"/>", gf_encryptRegcode(registration),
                           test::encryptAirline("KLM"), type);
    };
    const auto registration = [](int i) { return fmt::format("N{:05}", i); };
    const std::string b738 = test::encryptType("B738");
    std::string records;
    for (int i = 0; i < 3000; ++i) {
        records += db(registration(i), b738);
        if (i == 700) records += db(registration(5), b738);
        if (i == 1000) records += db("PH-BAD", "Q");
        if (i == 2500) records += db(registration(6), b738);
    }
    test::writeDbase(test::sampleDbase(), dbaseXmlPath);
    std::string xml = test::readFileText(dbaseXmlPath);
    xml.insert(xml.find("</dbase>"), records);
    test::writeFileText(dbaseXmlPath, xml);
    try {
        gf_readDbase();
        FAIL() << "read";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(e.what(), "decrypt type \"Q\" error in reading the db record of \"PH-BAD\" from \"" +
                                dbaseXmlPath.string() + "\"");
    }
    for (const int i : {0, 5, 511, 512, 1000})
        EXPECT_TRUE(gf_hasRegistration(registration(i))) << i;
    for (const int i : {1001, 1535, 1536, 2999})
        EXPECT_FALSE(gf_hasRegistration(registration(i))) << i;
    EXPECT_FALSE(gf_hasRegistration("PH-BAD"));
    EXPECT_EQ(dbaseRecords.size(), test::sampleDbase().registrations.size() + 1001);
    EXPECT_EQ(logCount("===> regcode N00005 already exists"), 1u);
    EXPECT_EQ(logCount("===> regcode N00006 already exists"), 0u);
}

// The records are read beside the other sections: an error of a section leaves no record in the table.
TEST_F(DbaseRecords, ASectionErrorLeavesNoRecord) {
    test::DbaseTables t = test::sampleDbase();
    t.cargoOperators.clear();
    test::writeDbase(t, dbaseXmlPath);
    EXPECT_THROW(gf_readDbase(), UserErrorException);
    EXPECT_TRUE(dbaseRecords.empty());
}

} // namespace
