/*
 * Tests reading the airport list from an XML file, looking airports up by code and building their
 * label. Each fixture test writes its own XML to airportsListPath, calls gf_readAirports and then
 * inspects the shared globals airportList and airportListLoaded, the log text or the result of a
 * lookup. The loaded flag and the return value are separate answers: a file without airports
 * returns false yet counts as loaded, while a failed read throws and leaves the flag false, so a
 * later call reads again.
 */
#include "airports/airports_list.h"

#include "core/errors.h"
#include "core/folders.h"
#include "tests/airports/work_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using ozk::test::logFileText;
using ozk::test::writeFileText;

class AirportsListTest : public ozk::test::AirportsWorkFolder {};

std::size_t countOf(const std::string &text, const std::string &part) {
    std::size_t n = 0;
    // Stepping by one character also counts overlapping matches: "aa" is found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(AirportsListTest, ReadsOnceSortedByCode) {
    writeFileText(airportsListPath, R"(<?xml version="1.0"?>
<airports>
  <airport code="LFPG" iata="CDG" lat="49.0097" lon="2.5479" alt="392"/>
  <other code="XXXX"/>
  <airport code="EGLL" iata="LHR" lat=" 51.4706" lon="-0.4619ft" alt="123.45"/>
  <airport code="EDDF" lat="50.0333" lon="8.5706" alt="364"/>
</airports>)");
    ASSERT_TRUE(gf_readAirports());
    ASSERT_EQ(airportList.size(), 3u);
    EXPECT_EQ(airportList[0].code, "EDDF");
    EXPECT_EQ(airportList[1].code, "EGLL");
    EXPECT_EQ(airportList[2].code, "LFPG");
    EXPECT_DOUBLE_EQ(airportList[1].lat, 51.4706);
    EXPECT_DOUBLE_EQ(airportList[1].lon, -0.4619);
    // alt goes through single precision: 123.45 as a float, widened back to double, is exactly
    // this value, while lat and lon keep double precision.
    EXPECT_EQ(airportList[1].alt, 123.4499969482421875);
    EXPECT_EQ(airportList[0].iata, "");
    EXPECT_EQ(countOf(logFileText(), "3 airports read from \"input/airports_p3d.xml\""), 1u);

    // The second call neither reads nor logs: the file is gone and the answer stays.
    fs::remove(airportsListPath);
    EXPECT_TRUE(gf_readAirports());
    EXPECT_EQ(airportList.size(), 3u);
    EXPECT_EQ(countOf(logFileText(), "airports read from"), 1u);
}

TEST_F(AirportsListTest, FindsByExactCode) {
    writeFileText(airportsListPath, R"(<airports><airport code="EGLL" lat="1" lon="2" alt="3"/></airports>)");
    gf_readAirports();
    ASSERT_TRUE(gf_findAirport("EGLL"));
    EXPECT_EQ(gf_findAirport("EGLL")->alt, 3.0);
    EXPECT_FALSE(gf_findAirport("egll"));
    EXPECT_FALSE(gf_findAirport("EGL"));
    EXPECT_FALSE(gf_findAirport(""));
}

TEST_F(AirportsListTest, EmptyListIsNoError) {
    writeFileText(airportsListPath, R"(<airports><runway/></airports>)");
    EXPECT_FALSE(gf_readAirports());
    EXPECT_TRUE(airportListLoaded);
    EXPECT_TRUE(airportList.empty());
    EXPECT_NE(logFileText().find("0 airports read from"), std::string::npos);
}

TEST_F(AirportsListTest, FailedReadKeepsNothingAndCanBeRepeated) {
    writeFileText(
        airportsListPath,
        R"(<airports><airport code="EGLL" lat="1" lon="2" alt="3"/><airport code="X" lon="2" alt="3"/></airports>)");
    // The second airport has no lat; the error also discards the valid EGLL read before it.
    EXPECT_THROW(gf_readAirports(), ozk::UserErrorException);
    EXPECT_FALSE(airportListLoaded);
    EXPECT_TRUE(airportList.empty());
    writeFileText(airportsListPath, R"(<airports><airport code="EGLL" lat="1" lon="2" alt="3"/></airports>)");
    EXPECT_TRUE(gf_readAirports());
    EXPECT_EQ(airportList.size(), 1u);
}

TEST(AirportLabel, CodeAndIata) {
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((Airport{"EGLL", "LHR"}.label()), "EGLL (LHR)");
    EXPECT_EQ((Airport{"EGLL", ""}.label()), "EGLL");
    EXPECT_EQ((Airport{"", "LHR"}.label()), "? (LHR)");
    EXPECT_EQ((Airport{}.label()), "?");
}

} // namespace
