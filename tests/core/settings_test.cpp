/*
 * Checks the table of settings and the records behind it without touching the settings file. The
 * table must list every key once, with limits that enclose the default, and its folder lists must
 * be in key order. Further tests cover clamping, the value derived from MAX_FIT and the log lines
 * of single settings. The records are global, and the table test expects them at their defaults.
 */
#include "core/log.h"
#include "core/settings.h"
#include "core/settings_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(SettingsTable, SixListsHoldEverySavedSettingOnceAtItsDefault) {
    const ozk::ParamLists table = gf_settingsTable();
    EXPECT_TRUE(table.bools.empty());
    EXPECT_EQ(table.boolBoxes.size(), 25u);
    EXPECT_EQ(table.ints.size(), 5u);
    EXPECT_EQ(table.intEdits.size(), 9u);
    // The two tens are the folder settings. Without them the table has 25 + 5 + 9 + 8 + 2 = 49
    // entries.
    EXPECT_EQ(table.texts.size(), 1u + 10u + 10u + 5u + 2u);
    EXPECT_EQ(table.textEdits.size(), 2u);

    std::set<std::string> keys;
    std::size_t count = 0;
    // Counts every entry but stores each key once, so the two numbers differ as soon as a key is
    // repeated in any of the lists.
    auto note = [&](const ozk::Param *p) {
        ++count;
        keys.insert(p->key);
    };
    for (const ozk::BoolBoxParam *p : table.boolBoxes) {
        note(p);
        EXPECT_EQ(p->get(), p->defaultValue) << p->key;
        EXPECT_GE(p->controlId, 32771);
        EXPECT_LE(p->controlId, 32862);
    }
    for (const ozk::IntParam *p : table.ints) {
        note(p);
        EXPECT_EQ(p->get(), p->defaultValue) << p->key;
        EXPECT_LE(p->minimum, p->defaultValue) << p->key;
        EXPECT_GE(p->maximum, p->defaultValue) << p->key;
    }
    for (const ozk::IntEditParam *p : table.intEdits) {
        note(p);
        EXPECT_EQ(p->get(), p->defaultValue) << p->key;
        EXPECT_LE(p->minimum, p->defaultValue) << p->key;
        EXPECT_GE(p->maximum, p->defaultValue) << p->key;
    }
    for (const ozk::StrParam *p : table.texts) {
        note(p);
        EXPECT_EQ(p->get(), p->defaultValue) << p->key;
    }
    for (const ozk::StrEditParam *p : table.textEdits)
        note(p);
    EXPECT_EQ(keys.size(), count) << "a key appears twice";
    // These two are not saved; MAX_FIT_FL is worked out from MAX_FIT instead.
    EXPECT_FALSE(keys.contains("parking_percentage"));
    EXPECT_FALSE(keys.contains("MAX_FIT_FL"));
    EXPECT_EQ(RT_API_URL.defaultValue, "https://rtw.flyrealtraffic.com");
    EXPECT_EQ(downloadBaseUrl.defaultValue, "");
    EXPECT_DOUBLE_EQ(lateralRangeNm.load(), 40.0);
}

TEST(SettingsTable, FolderListsAreInKeyOrder) {
    for (int i = 0; i < 10; ++i) {
        // Position i must hold the key ending in i, as code that goes by index would otherwise
        // reach another folder.
        EXPECT_EQ(lfolderParams[i]->key, "lfolder" + std::to_string(i));
        EXPECT_EQ(afolderParams[i]->key, "afolder" + std::to_string(i));
        EXPECT_TRUE(lf_isFolderParameter(lfolderParams[i]->key));
        EXPECT_TRUE(lf_isFolderParameter(afolderParams[i]->key));
    }
    EXPECT_FALSE(lf_isFolderParameter("PROGRAM_INSTALL_PATH"));
}

// Points to the global record itself, so a case changes the real setting until it is put back.
struct ClampCase {
    ozk::IntParam *record;
    std::int32_t given;
    std::int32_t expected;
};

TEST(IntParam, SetClampedHoldsTheLimits) {
    const ClampCase cases[] = {
        {&LATERAL_RANGE, 1, 2},
        {&LATERAL_RANGE, 101, 100},
        {&LATERAL_RANGE, 55, 55},
        {&CUSTOM_PARKING_PERCENTAGE, -1, -1},
        {&CUSTOM_PARKING_PERCENTAGE, -5, -1},
        {&LAST_EPOCH_TIME, -1, 0},
        {&LAST_EPOCH_TIME, 2147483647, 2147483647},
        {&MAIN_WINDOW_X, -30001, -30000},
    };
    for (const ClampCase &c : cases) {
        // Values outside the limits move to the nearest one: 101 becomes 100 and -5 becomes -1,
        // while 55 stays.
        c.record->setClamped(c.given);
        EXPECT_EQ(c.record->get(), c.expected) << c.record->key << " " << c.given;
        // set takes the default as it is, and later tests need it back.
        c.record->set(c.record->defaultValue);
    }
}

TEST(FloatParam, MaxFitInHoursFollowsMaxFit) {
    MAX_FIT.set(0);
    // The derived value does not follow by itself; it has to be updated after each change. 0 gives
    // 0.5 and 47 gives 24, which fits (MAX_FIT + 1) / 2.
    gf_updateMaxFitFl();
    EXPECT_FLOAT_EQ(MAX_FIT_FL.get(), 0.5f);
    MAX_FIT.set(47);
    gf_updateMaxFitFl();
    EXPECT_FLOAT_EQ(MAX_FIT_FL.get(), 24.0f);
}

TEST(SettingsLog, ValuesAreLoggedAsKeyEqualsValue) {
    ozk::test::TempFolder folder;
    // Declared after the folder, so it is destroyed first and the working folder is left before
    // the folder goes.
    ozk::test::CurrentFolder current(folder.path());
    // The log opens under a relative name, so the working folder must be changed first.
    gf_openLog();
    LOG.logValue();
    MAX_LIVE.logValue();
    PROGRAM_INSTALL_PATH.set("C:\\Velmora");
    PROGRAM_INSTALL_PATH.logValue();
    PROGRAM_INSTALL_PATH.set("");
    // Closed before the file is read, so that all lines have been written out.
    gf_closeLog();
    EXPECT_NE(
        ozk::test::readFileText("Log.txt").find("\r\nLOG=true\r\nMAX_LIVE=300\r\nPROGRAM_INSTALL_PATH=C:\\Velmora\r\n"),
        std::string::npos);
}

} // namespace
