/*
 * Checks how lf_fakeFill gives parking stands an invented entry that suits their kind, size and
 * region. Each test seeds the random engine, fills a fresh set of stands and compares the drawn
 * airline and type with the allowed pairs. Because the seeds are fixed loop counters, a failing
 * draw can be repeated. One test covers stand kinds, numbering and time fields at a single
 * airport, the other covers how the airport code and a small radius limit the candidates.
 */
#include "core/random.h"
#include "tests/airports/park_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

using namespace ozk;
using namespace ozk::test;

using Pair = std::pair<std::string, std::string>;

// The radius is given in metres, and the position is the same for all stands since only kind and
// size matter here. A stand with no flag set is an ordinary gate.
Stand standOf(const char *name, double radiusM, bool cargo = false, bool ramp = false, bool heli = false) {
    return Stand(name, {}, {51, 0, 0}, radiusM, cargo, ramp, heli);
}

Pair pairOf(const StandOption &o) {
    return {o.airline, o.type};
}

class FakeFill : public ParkDataTest {};

TEST_F(FakeFill, OneEntryPerStandByKind) {
    const std::set<Pair> cargo{{"FDX", "C208"}, {"FDX", "B752"}, {"FDX", "B763"}, {"UPS", "A306"}, {"DHK", "B763"}};
    // Holds the region's candidates whatever their size. KLM B77W and BAW A21N are listed, yet
    // they are missing from the set expected at the end because they do not fit the 18 m gate.
    const std::set<Pair> regionE{{"KLM", "B77W"}, {"SAS", "A320"}, {"EZY", "A320"}, {"RYR", "B738"},
                                 {"DLH", "A320"}, {"KLM", "B738"}, {"BAW", "A21N"}};
    const std::set<std::string> generalAviation{"C172", "C206", "P28A", "PC12", "C550", "TBM9", "LJ25",
                                                "GLF6", "FA6X", "FA8X", "GLF4", "GLF5", "LJ60", "DHC7",
                                                "DH8A", "DH8C", "E550", "CL30", "GA6C"};
    // The checks below address these stands by index, so their order must stay. The cargo radius
    // is the B763 half span converted from nautical miles to metres, which makes that type fit
    // exactly.
    std::vector<Stand> field{
        standOf("ramp", 6, false, true),        standOf("cargo", gf_halfSpanNm("B763") * 1852, true),
        standOf("heli", 5, false, false, true), standOf("gate", 18),
        standOf("tiny ramp", 2, false, true),   standOf("used gate", 18)};
    // The last gate already holds entries with ids 1 to 4, so the fill has to append a fifth
    // instead of replacing them.
    for (int id = 1; id <= 4; ++id) {
        StandOption o;
        o.id = id;
        field[5].options.push_back(o);
    }
    std::set<Pair> gatePairs;
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        gf_seedRandomEngine(seed);
        // The fill changes the stands it is given, so each seed works on a copy; reusing one
        // vector would pile up entries and break the size checks.
        std::vector<Stand> filled = field;
        lf_fakeFill("EGLL", filled);
        ASSERT_EQ(filled[0].options.size(), 1u);
        const StandOption &ga = filled[0].options[0];
        EXPECT_EQ(ga.airline, "PVT");
        EXPECT_TRUE(generalAviation.contains(ga.type)) << ga.type;
        EXPECT_EQ(cargo.count(pairOf(filled[1].options.at(0))), 1u);
        EXPECT_EQ(pairOf(filled[2].options.at(0)), Pair("PVT", "EC35"));
        EXPECT_EQ(regionE.count(pairOf(filled[3].options.at(0))), 1u);
        gatePairs.insert(pairOf(filled[3].options[0]));
        // A 2 m radius is too small for any ramp candidate. The stand stays empty and also uses up
        // no number, which is why the used gate gets 5 and not 6.
        EXPECT_TRUE(filled[4].options.empty());
        for (int s : {0, 1, 3})
            EXPECT_TRUE(filled[s].isBestFit(gf_halfSpanNm(filled[s].options[0].type))) << s;
        ASSERT_EQ(filled[5].options.size(), 5u);

        // Numbered across the stands that got one; the current half-hour and weekday only.
        const std::pair<int, int> numbers[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {5, 5}};
        // The pair is the stand's index and its expected running number. The new entry is read
        // from the back because the used gate has older entries in front.
        for (const auto &[s, n] : numbers) {
            const StandOption &o = filled[s].options.back();
            EXPECT_EQ(o.registration, "REGFAKE" + std::to_string(n));
            EXPECT_EQ(o.callsignA, "FAKE" + std::to_string(n));
            EXPECT_EQ(o.callsignB, "");
            EXPECT_EQ(o.weekday, 3);
            // Exactly one bit may be set, so a mask that also covered a neighbouring half hour
            // would fail.
            EXPECT_EQ(o.halfHours, std::uint64_t{1} << 26);
            EXPECT_TRUE(o.soft && o.fake);
            EXPECT_FALSE(o.learned);
        }
        // Ids count within one stand, unlike the FAKE numbers: the used gate continues from 4 to
        // 5, while the ramp stand begins at 1.
        EXPECT_EQ(filled[5].options.back().id, 5);
        EXPECT_EQ(filled[0].options[0].id, 1);
    }
    // Every fitting candidate of the region is drawn: the three A320s and the two B738s.
    EXPECT_EQ(gatePairs,
              (std::set<Pair>{{"SAS", "A320"}, {"EZY", "A320"}, {"RYR", "B738"}, {"DLH", "A320"}, {"KLM", "B738"}}));
}

TEST_F(FakeFill, RegionsAndStandsWithoutCandidates) {
    struct Case {
        std::string icao;
        double radiusM;
        std::set<Pair> expected; // empty: no entry
    };
    const Case cases[] = {
        {"YSSY", 3, {{"ZZZ", "B738"}}},  // no table for Y: the one candidate, whatever the size
        {"YSSY", 60, {{"ZZZ", "B738"}}}, //
        {"EGLL", 3, {}},                 // too small for every region E type
        {"KJFK", 18, {{"FFT", "A320"}, {"UAL", "B738"}, {"AAL", "B738"}}},
        {"ZBAA", 18, {{"CSA", "A320"}, {"CES", "A321"}}},
        {"RJTT", 18, {{"JAL", "B738"}}},
        {"CYYZ", 3, {}},
    };
    for (const Case &c : cases) {
        // Each seed only has to give a member of the expected set; whether every candidate turns
        // up is not checked here.
        for (std::uint32_t seed = 0; seed < 30; ++seed) {
            gf_seedRandomEngine(seed);
            std::vector<Stand> field{standOf("gate", c.radiusM)};
            lf_fakeFill(c.icao, field);
            // An empty set demands that the stand stays empty for all 30 seeds, not merely for one
            // unlucky draw.
            if (c.expected.empty()) {
                EXPECT_TRUE(field[0].options.empty()) << c.icao;
            } else {
                ASSERT_EQ(field[0].options.size(), 1u) << c.icao;
                EXPECT_EQ(c.expected.count(pairOf(field[0].options[0])), 1u) << c.icao;
            }
        }
    }
}

} // namespace
