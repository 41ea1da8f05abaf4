#include "liveries/similar_types.h"
#include "tests/liveries/livery_tables.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using namespace ozk;
using test::livery;
using Types = std::vector<std::string>;

class SimilarTypes : public test::LiveryTablesTest {
protected:
    SimilarTypes() {
        test::DbaseTables t = test::sampleDbase();
        t.similarTypeGroups = {
            {"A320", "A319", "A321"}, {"B744"}, {"E190", "CRJ9"}, {"CRJ9", "DH8D"}, {"B77W", "B77L"}};
        readDbase(t);
        // A321 has a cargo livery only; the B77W group has no livery at all.
        process({livery("DLH", "A319", "DLH 319"), livery("DLH", "A321", "DLH 321F", "", true),
                 livery("KLM", "DH8D", "KLM DH8D"), livery("KLM", "E190", "KLM E190"), livery("BAW", "B744", "BAW 744"),
                 livery("ZZZ", "C172", "generic 172"), livery("EZY", "GLF5", "EZY GLF5")});
    }

    static Types sorted(Types types) {
        std::sort(types.begin(), types.end());
        return types;
    }
};

TEST_F(SimilarTypes, TablesFromGroupsAndInstalledLiveries) {
    const std::map<std::string, Types> expected{
        {"A320", {"A319", "A321"}},
        {"A319", {"A321"}},
        {"A321", {"A319"}},
        // CRJ9 is in two groups and takes the list of the text that sorts first: CRJ9,DH8D.
        {"CRJ9", {"DH8D"}}};
    EXPECT_EQ(installedSimilarTypes.size(), expected.size());
    for (const auto &[type, types] : expected) {
        ASSERT_TRUE(installedSimilarTypes.contains(type)) << type;
        EXPECT_EQ(sorted(installedSimilarTypes.at(type)), types) << type;
    }
    EXPECT_EQ(logCount("4 similar model definitions\r\n"), 1u);

    // An airline gets no entry for a type it has liveries of.
    EXPECT_EQ(airlineSimilarTypes.size(), 2u);
    EXPECT_EQ(airlineSimilarTypes.at("DLH").size(), 1u);
    EXPECT_EQ(sorted(gf_similarTypesOfAirline("DLH", "A320")), (Types{"A319", "A321"}));
    EXPECT_TRUE(gf_similarTypesOfAirline("DLH", "A319").empty());
    EXPECT_EQ(airlineSimilarTypes.at("KLM").size(), 1u);
    EXPECT_EQ(gf_similarTypesOfAirline("KLM", "CRJ9"), (Types{"DH8D"}));
    EXPECT_TRUE(gf_similarTypesOfAirline("BAW", "B744").empty());
}

TEST_F(SimilarTypes, AnswersAndFallbacks) {
    struct Case {
        const char *type;
        Types answer;
        const std::vector<std::string> *list; // the stored list answered
    };
    const Case cases[] = {
        {"A319", {"A321"}, &installedSimilarTypes.at("A319")},
        {"PA28", {"C172"}, &fallbackTypeList}, // Light: an installed light type
        {"LJ45", {"GLF5"}, &fallbackTypeList}, // Buzjets
        {"B77W", {}, &emptyTypeList},          // Heavy, no installed member
        {"B744", {}, &emptyTypeList},          // a group of one
        {"EC35", {}, &emptyTypeList},          // Rotorcraft, none installed
    };
    for (const auto &c : cases) {
        const auto &answer = gf_similarTypes(c.type);
        EXPECT_EQ(answer, c.answer) << c.type;
        EXPECT_EQ(&answer, c.list) << c.type;
    }
}

TEST_F(SimilarTypes, RepeatedAnswersComeInRandomOrder) {
    std::set<Types> orders;
    for (int i = 0; i < 50; ++i) {
        orders.insert(gf_similarTypes("A320"));
    }
    EXPECT_EQ(orders, (std::set<Types>{{"A319", "A321"}, {"A321", "A319"}}));
}

} // namespace
