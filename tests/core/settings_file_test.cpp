/*
 * Runs the reading, saving and removing of settings against a real parameters.xml and compares the
 * file, the records in memory and the log. A read fills the global records from the file, clamps
 * numbers and appends settings the file lacks, while a save or removal changes a single key.
 * Writes that fail are remembered and made up for by the next one that succeeds. The records are
 * shared by the whole process, so the fixture starts without a file and puts the defaults back at
 * the end.
 */
#include "core/folders.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/settings_file.h"
#include "core/xml.h"
#include "platform/ui/headless.h"
#include "platform/ui/ui.h"
#include "tests/support/locked_folder.h"
#include "tests/support/work_folder.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <thread>

namespace {

namespace fs = std::filesystem;

using ozk::test::logFileText;
using ozk::test::readFileText;
using ozk::test::writeFileText;

// The name and value attributes of every parameter element, in file order.
std::vector<std::pair<std::string, std::string>> lf_entries(const fs::path &path) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(path.c_str())) << readFileText(path);
    std::vector<std::pair<std::string, std::string>> entries;
    // Repeated names are kept as separate entries, so comparisons see duplicates and order. A
    // missing attribute comes out as an empty text.
    for (pugi::xml_node p : doc.child("parameters").children("parameter"))
        entries.emplace_back(p.attribute("name").value(), p.attribute("value").value());
    return entries;
}

// The elements go in as they are, so the caller supplies tabs, line ends and any escaping.
std::string lf_fileWith(std::string_view elements) {
    return fmt::format("<?xml version=\"1.0\"?>\n<parameters>\n{}</parameters>\n", elements);
}

// A settings file of its own (the real path under the test's Wine prefix, emptied for each test) and a
// log in a fresh working folder. Every record is put back to its default afterwards.
class SettingsFile : public ::testing::Test {
protected:
    // The folder must exist before removeFiles, which lists it and would throw otherwise.
    SettingsFile() {
        fs::create_directories(userDataFolder);
        removeFiles();
    }
    ~SettingsFile() override {
        // A setting whose save failed during the test is written by the next write of the file: that of a
        // fresh file here, which goes with the test's files, so none is carried into the next test.
        removeFiles();
        // With no file present this read writes a new one, which uses up any save still pending.
        gf_readParametersXml(table_);
        removeFiles();
        // The defaults come after the read, because the read keeps the value of a setting whose
        // save failed. Setting a record changes memory only and writes no new file.
        for (ozk::BoolParam *p : table_.boolBoxes)
            p->set(p->defaultValue);
        for (ozk::IntParam *p : table_.ints)
            p->set(p->defaultValue);
        for (ozk::IntParam *p : table_.intEdits)
            p->set(p->defaultValue);
        for (ozk::StrParam *p : table_.texts)
            p->set(p->defaultValue);
        for (ozk::StrParam *p : table_.textEdits)
            p->set(p->defaultValue);
    }
    // parameters.xml and every copy of a broken one (parameters.xml.bad, parameters.xml.bad.2, ...).
    static void removeFiles() {
        // Removing a file that is not there is no error, so this also works after a test that left
        // none.
        fs::remove(parametersFilePath);
        for (const fs::directory_entry &entry : fs::directory_iterator(userDataFolder))
            if (entry.path().filename().string().starts_with("parameters.xml.bad")) fs::remove_all(entry.path());
    }
    // Matches a whole line, as the line ends on both sides are part of the search: "MAX_LIVE=30"
    // is not found in "MAX_LIVE=300".
    bool logHas(std::string_view line) {
        return logFileText().find(fmt::format("\r\n{}\r\n", line)) != std::string::npos;
    }

    // The lists hold pointers to the global records, so a change through them is seen in LOG,
    // MAX_LIVE and the others. Both members outlive the destructor's body, whose read still needs
    // the table and writes to the log.
    const ozk::ParamLists table_ = gf_settingsTable();
    ozk::test::WorkFolder folder_;
};

TEST_F(SettingsFile, FirstStartWritesEveryDefaultInTableOrder) {
    // Two values that differ from the defaults, so the test shows that the read resets memory and
    // does not merely write it out.
    LOG.set(false);
    MAX_LIVE.set(7);
    gf_readParametersXml(table_);

    std::vector<std::pair<std::string, std::string>> expected;
    // The loops follow the order in which the read writes the lists; the comparison below is by
    // position, so swapping two of them fails the test.
    for (const ozk::BoolParam *p : table_.boolBoxes)
        expected.emplace_back(p->key, p->defaultValue ? "true" : "false");
    for (const ozk::IntParam *p : table_.ints)
        expected.emplace_back(p->key, std::to_string(p->defaultValue));
    for (const ozk::IntParam *p : table_.intEdits)
        expected.emplace_back(p->key, std::to_string(p->defaultValue));
    // Folder settings are left out of a fresh file: they are empty by default, and an empty folder
    // gets no element.
    for (const ozk::StrParam *p : table_.texts)
        if (!lf_isFolderParameter(p->key)) expected.emplace_back(p->key, p->defaultValue);
    for (const ozk::StrParam *p : table_.textEdits)
        expected.emplace_back(p->key, p->defaultValue);
    // 25 check boxes, 5 + 9 numbers, and 8 texts that are no folders plus 2 edited texts.
    EXPECT_EQ(expected.size(), 25u + 14u + 10u);
    EXPECT_EQ(lf_entries(parametersFilePath), expected);
    EXPECT_TRUE(LOG.get());
    EXPECT_EQ(MAX_LIVE.get(), 300);

    const std::string text = readFileText(parametersFilePath);
    // Searching backwards from position 0 can match only at the start, so this tests how the file
    // begins.
    EXPECT_EQ(
        text.rfind("<?xml version=\"1.0\"?>\n<parameters>\n\t<parameter name=\"SIM_TIME\" value=\"false\" />\n", 0),
        0u);
    EXPECT_TRUE(logHas(parametersXmlPath + " not found, default values taken:"));
    EXPECT_TRUE(logHas("LOG=true"));
    EXPECT_TRUE(logHas("RT_API_URL=https://rtw.flyrealtraffic.com"));
    EXPECT_TRUE(logHas(fmt::format("\"{}\" saved", parametersXmlPath)));
    // The title is 12 characters with its blanks, so the banner is 34 + 12 + 34 = 80 wide, like
    // the closing line.
    const std::string banner = std::string(34, '*') + " parameters " + std::string(34, '*');
    EXPECT_NE(logFileText().find("\r\n\r\n" + banner + "\r\n"), std::string::npos);
    EXPECT_NE(logFileText().find("\r\n" + std::string(80, '*') + "\r\n\r\n"), std::string::npos);
    EXPECT_EQ(logFileText().find("lfolder"), std::string::npos);
    // A missing file is no broken one, so nothing is set aside.
    EXPECT_FALSE(fs::exists(parametersXmlPath + ".bad"));
}

// The read shows its values in the controls that exist and skips those that do not.
TEST_F(SettingsFile, ReadShowsTheValuesInExistingControls) {
    ui::headless::use();
    ASSERT_TRUE(ui::registerClass({"settings test", ui::defWindowProc, {}}));
    // The window class has to be registered first, and the controls need the window as their
    // parent.
    ui::Window window = ui::createWindow("settings test", "", 0, 0, 880, 488);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(ui::createControl(window, ui::ControlKind::checkBox, LOG.controlId, {0, 0, 12, 12}, ""));
    ASSERT_TRUE(ui::createControl(window, ui::ControlKind::checkBox, WEEK.controlId, {0, 0, 12, 12}, ""));
    ASSERT_TRUE(ui::createControl(window, ui::ControlKind::edit, MAX_LIVE.controlId, {0, 0, 40, 16}, ""));
    ASSERT_TRUE(ui::createControl(window, ui::ControlKind::edit, SIM_INSTALL_PATH.controlId, {0, 0, 90, 16}, ""));
    // Each value differs from what a new control shows or from the setting's default, so the
    // checks below depend on the read. MAX_LIVE is above its limit on purpose.
    writeFileText(parametersFilePath, lf_fileWith("\t<parameter name=\"LOG\" value=\"false\" />\n"
                                                  "\t<parameter name=\"WEEK\" value=\"true\" />\n"
                                                  "\t<parameter name=\"MAX_LIVE\" value=\"500\" />\n"
                                                  "\t<parameter name=\"SIM_INSTALL_PATH\" value=\"C:\\P3D v6\" />\n"));
    gf_readParametersXml(table_);
    ui::headless::pump();
    EXPECT_FALSE(ui::isChecked(LOG.controlId));
    EXPECT_TRUE(ui::isChecked(WEEK.controlId));
    // The control shows the clamped value from memory, not the 500 of the file.
    EXPECT_EQ(ui::controlText(MAX_LIVE.controlId), "300");
    EXPECT_EQ(ui::controlText(SIM_INSTALL_PATH.controlId), "C:\\P3D v6");
    // This setting was part of the read as well, and the read must not create a control for it.
    EXPECT_FALSE(ui::controlExists(SCAN_LIVERIES.controlId));
    ui::destroyWindow(window);
    ui::headless::reset();
}

TEST_F(SettingsFile, ReadClampsAppendsRemovesAndKeepsTheRest) {
    // One file with many odd forms at once: values out of range, a repeated key, text and
    // hexadecimal for numbers, missing and empty attributes, an unknown key, and folders with and
    // without a path.
    const std::string original =
        lf_fileWith("\t<parameter name=\"MAX_LIVE\" value=\"500\" />\n"
                    "\t<parameter name=\"LATERAL_RANGE\" value=\"55\" />\n"
                    "\t<parameter name=\"LATERAL_RANGE\" value=\"10\" />\n"
                    "\t<parameter name=\"MAX_FIT\" value=\"abc\" />\n"
                    "\t<parameter name=\"AIRPORT_HEIGHT\" value=\"0x100\" />\n"
                    "\t<parameter name=\"CUSTOM_PARKING_PERCENTAGE\" value=\"-5\" />\n"
                    "\t<parameter name=\"LOG\" value=\"Yes\" />\n"
                    "\t<parameter name=\"AUTO_RANGE\" value=\"0\" />\n"
                    "\t<parameter name=\"SCAN_LIVERIES\" value=\"\" />\n"
                    "\t<parameter name=\"HELICOPTERS\" />\n"
                    "\t<parameter name=\"OLD_KEY\" value=\"kept\" />\n"
                    "\t<parameter name=\"lfolder2\" value=\"\" />\n"
                    "\t<parameter name=\"lfolder3\" value=\"D:\\AI\" />\n"
                    "\t<parameter name=\"BLOCK_CALLSIGN\" />\n"
                    "\t<parameter name=\"downloadBaseUrl\" value=\"http://127.0.0.1:8080\" />\n");
    writeFileText(parametersFilePath, original);
    gf_readParametersXml(table_);

    EXPECT_EQ(MAX_LIVE.get(), 300);
    EXPECT_EQ(LATERAL_RANGE.get(), 55) << "the first of two elements counts";
    EXPECT_EQ(MAX_FIT.get(), 0) << "a text without digits reads as 0";
    EXPECT_EQ(AIRPORT_HEIGHT.get(), 2000) << "0x100 is 256, clamped";
    // Raised to the lower limit, which is -1 here and not 0.
    EXPECT_EQ(CUSTOM_PARKING_PERCENTAGE.get(), -1);
    // "Yes" counts as true, while "0", an empty text and a missing attribute count as false.
    EXPECT_TRUE(LOG.get());
    EXPECT_FALSE(AUTO_RANGE.get());
    EXPECT_FALSE(SCAN_LIVERIES.get());
    EXPECT_FALSE(HELICOPTERS.get()) << "a missing value attribute reads as no";
    EXPECT_EQ(lfolder3.get(), "D:\\AI");
    EXPECT_EQ(BLOCK_CALLSIGN.get(), "");
    EXPECT_EQ(downloadBaseUrl.get(), "http://127.0.0.1:8080");
    EXPECT_FALSE(WEEK.get());

    EXPECT_TRUE(logHas(fmt::format("from \"{}\"", parametersXmlPath)));
    // The log shows the value in use after clamping, not the text of the file.
    EXPECT_TRUE(logHas("MAX_LIVE=300"));
    EXPECT_TRUE(logHas("AIRPORT_HEIGHT=2000"));
    // An empty folder found in the file is taken out of it, and the log says so.
    EXPECT_TRUE(logHas("Parameter lfolder2 removed"));
    EXPECT_TRUE(logHas("lfolder3=D:\\AI"));
    EXPECT_EQ(logFileText().find("lfolder4"), std::string::npos)
        << "an absent empty folder is neither logged nor added";

    const auto entries = lf_entries(parametersFilePath);
    auto valueOf = [&](std::string_view key) {
        for (const auto &[name, value] : entries)
            if (name == key) return value;
        return std::string("<none>");
    };
    EXPECT_EQ(valueOf("MAX_LIVE"), "500") << "the clamped value lives only in memory";
    EXPECT_EQ(valueOf("OLD_KEY"), "kept");
    EXPECT_EQ(valueOf("lfolder2"), "<none>");
    EXPECT_EQ(valueOf("lfolder4"), "<none>");
    // Not in the original, so the read appended it with its default.
    EXPECT_EQ(valueOf("WEEK"), "false");
    EXPECT_EQ(valueOf("P3D_VERSION"), "5");
    // 15 elements less the empty folder, plus the 38 settings the file lacked.
    EXPECT_EQ(entries.size(), 15u - 1u + (25u - 4u) + (14u - 5u) + (10u - 2u));
    // The second element of a repeated key is neither merged nor removed, and it keeps its place:
    // appended settings go behind the existing ones.
    EXPECT_EQ(entries[2], std::make_pair(std::string("LATERAL_RANGE"), std::string("10")));
}

// Every broken file keeps its bytes, each in a copy of its own.
TEST_F(SettingsFile, UnreadableFileLeadsToDefaultsAndIsKeptAside) {
    struct Case {
        std::string broken;
        std::string copy;
    };
    // A file cut off in the middle, an empty one, and bytes that are no XML. The copies of earlier
    // rounds stay, so each round has to find the next free name.
    const Case cases[] = {
        {"<parameters><parameter name=\"MAX_LIVE\" value=\"20\"", ".bad"}, {"", ".bad.2"}, {"\xff\xfe<", ".bad.3"}};
    for (const Case &c : cases) {
        writeFileText(parametersFilePath, c.broken);
        // 20 is not the default, and the first broken text holds it too, so 300 shows that nothing
        // was taken from memory or from the damaged file.
        MAX_LIVE.set(20);
        gf_readParametersXml(table_);
        EXPECT_EQ(MAX_LIVE.get(), 300);
        // The broken file is replaced by a fresh one with the 49 defaults of a first start.
        EXPECT_EQ(lf_entries(parametersFilePath).size(), 49u);
        EXPECT_EQ(readFileText(parametersXmlPath + c.copy), c.broken);
        EXPECT_TRUE(logHas(parametersXmlPath + " not found, default values taken:"));
    }
    // The first copy is read again after the later rounds, to show that they did not overwrite it.
    EXPECT_EQ(readFileText(parametersXmlPath + ".bad"), cases[0].broken);
}

// A file that is there but can be neither read nor copied aside is never written over: not by a save, not
// by the read, which takes the defaults in memory only.
TEST_F(SettingsFile, UnreadableFileThatCannotBeKeptAsideIsNeverWrittenOver) {
    const std::string user = lf_fileWith("\t<parameter name=\"MAX_LIVE\" value=\"20\" />\n"
                                         "\t<parameter name=\"LATERAL_RANGE\" value=\"55\" />\n"
                                         "\t<parameter name=\"WEEK\" value=\"true\" />\n");
    struct Case {
        const char *what;
        std::string bytes;
        bool locked;   // the file cannot be opened
        bool readOnly; // no copy aside can be written
    };
    // The first file is sound but cannot be opened, so it must not be mistaken for a missing one.
    // The second is cut in half and does not parse, and its folder refuses the copy.
    const Case cases[] = {
        {"cannot be opened", user, true, false},
        {"does not parse, no copy aside", user.substr(0, user.size() / 2), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFileText(parametersFilePath, c.bytes);
        {
            // The lock lasts for this block only; it has to be gone before the file is read back
            // below.
            std::optional<ozk::test::LockedFolder> locked;
            if (c.locked) locked.emplace(parametersFilePath);
            // The folder can still be listed and its files read, but nothing can be created in it.
            if (c.readOnly) locked.emplace(userDataFolder, fs::perms::owner_read | fs::perms::owner_exec);
            // Three numbers keep the outcomes apart: 160 is the value whose save fails, 20 is set
            // afterwards without a save and also stands in the file, and 300 is the default. A
            // result of 160 can thus only come from the remembered save.
            MAX_LIVE.set(160);
            MAX_LIVE.save();
            MAX_LIVE.set(20);
            gf_readParametersXml(table_);
        }
        EXPECT_EQ(readFileText(parametersFilePath), c.bytes);
        // A save logs its value even when the file could not be written.
        EXPECT_TRUE(logHas("MAX_LIVE=160"));
        EXPECT_TRUE(logHas("saving xml did not work?"));
        EXPECT_NE(logFileText().find("it is not written over"), std::string::npos);
        EXPECT_EQ(MAX_LIVE.get(), 160) << "the read takes the defaults, but the value whose save failed stays";
        // The file says true, but it could not be read, so the default applies.
        EXPECT_EQ(WEEK.get(), false);
        // The next round must not meet this round's file or copies.
        removeFiles();
    }
}

// A setting whose save could not write the file is written by the next write that succeeds: another
// setting's save, a removal or the read.
TEST_F(SettingsFile, ASettingWhoseSaveFailedIsWrittenByTheNextWrite) {
    // Either the file itself cannot be opened, or it can be read but nothing can be created beside
    // it. A failed save has to be remembered in both cases.
    enum class Obstacle { lockedFile, readOnlyFolder };
    struct Next {
        const char *what;
        // A plain function pointer is enough, since the lambdas capture nothing. The table is
        // passed to all three so they share one signature, though just the read uses it.
        void (*write)(const ozk::ParamLists &);
    };
    const Next nexts[] = {
        {"a save",
         [](const ozk::ParamLists &) {
             WEEK.set(true);
             WEEK.save();
         }},
        {"a removal", [](const ozk::ParamLists &) { lfolder1.removeFromXml(); }},
        {"the read", [](const ozk::ParamLists &lists) { gf_readParametersXml(lists); }},
    };
    for (const Obstacle obstacle : {Obstacle::lockedFile, Obstacle::readOnlyFolder}) {
        for (const Next &next : nexts) {
            SCOPED_TRACE(next.what);
            // The file starts with 150, so it is plain later whether the 160 of the failed save
            // arrived.
            writeFileText(parametersFilePath, lf_fileWith("\t<parameter name=\"MAX_LIVE\" value=\"150\" />\n"
                                                          "\t<parameter name=\"lfolder1\" value=\"x\" />\n"
                                                          "\t<parameter name=\"OLD_KEY\" value=\"kept\" />\n"));
            {
                std::optional<ozk::test::LockedFolder> locked;
                if (obstacle == Obstacle::lockedFile) locked.emplace(parametersFilePath);
                if (obstacle == Obstacle::readOnlyFolder)
                    locked.emplace(userDataFolder, fs::perms::owner_read | fs::perms::owner_exec);
                MAX_LIVE.set(160);
                MAX_LIVE.save();
            }
            // The records outlive a round, and the round with a save leaves WEEK true.
            WEEK.set(false);
            // The obstacle went with the block above, so this write succeeds. It does not name
            // MAX_LIVE itself.
            next.write(table_);
            // This matters most for the read: the file still says 150, yet the pending 160 wins
            // over it.
            EXPECT_EQ(MAX_LIVE.get(), 160);
            const auto entries = lf_entries(parametersFilePath);
            auto valueOf = [&](std::string_view key) {
                for (const auto &[name, value] : entries)
                    if (name == key) return value;
                return std::string("<none>");
            };
            // The pending value is written along with the other change, and the unknown key
            // survives it.
            EXPECT_EQ(valueOf("MAX_LIVE"), "160");
            EXPECT_EQ(valueOf("OLD_KEY"), "kept");
            // Written once: a later save does not bring the old value back.
            MAX_LIVE.set(170);
            MAX_LIVE.save();
            // This further write would put 160 back over 170 if the pending value had not been
            // dropped once written.
            BLOCK_CALLSIGN.setAndSave("X");
            EXPECT_EQ(lf_entries(parametersFilePath).front(),
                      std::make_pair(std::string("MAX_LIVE"), std::string("170")));
            removeFiles();
        }
    }
}

TEST_F(SettingsFile, SaveChangesOnlyItsOwnElement) {
    // A repeated key, an element without a value and an unknown key; SIM_INSTALL_PATH and LOG are
    // missing altogether.
    writeFileText(parametersFilePath, lf_fileWith("\t<parameter name=\"LATERAL_RANGE\" value=\"55\" />\n"
                                                  "\t<parameter name=\"LATERAL_RANGE\" value=\"10\" />\n"
                                                  "\t<parameter name=\"MAX_LIVE\" />\n"
                                                  "\t<parameter name=\"OLD_KEY\" value=\"kept\" />\n"));
    LATERAL_RANGE.set(77);
    LATERAL_RANGE.save();
    MAX_LIVE.set(12);
    MAX_LIVE.save();
    SIM_INSTALL_PATH.setAndSave("C:\\P3D v5");
    LOG.set(false);
    LOG.save();

    using E = std::pair<std::string, std::string>;
    // The first of the repeated elements takes 77 and the second keeps 10. MAX_LIVE gains the
    // missing attribute, and the absent settings are appended in the order they were saved.
    EXPECT_EQ(lf_entries(parametersFilePath), (std::vector<E>{{"LATERAL_RANGE", "77"},
                                                              {"LATERAL_RANGE", "10"},
                                                              {"MAX_LIVE", "12"},
                                                              {"OLD_KEY", "kept"},
                                                              {"SIM_INSTALL_PATH", "C:\\P3D v5"},
                                                              {"LOG", "false"}}));
    EXPECT_TRUE(logHas("MAX_LIVE=12"));
    EXPECT_TRUE(logHas("SIM_INSTALL_PATH=C:\\P3D v5"));
    // A single save logs just its key and value; the line that the file was saved belongs to the
    // read.
    EXPECT_EQ(logFileText().find("saved"), std::string::npos);
    for (const auto &entry : fs::directory_iterator(userDataFolder))
        EXPECT_EQ(entry.path().filename(), "parameters.xml") << "no temporary file is left";
}

TEST_F(SettingsFile, SaveWithoutAFileCreatesItWithThatSetting) {
    MAX_LIVE.set(42);
    MAX_LIVE.save();
    using E = std::pair<std::string, std::string>;
    // A save adds its own setting and not the defaults of the others, unlike a read without a
    // file.
    EXPECT_EQ(lf_entries(parametersFilePath), (std::vector<E>{{"MAX_LIVE", "42"}}));

    // Well-formed XML without a parameters element: the save adds that element and keeps what was
    // there.
    writeFileText(parametersFilePath, "<other/>");
    WEEK.set(true);
    WEEK.save();
    EXPECT_EQ(lf_entries(parametersFilePath), (std::vector<E>{{"WEEK", "true"}}));
    EXPECT_NE(readFileText(parametersFilePath).find("<other />"), std::string::npos);
}

TEST_F(SettingsFile, RemovedKeyIsGone) {
    writeFileText(parametersFilePath, lf_fileWith("\t<parameter name=\"lfolder1\" value=\"x\" />\n"
                                                  "\t<parameter name=\"MAX_LIVE\" value=\"20\" />\n"));
    lfolder1.removeFromXml();
    // This key is not in the file, so the removal changes nothing and logs nothing.
    afolder1.removeFromXml();
    using E = std::pair<std::string, std::string>;
    EXPECT_EQ(lf_entries(parametersFilePath), (std::vector<E>{{"MAX_LIVE", "20"}}));
    EXPECT_TRUE(logHas("Parameter lfolder1 removed"));
    EXPECT_EQ(logFileText().find("afolder1"), std::string::npos);

    fs::remove(parametersFilePath);
    lfolder1.removeFromXml();
    EXPECT_FALSE(fs::exists(parametersFilePath)) << "without a file nothing is written";
}

// Two threads save different settings many times while a third reads the file without the lock:
// every read sees a whole file, and at the end the file holds both last values.
TEST_F(SettingsFile, ConcurrentSavesLoseNothingAndNeverTearTheFile) {
    // Creates the full file first, so the reader finds the file and MAX_LIVE from its first pass
    // on.
    gf_readParametersXml(table_);
    // A constant expression, so the threads' lambdas can use it without capturing it.
    constexpr int rounds = 150;
    std::atomic<bool> done{false};
    std::atomic<int> tornReads{0};
    std::thread reader([&] {
        while (!done.load()) {
            pugi::xml_document doc;
            // A half-written file fails to parse or lacks the element. Without a lock here, the
            // reader relies on each save replacing the file in one step.
            if (!doc.load_file(parametersXmlPath.c_str()) || !doc.select_node(gf_parameterXPath("MAX_LIVE").c_str()))
                ++tornReads;
        }
    });
    std::thread numbers([] {
        for (int i = 1; i <= rounds; ++i) {
            // The limit of MAX_LIVE is 300, so none of the 150 rounds is clamped and the last
            // value is 150.
            MAX_LIVE.setClamped(i);
            MAX_LIVE.save();
        }
    });
    std::thread texts([] {
        for (int i = 1; i <= rounds; ++i)
            BLOCK_CALLSIGN.setAndSave(fmt::format("CS{}", i));
    });
    numbers.join();
    texts.join();
    // Set only after both writers have ended, so the reader runs alongside all their saves.
    done = true;
    reader.join();

    EXPECT_EQ(tornReads.load(), 0);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(parametersXmlPath.c_str()));
    // Each save rewrites the whole file, so one based on an outdated copy would undo the other
    // thread's last value.
    EXPECT_EQ(gf_getAttrString(doc.select_node(gf_parameterXPath("MAX_LIVE").c_str()).node(), "value"),
              std::to_string(rounds));
    EXPECT_EQ(gf_getAttrString(doc.select_node(gf_parameterXPath("BLOCK_CALLSIGN").c_str()).node(), "value"),
              fmt::format("CS{}", rounds));
    // Still the 49 settings of the first read: none was lost, and none was added twice.
    EXPECT_EQ(lf_entries(parametersFilePath).size(), 49u);
}

// Two threads save the same setting with values of their own: after the last save the file holds the
// value that is in memory, whichever thread set it last.
TEST_F(SettingsFile, ConcurrentSavesOfOneSettingEndWithTheValueInMemory) {
    gf_readParametersXml(table_);
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The threads use 10 to 69 and 200 to 259. The ranges do not overlap, so a wrong value in
        // the file shows which thread wrote it.
        auto saver = [](int first) {
            for (int i = first; i < first + 60; ++i) {
                MAX_LIVE.set(i);
                MAX_LIVE.save();
            }
        };
        std::thread one(saver, 10);
        std::thread two(saver, 200);
        one.join();
        two.join();
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(parametersXmlPath.c_str()));
        // The last value set is 69 or 259, depending on the threads. A save that fetched its value
        // too early could write an older one last, and the file would then differ from memory.
        ASSERT_EQ(gf_getAttrString(doc.select_node(gf_parameterXPath("MAX_LIVE").c_str()).node(), "value"),
                  std::to_string(MAX_LIVE.get()))
            << "attempt " << attempt;
    }
}

} // namespace
