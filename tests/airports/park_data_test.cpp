/*
 * Tests how an airport's stands are loaded from its parking file, merged with what earlier visits
 * learned, and written back when the airport is closed. A typical test writes XML files, calls
 * load, changes the global stands or settings, calls gf_closeApf and then looks at the files, the
 * log and the globals. Load and close work on program-wide state, so loops over cases usually call
 * resetState, while the log text runs on and is searched whole or from a remembered offset. The
 * last two tests cover the overlap lists and stand lookups during a load.
 */
#include "airports/airports_list.h"
#include "airports/parking_lookup.h"
#include "airports/stand_lookup.h"
#include "airports/stands_lock.h"
#include "core/errors.h"
#include "core/helpers.h"
#include "core/lateral_range.h"
#include "core/xml.h"
#include "run_state/gui_state.h"
#include "run_state/user_aircraft_state.h"
#include "tests/airports/park_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/locked_folder.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <iterator>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

using namespace ozk;
using namespace ozk::test;
using ozk::test::readFileText;

// Stands hold their radius in nautical miles while the files give metres, so 30 * metre is about
// 0.0162, the value expected for a radius of 30 m.
constexpr double metre = 1.0 / 1852.0;

// A learned file: the meta block, the parameters and the parkpos elements as XML text.
void writeLearned(const fs::path &path, const ParkingParameters &parameters, const std::string &parkpositions) {
    pugi::xml_document doc;
    gf_writeMetaInfo(doc);
    pugi::xml_node node = doc.append_child("parameters");
    for (const auto &[name, value] : parameters)
        gf_addXmlParameter(node, name, value);
    // The text may hold no element or several side by side. Wrapping it in one parkpositions
    // element gives a single first child to copy, and empty text still yields an empty block.
    pugi::xml_document fragment;
    ASSERT_TRUE(fragment.load_string(("<parkpositions>" + parkpositions + "</parkpositions>").c_str()));
    doc.append_copy(fragment.first_child());
    // save_file does not create folders, so the publisher's folder has to exist before the
    // document is written.
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(doc.save_file(path.c_str()));
}

// Bit h of halfHours stands for the half-hour h of the day, 0 to 47. The shift binds tighter than
// the mask, so a value of binary 110 gives {1, 2}, in ascending order.
std::vector<int> hoursOf(const StandOption &o) {
    std::vector<int> hours;
    for (int h = 0; h < 48; ++h)
        if (o.halfHours >> h & 1u) hours.push_back(h);
    return hours;
}

// Callsign and registration are filled in and nothing else of the identity, so an airline or type
// found later in a learned entry was worked out by the code under test.
LiveAircraft aircraftOf(const std::string &callsign, const std::string &registration) {
    AircraftIdentity identity;
    identity.callsign = callsign;
    identity.registration = registration;
    AiAircraft base(identity);
    base.key = 50000;
    return LiveAircraft(TrackPoint{}, base, 0);
}

// A learned entry of a new aircraft on the stand, counted as a change.
void learnEntry(Stand &stand, const std::string &registration, SlotTime t) {
    AircraftIdentity identity;
    identity.airline = "NEW";
    identity.type = "A320";
    lf_addLearnedOption(stand, identity, false, t, "NEW1", registration);
    gf_countLearnedChange();
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class ParkData : public ParkDataTest {};

// Loads a parking file with no learned file beside it, once without a custom percentage and twice
// with one. Zero is a real override: {0, 0} must give 0 percent, and just a negative value leaves
// the file's 30 in force.
TEST_F(ParkData, LoadsTheParkingFileAlone) {
    struct Case {
        int custom;
        int percentage;
    };
    // The case without an override has to come first. The log survives resetState, so once the
    // overrule line has been written, the check that it is absent could not hold again.
    for (const Case &c : {Case{-1, 30}, Case{12, 12}, Case{0, 0}}) {
        resetState();
        PARK_FAKE.set(true);
        // Set beforehand so that the check further down shows the load itself clearing it.
        parkingParamsChanged = true;
        CUSTOM_PARKING_PERCENTAGE.set(c.custom);
        // 77 is none of the expected results, so a load that left the old percentage standing
        // would fail in each of the three cases.
        parking_percentage.set(77);
        writeParking(
            {gate("1", 0, 20, {{"G-EUUA", "", "", "BAW1", 3, "10,11"}}), gate("2", 100, 20), gate("3", 200, 20)});
        EXPECT_EQ(load(), "");
        ASSERT_EQ(stands.size(), 3u);
        // Stand numbers start at 1 and follow the order of the file: index 0 has sid 1, index 2
        // has sid 3.
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(stands[i].sid, static_cast<int>(i + 1));
        EXPECT_EQ(gui.standCount.load(), 3);
        EXPECT_EQ(lastQuality, (QualityFactor{60, 20}));
        EXPECT_EQ(gui.qualityText.get(), "60");
        EXPECT_EQ(gui.parkPublisher.get(), "stock");
        EXPECT_EQ(apfAltitude, 120);
        EXPECT_EQ(parkAirport.alt, 120.0);
        EXPECT_EQ(parkAirportAltitude, 120.0);
        EXPECT_TRUE(staticParkingActive);
        EXPECT_FALSE(parkingParamsChanged);
        EXPECT_EQ(apfFilePath, parkingPath());
        EXPECT_EQ(apfAirportName, "Field");
        // No learned file: no fake entries, whatever PARK_FAKE says.
        EXPECT_TRUE(stands[1].options.empty());
        EXPECT_EQ(parking_percentage.get(), c.percentage);
        EXPECT_EQ(logged("parking percentage overruled by CUSTOM_PARKING_PERCENTAGE"), c.custom >= 0);
    }
    EXPECT_TRUE(logged("Airport file read from \"airports/archive/stock/EGXX.xml\" for Field"));
    for (const char *line : {"          publisher               : stock", "          altitude                : 120 ft",
                             "          num_parkpos             : 3", "          quality factor          : 60",
                             "          RT traffic week         : 1", "          parking_percentage      : 30%"})
        EXPECT_TRUE(logged(line)) << line;
}

// A load reports failure in two ways, and callers must handle both: most problems come back as a
// text, with an empty text meaning success, while a missing parameter or a repeated stand id
// throws UserErrorException.
TEST_F(ParkData, LoadFailures) {
    parkAirport.code.clear();
    EXPECT_EQ(load(), "gf_readApf, no park airport set");
    parkAirport.code = "EGXX";

    writeFileText(parkingPath(), "not xml at all");
    const std::string notXml = load();
    EXPECT_TRUE(notXml.starts_with("airports/archive/stock/EGXX.xml found, but could not be loaded: ")) << notXml;
    // The text must be longer than its fixed beginning, which shows that a reason for the failed
    // parse is appended without tying the test to its wording.
    EXPECT_GT(notXml.size(), std::string("airports/archive/stock/EGXX.xml found, but could not be loaded: ").size());

    // The false in the last place makes this file one the load refuses, although its parameters
    // and its stand are the usual ones.
    writeParkingFile(parkingPath(), {archiveParameters("Field", "stock", 120, 1), {gate("1", 0, 20)}, false});
    EXPECT_EQ(load(), "airports/archive/stock/EGXX.xml found but refused to load, copyright problem");
    EXPECT_FALSE(staticParkingActive);

    // These parameters lack the altitude. The airport's own altitude is set to 5 first, and must
    // still be 5 afterwards: a load that throws leaves it alone, takes no stands and does not
    // switch parking on.
    writeParking({gate("1", 0, 20)}, {{"airport_name", "Field"}, {"publisher", "stock"}});
    parkAirport.alt = 5;
    try {
        load();
        FAIL() << "no error 65";
    } catch (const UserErrorException &e) {
        EXPECT_STREQ(e.what(), "65: Parameter altitude not found");
    }
    EXPECT_TRUE(stands.empty());
    EXPECT_FALSE(staticParkingActive);
    EXPECT_EQ(parkAirport.alt, 5.0);

    // Two stands with the id 1, at different places, are an error for the whole parking file
    // rather than a stand to be skipped.
    writeParking({gate("1", 0, 20), gate("1", 100, 20)});
    EXPECT_THROW(load(), UserErrorException);

    // An empty stand list returns a text like a failure, yet the airport counts as loaded: parking
    // is active and the altitude of 120 has been taken over. The text alone therefore does not
    // tell whether a close is due.
    writeParking({});
    EXPECT_EQ(load(), "no stands found");
    EXPECT_TRUE(staticParkingActive);
    EXPECT_EQ(gui.standCount.load(), 0);
    EXPECT_EQ(parkAirportAltitude, 120.0);
}

// Load, learn, close; load again: the learned entries and settings come back once.
TEST_F(ParkData, LearnCloseLoadAgain) {
    writeParking({gate("1", 0, 20, {{"G-EUUA", "", "", "BAW1", 3, "10"}}), gate("2", 100, 20), gate("3", 200, 20)});
    ASSERT_EQ(load(), "");
    EXPECT_FALSE(fs::exists(learnedPath()));
    LiveAircraft a = aircraftOf("CFE12_", "G-KLMA");
    // Both visits are by the same aircraft on day 3, in the neighbouring half-hours 26 and 27.
    // They end up in one entry with two half-hours, not in two entries, but count as two updates.
    EXPECT_TRUE(gf_addRealOption(1, a, false, {3, 26}, false));
    EXPECT_TRUE(gf_addRealOption(1, a, true, {3, 27}, true));
    stands[1].radius = 30 * metre;
    // The flag marks the radius as one to save; the change has to be counted by hand, since
    // assigning to the stand tells nobody. With the two visits this makes the 3 updates in the
    // log.
    stands[1].radiusChange = true;
    gf_countLearnedChange();
    // Three settings are moved off their loaded values, so that the later loads can show them
    // coming back from the learned file.
    PARK_SOFT.set(false);
    MAX_LIVE.set(200);
    parking_percentage.set(45);
    const fs::path leftOver = learnedPath().string() + ".0.tmp"; // a crash during an earlier save
    writeFileText(leftOver, "<meta>");
    gf_closeApf();
    EXPECT_FALSE(fs::exists(leftOver));
    EXPECT_TRUE(logged("13:10:00 \"airports/learned/stock/EGXX.xml\" saved with 3 updates \r\n"));
    EXPECT_FALSE(staticParkingActive);
    EXPECT_EQ(learnedChangeCount, 0);
    ASSERT_TRUE(fs::exists(learnedPath()));

    // Resetting first wipes stands and settings, so what is checked afterwards can have come from
    // the files alone. The parking file's entry stays in front with its own mark, and the learned
    // one follows with id 2.
    const auto checkLoaded = [&](std::vector<int> learnedHours) {
        resetState();
        ASSERT_EQ(load(), "");
        ASSERT_EQ(stands.size(), 3u);
        ASSERT_EQ(stands[0].options.size(), 2u);
        EXPECT_FALSE(stands[0].options[0].learned);
        const StandOption &learned = stands[0].options[1];
        EXPECT_TRUE(learned.learned);
        EXPECT_EQ(learned.id, 2);
        EXPECT_EQ(learned.airline, "CFE");
        EXPECT_EQ(learned.type, "E190");
        // The aircraft called itself CFE12_; the entry keeps the callsign without the trailing
        // underscore.
        EXPECT_EQ(learned.callsignA, "CFE12");
        EXPECT_EQ(hoursOf(learned), learnedHours);
        EXPECT_NEAR(stands[1].radius, 30 * metre, 1e-9);
        EXPECT_TRUE(stands[1].radiusChange);
        EXPECT_TRUE(stands[2].options.empty());
        EXPECT_FALSE(PARK_SOFT.get());
        EXPECT_EQ(MAX_LIVE.get(), 200);
        EXPECT_EQ(parking_percentage.get(), 45);
        EXPECT_TRUE(logged("Read from learned airport file: \"airports/learned/stock/EGXX.xml\""));
    };
    checkLoaded({26, 27});
    // Half-hour 28 follows on from 26 and 27 of the reloaded entry and extends it, so the next
    // load finds {26, 27, 28} in the one entry.
    EXPECT_TRUE(gf_addRealOption(1, a, false, {3, 28}, false));
    gf_closeApf();
    EXPECT_TRUE(logged("13:10:00 \"airports/learned/stock/EGXX.xml\" saved with 1 update \r\n"));

    checkLoaded({26, 27, 28});
    // Nothing changed: neither this close nor a second one saves.
    fs::remove(learnedPath());
    gf_closeApf();
    gf_closeApf();
    EXPECT_FALSE(fs::exists(learnedPath()));
    // The log covers the whole test, so 2 means the two saves above and none from the last two
    // closes.
    EXPECT_EQ(countOf(logFileText(), "saved with"), 2u);
}

// A learned file that cannot be parsed must not stop the load: the parking file's stands are used,
// and the broken bytes are copied to EGXX0.xml while the original stays in place until the next
// save.
TEST_F(ParkData, BrokenLearnedFileIsCopiedAndLosesNothing) {
    writeParking({gate("1", 0, 20, {{"G-EUUA", "", "", "BAW1", 3, "10"}}), gate("2", 100, 20)});
    writeFileText(learnedPath(), "<parameters><broken");
    PARK_FAKE.set(true);
    parking_percentage.set(55);
    EXPECT_EQ(load(), "");
    EXPECT_EQ(readFileText(learnedStockFolder / "EGXX0.xml"), "<parameters><broken");
    EXPECT_EQ(readFileText(learnedPath()), "<parameters><broken");
    EXPECT_TRUE(logged("airports/learned/stock/EGXX.xml found, but could not be loaded, saved as *.0.xml: "));
    EXPECT_EQ(stands.size(), 2u);
    // The quality comes from the stands (before the fake entries), not from the file's parameters.
    EXPECT_GT(lastQuality.real, 0);
    EXPECT_EQ(lastQuality.soft, 0);
    // With no readable learned parameters, the percentage set before the load stands at 55.
    EXPECT_EQ(parking_percentage.get(), 55);
    // The fake fill still runs: one entry per stand.
    EXPECT_EQ(stands[0].options.size(), 2u);
    EXPECT_EQ(stands[1].options.size(), 1u);
}

// A learned file that was not read whole keeps its bytes beside it: the save writes only what was read.
TEST_F(ParkData, LearnedFileNotReadWholeKeepsItsBytes) {
    // Ten stands in which the fourth takes the id of the second: for i = 4 the text has id H2,
    // latitude 51.4 and registration G-X4. The last of them lie behind the fault, so a read that
    // stops there would lose them.
    std::string handmadeStands;
    for (int i = 1; i <= 10; ++i)
        handmadeStands += fmt::format(R"(<parkpos id="H{}" latitude="51.{}" longitude="-0.5" radius="20">)"
                                      R"(<opt reg="G-X{}" airl="XXX" type="Y" day="3" hh="1"/></parkpos>)",
                                      i == 4 ? 2 : i, i, i);
    struct Case {
        const char *name;
        // When false, the meta block is taken out again after writeLearned has put it in.
        bool meta;
        ParkingParameters parameters;
        std::string parkpositions;
        // The end of the log line, after the colon; it has to name why the file counts as not read
        // whole.
        std::string reason;
    };
    const Case cases[] = {
        {"handmade, the 4th id repeats the 2nd",
         true,
         {{"airport_name", "Field"}, {"handmade", "true"}},
         handmadeStands,
         "94: Parking position H2 appears more than once?"},
        {"no meta block",
         false,
         {{"airport_name", "Field"}},
         R"(<parkpos id="1"><opt reg="G-A1" airl="XXX" type="Y" day="3" hh="1"/></parkpos>
            <parkpos id="2"><opt reg="G-A2" airl="XXX" type="Y" day="3" hh="2"/></parkpos>)",
         "meta data incorrect"},
        // Stands the reader refuses for their values would be missing from the next save.
        {"a manual stand wider than any stand",
         true,
         {{"airport_name", "Field"}},
         R"(<parkpos id="1"><opt reg="G-A1" airl="XXX" type="Y" day="3" hh="1"/></parkpos>
            <parkpos id="M" manual="true" latitude="51.1" longitude="-0.5" radius="2000">
              <opt reg="G-M1" airl="XXX" type="Y" day="3" hh="4"/></parkpos>)",
         "1 stand refused"},
        {"two radius changes beyond any stand",
         true,
         {{"airport_name", "Field"}},
         R"(<parkpos id="1" radius_change="true" radius="2e11"/><parkpos id="2" radius_change="true"/>)",
         "2 stands refused"},
        {"handmade, a stand of no latitude",
         true,
         {{"airport_name", "Field"}, {"handmade", "true"}},
         R"(<parkpos id="H1" latitude="51.1" longitude="-0.5" radius="20"/>
            <parkpos id="H2" latitude="nan" longitude="-0.5" radius="20"/>)",
         "1 stand refused"},
    };
    const fs::path copy = learnedStockFolder / "EGXX0.xml";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetState();
        // A copy left by the previous case would push this one to the next free name, EGXX0.2.xml,
        // and the comparison would look at the wrong file.
        fs::remove(copy);
        writeParking({gate("1", 0, 20), gate("2", 100, 20)});
        writeLearned(learnedPath(), c.parameters, c.parkpositions);
        if (!c.meta) {
            pugi::xml_document doc;
            ASSERT_TRUE(doc.load_file(learnedPath().c_str()));
            doc.remove_child("meta");
            ASSERT_TRUE(doc.save_file(learnedPath().c_str()));
        }
        // Taken after the meta block was removed, because the copy must match the file exactly as
        // the load finds it.
        const std::string bytes = readFileText(learnedPath());
        ASSERT_EQ(load(), "");
        // Nothing else changes in this visit; without a counted change the close would write
        // nothing and the log line below would be missing.
        gf_countLearnedChange();
        gf_closeApf();
        EXPECT_EQ(readFileText(copy), bytes);
        EXPECT_TRUE(logged("airports/learned/stock/EGXX.xml not read whole, saved as *.0.xml: " + c.reason));
        // In this table the handmade cases are the ones with a second parameter. A new case with
        // an additional parameter for another purpose would be taken for handmade here.
        const bool handmade = c.parameters.size() > 1;
        EXPECT_TRUE(logged("13:10:00 " + std::string(handmade ? "handmade " : "") +
                           "\"airports/learned/stock/EGXX.xml\" saved with 1 update"));
    }
}

// Each partial read keeps its own copy: an earlier one is never written over.
TEST_F(ParkData, TwoPartialReadsKeepBothCopies) {
    writeParking({gate("1", 0, 20)});
    const std::string first = "<parameters><broken";
    // An element that is never closed, so this text fails to parse just like the first but differs
    // from it in bytes.
    const std::string second = "<parkpositions>";
    // The state is not reset in between. The first round's save replaces the broken file with a
    // good one, which the second round then overwrites with its own broken text.
    for (const std::string &bytes : {first, second}) {
        writeFileText(learnedPath(), bytes);
        ASSERT_EQ(load(), "");
        gf_countLearnedChange();
        gf_closeApf();
    }
    EXPECT_EQ(readFileText(learnedStockFolder / "EGXX0.xml"), first);
    EXPECT_EQ(readFileText(learnedStockFolder / "EGXX0.2.xml"), second);
    EXPECT_TRUE(logged("airports/learned/stock/EGXX.xml found, but could not be loaded, saved as EGXX0.2.xml: "));
}

// A learned file that was not read whole and of which no whole copy could be made keeps its bytes: the
// save writes the learning beside it, and the log and the status line say so.
TEST_F(ParkData, LearnedFileWithoutAWholeCopyIsNeverSavedOver) {
    // 3000 entries make more than 150,000 bytes, so that a limit of half the file's size stops the
    // copy well before its end.
    std::string opts;
    for (int i = 0; i < 3000; ++i)
        opts += fmt::format(R"(<opt reg="G-X{}" airl="XXX" type="Y" day="3" hh="1"/>)", i);
    // Large, and not read whole: the manual stand is wider than any stand.
    const std::string large = R"(<parkpos id="1">)" + opts + "</parkpos>" +
                              R"(<parkpos id="M" manual="true" latitude="51.1" longitude="-0.5" radius="2000"/>)";
    // The three ways to prevent a copy: the source cannot be opened, the copy runs into a size
    // limit, or the folder takes no new file.
    enum class Obstacle { lockedFile, sizeLimit, readOnlyFolder };
    struct Case {
        const char *what;
        std::string parkpositions;
        Obstacle obstacle; // while the file is loaded
        std::string line;
    };
    // The log line up to the system's reason for the failed copy.
    const Case cases[] = {
        {"the file cannot be opened",
         R"(<parkpos id="1"><opt reg="G-A1" airl="XXX" type="Y" day="3" hh="1"/></parkpos>)", Obstacle::lockedFile,
         "airports/learned/stock/EGXX.xml found, but could not be loaded (File was not found), and no whole copy of it "
         "could be made ("},
        {"the copy is cut short", large, Obstacle::sizeLimit,
         "airports/learned/stock/EGXX.xml not read whole (1 stand refused), and no whole copy of it could be made ("},
        {"the copy cannot be written", large, Obstacle::readOnlyFolder,
         "airports/learned/stock/EGXX.xml not read whole (1 stand refused), and no whole copy of it could be made ("},
    };
    const auto learnAndClose = [] {
        learnEntry(stands[0], "G-NEW", {3, 26});
        gf_closeApf();
    };
    writeParking({gate("1", 0, 20)});
    // Each case makes two visits. In the first the obstacle holds during the load and the learning
    // must go to EGXX.new.xml; in the second it is gone and the learned file is written as usual.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetState();
        writeLearned(learnedPath(), {{"airport_name", "Field"}}, c.parkpositions);
        const std::string bytes = readFileText(learnedPath());
        // The log runs on through the cases, and two of them expect the same line, so the search
        // starts at what this load adds.
        const std::size_t logBefore = logFileText().size();
        {
            // Both guards live in this block, so the obstacle ends with it. The close that follows
            // could write to the learned file, and leaving it alone is a decision made from what
            // the load found.
            std::optional<LockedFolder> locked;
            std::optional<FileSizeLimit> limit;
            if (c.obstacle == Obstacle::lockedFile) locked.emplace(learnedPath());
            // Read and execute permission still lets the folder be listed and its files opened,
            // but no file can be created in it.
            if (c.obstacle == Obstacle::readOnlyFolder)
                locked.emplace(learnedStockFolder, fs::perms::owner_read | fs::perms::owner_exec);
            // Half of the file's own size: the copy gets started and then fails part of the way.
            if (c.obstacle == Obstacle::sizeLimit) limit.emplace(bytes.size() / 2);
            ASSERT_EQ(load(), "");
        }
        const std::string lines = logFileText().substr(logBefore);
        const std::size_t line = lines.find(c.line);
        ASSERT_NE(line, std::string::npos) << lines;
        // The search begins at the line found above, so the ending belongs to the same message or
        // to what comes after it, not to an earlier one.
        EXPECT_NE(lines.find("): it is not saved over\r\n", line), std::string::npos) << lines;
        learnAndClose();
        EXPECT_EQ(readFileText(learnedPath()), bytes);
        // Comparing the complete set of names also shows that no cut-short copy and no temporary
        // file is left in the folder.
        std::set<std::string> names;
        for (const fs::directory_entry &entry : fs::directory_iterator(learnedStockFolder))
            names.insert(entry.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"EGXX.xml", "EGXX.new.xml"}));
        EXPECT_TRUE(logged("13:10:00 \"airports/learned/stock/EGXX.xml\" was not read whole and is left as it is; "
                           "saved as \"airports/learned/stock/EGXX.new.xml\" with 1 update "));
        EXPECT_NE(readFileText(learnedStockFolder / "EGXX.new.xml").find("G-NEW"), std::string::npos);
        // Left in place, this file would be taken in by the next load and could bring G-NEW into
        // the learned file by itself.
        fs::remove(learnedStockFolder / "EGXX.new.xml");

        // Once the file can be read, or copied, the save replaces it again.
        resetState();
        ASSERT_EQ(load(), "");
        learnAndClose();
        EXPECT_NE(readFileText(learnedPath()).find("G-NEW"), std::string::npos);
        // The locked file is sound once it can be opened, so no copy is needed. The other two
        // still hold the stand of radius 2000 that the reader refuses, so they are copied to
        // EGXX0.xml before the save replaces them.
        EXPECT_EQ(fs::exists(learnedStockFolder / "EGXX0.xml"), c.obstacle != Obstacle::lockedFile);
        fs::remove(learnedStockFolder / "EGXX0.xml");
    }
}

// The registrations of the learned entries in the stands, as "stand registration".
std::multiset<std::string> learnedRegistrations() {
    std::multiset<std::string> entries;
    for (const Stand &stand : stands)
        for (const StandOption &o : stand.options)
            if (o.learned) entries.insert(stand.parkposId + " " + o.registration);
    return entries;
}

// Visits while the learned file can neither be read whole nor copied save their learning beside it; the
// first visit that can read or copy it takes that learning in, and the save after it removes the files
// beside only once the learned file holding their entries is written whole.
TEST_F(ParkData, LearningSavedBesideComesBack) {
    std::string opts;
    for (int i = 0; i < 3000; ++i)
        opts += fmt::format(R"(<opt reg="G-X{}" airl="XXX" type="Y" day="3" hh="1"/>)", i);
    // A folder without write permission is not among these obstacles, as these visits have to be
    // able to write their learning beside the file.
    enum class Obstacle { lockedFile, sizeLimit };
    struct Case {
        const char *what;
        std::string parkpositions;
        Obstacle obstacle; // while the file is loaded in the first three visits
    };
    const Case cases[] = {
        {"the file cannot be opened",
         R"(<parkpos id="1"><opt reg="G-OLD" airl="XXX" type="Y" day="3" hh="1"/></parkpos>)", Obstacle::lockedFile},
        // Not read whole (the manual stand is wider than any stand), and the copy is cut short.
        {"not read whole, the copy cut short",
         R"(<parkpos id="1"><opt reg="G-OLD" airl="XXX" type="Y" day="3" hh="1"/>)" + opts + "</parkpos>" +
             R"(<parkpos id="M" manual="true" latitude="51.1" longitude="-0.5" radius="2000"/>)",
         Obstacle::sizeLimit},
    };
    // A visit that loads and closes as given and learns one entry in between.
    const auto visit = [](int n, const std::function<void()> &loading, const std::function<void()> &closing) {
        resetState();
        loading();
        learnEntry(stands[n % 2], fmt::format("G-NEW{}", n), {3, 20 + n});
        closing();
    };
    const auto plainLoad = [] { ASSERT_EQ(load(), ""); };
    // Names are given out in this order, the first without a number and the next with 2 and 3, so
    // no visit writes over an earlier visit's learning.
    const fs::path beside[] = {learnedStockFolder / "EGXX.new.xml", learnedStockFolder / "EGXX.new.2.xml",
                               learnedStockFolder / "EGXX.new.3.xml"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left, its copies included, since the names of new files
        // depend on those already there.
        for (const fs::directory_entry &entry : fs::directory_iterator(learnedStockFolder))
            fs::remove(entry.path());
        writeParking({gate("1", 0, 20), gate("2", 100, 20)});
        writeLearned(learnedPath(), {{"airport_name", "Field"}}, c.parkpositions);
        const std::string bytes = readFileText(learnedPath());
        for (int n = 1; n <= 3; ++n)
            visit(
                n,
                [&] {
                    std::optional<LockedFolder> locked;
                    std::optional<FileSizeLimit> limit;
                    if (c.obstacle == Obstacle::lockedFile) locked.emplace(learnedPath());
                    if (c.obstacle == Obstacle::sizeLimit) limit.emplace(bytes.size() / 2);
                    ASSERT_EQ(load(), "");
                },
                [] { gf_closeApf(); });
        EXPECT_EQ(readFileText(learnedPath()), bytes);
        for (const fs::path &file : beside)
            EXPECT_TRUE(fs::exists(file)) << file;

        // The fourth visit reads the file, but its save fails: the files beside stay.
        visit(4, plainLoad, [] {
            // Here the folder is closed to writing during the save instead of during the load. The
            // load has already taken in the three files, which is why they must outlast a failed
            // save: they are still the one place on disk that holds their entries.
            LockedFolder readOnly(learnedStockFolder, fs::perms::owner_read | fs::perms::owner_exec);
            gf_closeApf();
        });
        for (const fs::path &file : beside)
            EXPECT_TRUE(fs::exists(file)) << file;
        for (const fs::path &file : beside)
            EXPECT_TRUE(
                logged(fmt::format("Read from learning saved beside the learned airport file: \"{}\"", file.string())));

        // The fifth visit takes them in again and saves: every visit's learning is in the learned file.
        visit(5, plainLoad, [] { gf_closeApf(); });
        for (const fs::path &file : beside) {
            EXPECT_FALSE(fs::exists(file)) << file;
            EXPECT_TRUE(logged(fmt::format("\"{}\" taken into the learned airport file and removed", file.string())));
        }
        // The files beside are gone by now, so this load shows what the learned file holds on its
        // own.
        resetState();
        ASSERT_EQ(load(), "");
        const std::multiset<std::string> learned = learnedRegistrations();
        // Visits 4 and 5 both read the three files beside, yet each entry is expected exactly
        // once. G-NEW4 was held in memory alone and went with the failed save.
        for (const char *entry : {"1 G-OLD", "2 G-NEW1", "1 G-NEW2", "2 G-NEW3", "2 G-NEW5"})
            EXPECT_EQ(learned.count(entry), 1u) << entry;
        EXPECT_EQ(learned.count("1 G-NEW4"), 0u) << "the fourth visit's save failed";
        gf_closeApf();
    }
}

// A save closes the visit that took in learning saved beside the learned file, even without a change of
// its own.
TEST_F(ParkData, TakenInLearningIsSavedWithoutOtherChanges) {
    writeParking({gate("1", 0, 20)});
    writeLearned(learnedPath(), {{"airport_name", "Field"}},
                 R"(<parkpos id="1"><opt reg="G-OLD" airl="XXX" type="Y" day="3" hh="1"/></parkpos>)");
    writeLearned(learnedStockFolder / "EGXX.new.xml", {{"airport_name", "Field"}},
                 R"(<parkpos id="1"><opt reg="G-NEW" airl="XXX" type="Y" day="3" hh="2"/></parkpos>)");
    ASSERT_EQ(load(), "");
    // Both entries sit on stand 1 with different registrations, so they stay two: one from the
    // learned file, one from the file beside it.
    EXPECT_EQ(learnedRegistrations(), (std::multiset<std::string>{"1 G-OLD", "1 G-NEW"}));
    gf_closeApf();
    EXPECT_FALSE(fs::exists(learnedStockFolder / "EGXX.new.xml"));
    EXPECT_NE(readFileText(learnedPath()).find("G-NEW"), std::string::npos);
}

// An entry whose aircraft began a second entry beside it (files saved before learning extended refused
// entries, files saved beside one another): the later one's half-hours are folded into the earlier.
TEST_F(ParkData, EqualEntriesAreFoldedIntoTheFirst) {
    struct Case {
        const char *earlier, *later;
        std::vector<int> merged;
    };
    const Case cases[] = {{"20,21,22", "21,22,23,24", {20, 21, 22, 23, 24}},
                          {"20,21,22", "18,19,20", {18, 19, 20, 21, 22}}};
    writeParking({gate("1", 0, 20)});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.later);
        resetState();
        writeLearned(learnedPath(), {{"airport_name", "Field"}},
                     fmt::format(R"(<parkpos id="1"><opt reg="G-A" airl="XXX" type="Y" day="3" hh="{}" cs="X1"/>
                                     <opt reg="G-A" airl="XXX" type="Y" day="3" hh="{}" cs="X2"/></parkpos>)",
                                 c.earlier, c.later));
        ASSERT_EQ(load(), "");
        ASSERT_EQ(stands[0].options.size(), 1u);
        EXPECT_EQ(hoursOf(stands[0].options[0]), c.merged);
        EXPECT_EQ(stands[0].options[0].callsignA, "X1");
    }
}

// A learned entry folds its half-hours only into an equal learned entry: beside an equal entry of the
// parking file (an archive update that gained it, a registration whose airline or type the data base
// changed) it stays an entry of its own, so that the save, which keeps learned entries alone, keeps
// every learned half-hour and writes none of the parking file's.
TEST_F(ParkData, LearnedHalfHoursBesideAnEqualEntryOutliveSaveAndLoad) {
    struct Case {
        const char *name;
        bool equalLearned; // the equal entry G-EUUA 10,11 "BAW1" is learned, else the parking file's
        const char *callsign, *later;
        std::vector<std::string> entries; // after each load: "learned" or "parking", and the half-hours
    };
    const Case cases[] = {
        {"parking file's, overlapping", false, "BAW1", "11,12", {"parking 10,11", "learned 11,12"}},
        {"parking file's, other callsign", false, "BAW2", "11,12", {"parking 10,11", "learned 11,12"}},
        {"parking file's, disjoint", false, "BAW1", "12,13", {"parking 10,11", "learned 12,13"}},
        {"learned, overlapping", true, "BAW1", "11,12", {"learned 10,11,12"}},
        {"learned, other callsign", true, "BAW2", "11,12", {"learned 10,11,12"}},
        {"learned, disjoint", true, "BAW1", "12,13", {"learned 10,11", "learned 12,13"}},
    };
    const std::string equal = R"(<opt reg="G-EUUA" airl="BAW" type="A320" day="3" hh="10,11" cs="BAW1"/>)";
    // Gives each entry of the stand as its origin and half-hours, for example "learned 11,12", the
    // form in which the table states them.
    const auto loadedEntries = [] {
        std::vector<std::string> entries;
        for (const StandOption &o : stands.at(0).options)
            entries.push_back(fmt::format("{} {}", o.learned ? "learned" : "parking", gf_bitset2hours(o.halfHours)));
        return entries;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetState();
        std::vector<ParkingOpt> parkingOpts;
        if (!c.equalLearned) parkingOpts.push_back({"G-EUUA", "BAW", "A320", "BAW1", 3, "10,11"});
        writeParking({gate("1", 0, 20, parkingOpts)});
        writeLearned(learnedPath(), {{"airport_name", "Field"}},
                     fmt::format(R"(<parkpos id="1">{}<opt reg="G-EUUA" airl="BAW" type="A320" day="3" hh="{}"
                                     cs="{}"/></parkpos>)",
                                 c.equalLearned ? equal : "", c.later, c.callsign));
        ASSERT_EQ(load(), "");
        EXPECT_EQ(loadedEntries(), c.entries);
        EXPECT_EQ(stands[0].options.front().callsignA, "BAW1");

        gf_countLearnedChange();
        gf_closeApf();
        pugi::xml_document saved;
        ASSERT_TRUE(saved.load_file(learnedPath().c_str()));
        std::vector<std::string> savedEntries, learnedEntries;
        // Reads the half-hours straight from the saved XML rather than through a load, as a load
        // would do its own folding and could hide an entry saved twice.
        for (const pugi::xml_node opt : saved.child("parkpositions").child("parkpos").children("opt"))
            savedEntries.push_back(fmt::format("learned {}", opt.attribute("hh").value()));
        // The expected file is the table's row without the parking file's entries: "parking 10,11"
        // and "learned 11,12" leave just "learned 11,12".
        std::copy_if(c.entries.begin(), c.entries.end(), std::back_inserter(learnedEntries),
                     [](const std::string &e) { return e.starts_with("learned"); });
        EXPECT_EQ(savedEntries, learnedEntries) << "learned entries alone, with every half-hour of them";

        // Loading once more must give the same list: the save and load together neither fold nor
        // multiply anything further.
        ASSERT_EQ(load(), "");
        EXPECT_EQ(loadedEntries(), c.entries);
        gf_closeApf();
    }
}

// Learned stands the parking file no longer has, and manual stands the load cannot take, are saved back
// as they were read; once their stand is there again their entries are back in it.
TEST_F(ParkData, PassedOverStandsAreKeptUntilTheyComeBack) {
    std::vector<ParkingStand> all;
    std::string learned;
    for (int i = 1; i <= 10; ++i) {
        all.push_back(gate(fmt::format("H{}", i), 100.0 * i, 20));
        // Two entries per stand on different days, so that a stand that comes back must bring
        // both, in their order.
        learned += fmt::format(R"(<parkpos id="H{0}"><opt reg="G-A{0}" airl="XXX" type="Y" day="3" hh="10"/>)"
                               R"(<opt reg="G-B{0}" airl="XXX" type="Y" day="4" hh="11"/></parkpos>)",
                               i);
    }
    std::vector<ParkingStand> renamed;
    for (const ParkingStand &stand : all) {
        renamed.push_back(stand);
        // H1 becomes RH1 and so on, so no learned stand finds its partner in this parking file.
        renamed.back().id = "R" + stand.id;
    }
    const std::vector<ParkingStand> withoutTwo(all.begin(), all.end() - 2);
    // Of these five the first M1 can be taken. The second repeats its id, H1 has the id of a stand
    // in the full parking file, M4 has a radius of zero and M5 lies at latitude and longitude
    // zero.
    const std::string manual = R"(<parkpos id="M1" manual="true" latitude="51.1" longitude="-0.5" radius="20">)"
                               R"(<opt reg="G-M1" airl="XXX" type="Y" day="1" hh="1"/></parkpos>)"
                               R"(<parkpos id="M1" manual="true" latitude="51.2" longitude="-0.5" radius="20">)"
                               R"(<opt reg="G-M2" airl="XXX" type="Y" day="1" hh="2"/></parkpos>)"
                               R"(<parkpos id="H1" manual="true" latitude="51.3" longitude="-0.5" radius="20">)"
                               R"(<opt reg="G-M3" airl="XXX" type="Y" day="1" hh="3"/></parkpos>)"
                               R"(<parkpos id="M4" manual="true" latitude="51.4" longitude="-0.5" radius="0">)"
                               R"(<opt reg="G-M4" airl="XXX" type="Y" day="1" hh="4"/></parkpos>)"
                               R"(<parkpos id="M5" manual="true" latitude="0" longitude="0" radius="20">)"
                               R"(<opt reg="G-M5" airl="XXX" type="Y" day="1" hh="5"/></parkpos>)";
    struct Case {
        const char *what;
        // A reference to one of the vectors above, which outlive the table.
        const std::vector<ParkingStand> &changed;
        std::size_t standsThen;
    };
    // The renamed parking file frees the id of the manual stand H1.
    const Case cases[] = {{"two stands lost", withoutTwo, 9}, {"every stand renamed", renamed, 12}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetState();
        writeLearned(learnedPath(), {{"airport_name", "Field"}}, learned + manual);
        writeParking(c.changed);
        ASSERT_EQ(load(), "");
        EXPECT_EQ(stands.size(), c.standsThen) << "the parking file's stands and the one manual stand taken";
        gf_countLearnedChange();
        gf_closeApf();
        const std::string saved = readFileText(learnedPath());
        // G-A9 and G-B10 belong to stands that are gone in both cases. The manual entries were
        // refused, apart from G-M3, which the renamed file lets in; either way they must be in the
        // saved file.
        for (const char *registration : {"G-A9", "G-B10", "G-M2", "G-M3", "G-M4", "G-M5"})
            EXPECT_NE(saved.find(fmt::format("reg=\"{}\"", registration)), std::string::npos) << registration;
        EXPECT_FALSE(fs::exists(learnedStockFolder / "EGXX0.xml")) << "read whole: nothing to copy";

        // A visit with the stands as they were: the entries are in them again, and saved with them.
        resetState();
        writeParking(all);
        ASSERT_EQ(load(), "");
        gf_countLearnedChange();
        gf_closeApf();
        resetState();
        ASSERT_EQ(load(), "");
        // The ten stands of the full parking file and M1. The manual H1 is passed over again, as
        // its id is taken once more.
        ASSERT_EQ(stands.size(), 11u);
        for (int i = 1; i <= 10; ++i) {
            const Stand &stand = stands[static_cast<std::size_t>(i - 1)];
            ASSERT_EQ(stand.options.size(), 2u) << stand.parkposId;
            EXPECT_EQ(stand.options[0].registration, fmt::format("G-A{}", i));
            EXPECT_EQ(stand.options[1].registration, fmt::format("G-B{}", i));
        }
        const std::string again = readFileText(learnedPath());
        for (const char *registration : {"G-M1", "G-M2", "G-M3", "G-M4", "G-M5"})
            EXPECT_EQ(countOf(again, fmt::format("reg=\"{}\"", registration)), 1u) << registration;
    }
}

// A learned file whose status cannot be read is one that cannot be read: parking goes on, the file is left
// as it is and the learning goes beside it.
TEST_F(ParkData, LearnedFileThatIsALinkLoopLeavesParkingOn) {
    writeParking({gate("1", 0, 20)});
    // The link names itself, in its own folder, so following it can never reach a file and even
    // asking for its status fails.
    fs::create_symlink("EGXX.xml", learnedPath());
    ASSERT_EQ(load(), "");
    EXPECT_TRUE(staticParkingActive);
    EXPECT_EQ(stands.size(), 1u);
    EXPECT_TRUE(logged("airports/learned/stock/EGXX.xml found, but could not be loaded"));
    learnEntry(stands[0], "G-NEW", {3, 26});
    gf_closeApf();
    // The link still points to itself, so the save neither replaced nor removed it.
    EXPECT_EQ(fs::read_symlink(learnedPath()), "EGXX.xml");
    EXPECT_NE(readFileText(learnedStockFolder / "EGXX.new.xml").find("G-NEW"), std::string::npos);
}

// Learned stands are checked as the parking file's are; a refused radius change leaves the stand its own
// radius and its new entries.
TEST_F(ParkData, LearnedValuesOutOfRangeAreSkipped) {
    constexpr const char *manualAt = R"(manual="true" latitude="51.1" longitude="-0.5")";
    struct Case {
        const char *name;
        std::string parkpositions;
        std::string logLine;
        std::size_t standCount;
    };
    const Case cases[] = {
        {"manual, radius beyond any stand", fmt::format(R"(<parkpos id="M" {} radius="2e11"/>)", manualAt),
         "===> stand M in airports/learned/stock/EGXX.xml skipped: radius \"2e11\" is not valid", 1},
        {"manual, radius written as 0.0", fmt::format(R"(<parkpos id="M" {} radius="0.04"/>)", manualAt),
         "===> stand M in airports/learned/stock/EGXX.xml skipped: radius \"0.04\" is not valid", 1},
        {"manual, heading of two turns", fmt::format(R"(<parkpos id="M" {} radius="20" heading="720"/>)", manualAt),
         "===> stand M in airports/learned/stock/EGXX.xml skipped: heading \"720\" is not valid", 1},
        {"manual, latitude no number", R"(<parkpos id="M" manual="true" latitude="nan" longitude="-0.5" radius="20"/>)",
         "===> stand M in airports/learned/stock/EGXX.xml skipped: latitude \"nan\" is not valid", 1},
        {"manual, written as the null position",
         R"(<parkpos id="M" manual="true" latitude="-0.0000004" longitude="0.01" radius="20"/>)",
         "===> manually created standid M misses correct attributes in airports/learned/stock/EGXX.xml", 1},
        {"manual, just off the null position",
         R"(<parkpos id="M" manual="true" latitude="-0.0000006" longitude="0.01" radius="20"/>)", "", 2},
        {"change, radius beyond any stand",
         R"(<parkpos id="A" radius_change="true" radius="2e11"><opt reg="G-X" airl="XXX" type="Y" day="1" hh="1"/></parkpos>)",
         "===> radius change of stand A in airports/learned/stock/EGXX.xml skipped: radius \"2e11\" is not valid", 1},
        {"change without a radius", R"(<parkpos id="A" radius_change="true"/>)",
         "===> radius change of stand A in airports/learned/stock/EGXX.xml skipped: radius \"\" is not valid", 1},
        {"change without id after a manual stand without id",
         fmt::format(R"(<parkpos {} radius="20"/><parkpos radius_change="true"/>)", manualAt),
         "===> radius change of stand  in airports/learned/stock/EGXX.xml skipped: radius \"\" is not valid", 2},
    };
    writeParking({gate("A", 0, 20)});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetState();
        writeLearned(learnedPath(), {{"airport_name", "Field"}}, c.parkpositions);
        const std::size_t logBefore = logFileText().size();
        ASSERT_EQ(load(), "");
        const std::string lines = logFileText().substr(logBefore);
        // An empty line in the table means that this case must log no refusal at all.
        if (c.logLine.empty()) {
            EXPECT_EQ(lines.find("===> "), std::string::npos) << lines;
        } else {
            // The line end is part of the search, so nothing may follow the quoted value.
            EXPECT_NE(lines.find(c.logLine + "\r\n"), std::string::npos) << lines;
        }
        ASSERT_EQ(stands.size(), c.standCount);
        // Holds for the manual stands too, as those that are taken here are written with a radius
        // of 20 as well.
        for (const Stand &stand : stands)
            EXPECT_NEAR(stand.radius, 20 * metre, 1e-12) << stand.parkposId;
        // With the flag off, a later save does not write the refused radius back as a change.
        EXPECT_FALSE(stands[0].radiusChange);
    }
    // The refused change still brought its entry.
    EXPECT_TRUE(logged("===> radius change of stand A in"));
}

// Load with the learned file, change, close, load again: the same stands with the same values and
// entries, for merged and for handmade data.
TEST_F(ParkData, LearnedFileRoundTrip) {
    // The values sit where rounding carries them to the end of their range: latitude 89.9999996
    // becomes 90.000000 at six decimals, longitude -179.9999996 becomes -180.000000. What a save
    // writes must still be accepted by the next load. The last stand has no id.
    const std::string stands1 = R"(
        <parkpos id="A" radius_change="true" radius="0.07"><opt reg="G-X" airl="XXX" type="Y" day="1" hh="1"/></parkpos>
        <parkpos id="B" cargo_change="true" cargo="true"/>
        <parkpos id="M1" manual="true" latitude="-0.0000006" longitude="0.01" radius="0.05" heading="359.96"/>
        <parkpos id="M2" manual="true" latitude="89.9999996" longitude="-179.9999996" radius="1852" heading="-360">
          <opt reg="G-Y" airl="XXX" type="Y" day="7" hh="47" soft="true" cs="AB1:CD2"/>
        </parkpos>
        <parkpos manual="true" latitude="51.1" longitude="-0.5" radius="20"/>)";
    const std::string handmade = R"(
        <parkpos id="H1" latitude="-0.0000004" longitude="0" radius="0.1" heading="0"/>
        <parkpos id="H2" latitude="51.2" longitude="-0.5" radius="1852" heading="359.99">
          <opt reg="G-Y" airl="XXX" type="Y" day="7" hh="0,47" cs="AB1"/>
        </parkpos>)";
    struct Case {
        const char *name;
        ParkingParameters parameters;
        std::string parkpositions;
        std::size_t standCount;
    };
    const Case cases[] = {
        {"merged", {{"airport_name", "Field"}}, stands1, 5},
        {"handmade", {{"airport_name", "Field"}, {"handmade", "true"}}, handmade, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetState();
        writeParking({gate("A", 0, 20), gate("B", 100, 20)});
        writeLearned(learnedPath(), c.parameters, c.parkpositions);
        ASSERT_EQ(load(), "");
        ASSERT_EQ(stands.size(), c.standCount);
        // A copy, because the second load fills the same global list again.
        const std::vector<Stand> first = stands;
        gf_countLearnedChange();
        gf_closeApf();
        // Taken after the close, so the check for refusals covers the second load alone.
        const std::size_t logBefore = logFileText().size();
        ASSERT_EQ(load(), "");
        const std::string lines = logFileText().substr(logBefore);
        EXPECT_EQ(lines.find("===> "), std::string::npos) << lines;
        ASSERT_EQ(stands.size(), first.size());
        for (std::size_t i = 0; i < first.size(); ++i) {
            SCOPED_TRACE(first[i].parkposId);
            const Stand &was = first[i], &is = stands[i];
            EXPECT_EQ(is.parkposId, was.parkposId);
            // Compared in metres: a radius written with one decimal can be off by at most 0.05, as
            // when 0.07 is written as 0.1.
            EXPECT_NEAR(is.radius / metre, was.radius / metre, 0.05);
            EXPECT_NEAR(is.lat, was.lat, 1e-6);
            EXPECT_NEAR(is.lon, was.lon, 1e-6);
            EXPECT_EQ(is.manual, was.manual);
            EXPECT_EQ(is.radiusChange, was.radiusChange);
            EXPECT_EQ(is.cargo, was.cargo);
            ASSERT_EQ(is.options.size(), was.options.size());
            for (std::size_t k = 0; k < was.options.size(); ++k) {
                EXPECT_EQ(is.options[k].registration, was.options[k].registration);
                EXPECT_EQ(is.options[k].halfHours, was.options[k].halfHours);
                EXPECT_EQ(is.options[k].callsignA, was.options[k].callsignA);
                EXPECT_EQ(is.options[k].callsignB, was.options[k].callsignB);
                EXPECT_EQ(is.options[k].soft, was.options[k].soft);
            }
        }
    }
}

TEST_F(ParkData, MergeOfALearnedFile) {
    // Five entries in the half-hours 20 to 24 take the ids 1 to 5 on stand A, so the learned
    // entries have to carry on at 6.
    std::vector<ParkingOpt> five;
    for (int i = 0; i < 5; ++i)
        five.push_back({"G-NOPE" + std::to_string(i), "XXX", "Y", "", 3, std::to_string(20 + i)});
    ParkingStand b = gate("B", 100, 20);
    b.cargo = true;
    writeParking({gate("A", 0, 20, five), b});
    // One learned file with a bit of everything: entries equal, disjoint and soft on A, changes on
    // B, a stand Z that the parking file lacks, and four manual stands of which M1 alone can be
    // taken. The airport name differs on purpose, to bring out the warning.
    writeLearned(learnedPath(), {{"airport_name", "Other"}},
                 R"(<parkpos id="A">
             <opt reg="G-NOPE0" airl="XXX" type="Y" day="3" hh="10,20" cs="OTHER1"/>
             <opt reg="G-NOPE0" airl="XXX" type="Y" day="3" hh="30"/>
             <opt reg="G-NOPE0" airl="XXX" type="Y" day="3" hh="20" soft="true"/>
             <opt reg="G-EUUA" airl="XXX" type="Y" day="4" hh="1" cs="TOW 1:BAW2"/>
           </parkpos>
           <parkpos id="B" radius_change="true" radius="50" cargo_change="false" cargo="false">
             <opt reg="G-X" airl="XXX" type="Y" day="1" hh="1"/>
             <opt reg="G-X" airl="XXX" type="Y" day="1" hh="2"/>
           </parkpos>
           <parkpos id="Z"><opt reg="G-X" day="1" hh="1"/></parkpos>
           <parkpos id="A" manual="true" latitude="51.1" longitude="-0.5" radius="20"/>
           <parkpos id="M0" manual="true" radius="20"/>
           <parkpos id="M2" manual="true" latitude="51.1" longitude="-0.5"/>
           <parkpos id="M1" manual="true" latitude="51.1" longitude="-0.5" radius="25" heading="90" ramp="true">
             <opt reg="G-X" airl="XXX" type="Y" day="1" hh="1"/>
             <opt reg="G-X" airl="XXX" type="Y" day="1" hh="1"/>
           </parkpos>)");
    EXPECT_EQ(load(), "");
    // A and B from the parking file and M1 from the learned file.
    ASSERT_EQ(stands.size(), 3u);

    // A: learned entries get 6, 7, 8, 9; the one equal to the parking file's first entry (a shared
    // half-hour, other callsign) stays its own, the parking file's entry unchanged.
    const Stand &a = stands[0];
    ASSERT_EQ(a.options.size(), 9u);
    EXPECT_EQ(hoursOf(a.options[0]), std::vector<int>{20});
    EXPECT_EQ(hoursOf(a.options[5]), (std::vector<int>{10, 20}));
    EXPECT_EQ(a.options[5].callsignA, "OTHER1");
    EXPECT_EQ(a.options[5].id, 6);
    // Half-hour 30 is in neither earlier entry, so it stays an entry of its own although the
    // aircraft is the same.
    EXPECT_EQ(hoursOf(a.options[6]), std::vector<int>{30});
    EXPECT_EQ(a.options[6].id, 7);
    // It shares half-hour 20 with the learned entry before it but is soft, which is enough to keep
    // the two apart.
    EXPECT_TRUE(a.options[7].soft);
    EXPECT_EQ(a.options[7].id, 8);
    // The colon in "TOW 1:BAW2" divides the text into the two callsigns.
    EXPECT_EQ(a.options[8].callsignA, "TOW 1");
    EXPECT_EQ(a.options[8].callsignB, "BAW2");
    EXPECT_EQ(a.options[8].airline, "BAW"); // the data base's, for a known registration
    EXPECT_EQ(a.options[8].type, "A320");
    EXPECT_EQ(a.options[8].id, 9);
    for (std::size_t k = 5; k < a.options.size(); ++k)
        EXPECT_TRUE(a.options[k].learned);

    // B: the radius change, its cargo flag as the parking file had it, entries from 1.
    const Stand &bs = stands[1];
    EXPECT_NEAR(bs.radius, 50.0 / 1852.0, 1e-12);
    EXPECT_TRUE(bs.radiusChange);
    // The file says cargo="false", but with cargo_change="false" beside it that value is not
    // applied and the parking file's cargo flag stays.
    EXPECT_TRUE(bs.cargo);
    EXPECT_FALSE(bs.cargoChange);
    // The same aircraft at half-hours 1 and 2, which do not overlap, so both entries remain.
    ASSERT_EQ(bs.options.size(), 2u);
    EXPECT_EQ(bs.options[0].id, 1);
    EXPECT_EQ(bs.options[1].id, 2);

    // M1: a new manual stand with every entry.
    const Stand &m = stands[2];
    EXPECT_EQ(m.parkposId, "M1");
    EXPECT_TRUE(m.manual);
    EXPECT_TRUE(m.ramp);
    EXPECT_EQ(m.sid, 3);
    EXPECT_NEAR(m.radius, 25.0 / 1852.0, 1e-12);
    // The file gives 90 degrees, and the stand holds the heading in radians.
    EXPECT_NEAR(m.heading, std::numbers::pi / 2, 1e-12);
    // The two entries are identical in the file, and on a new manual stand both are kept.
    ASSERT_EQ(m.options.size(), 2u);
    EXPECT_EQ(m.options[1].id, 2);
    EXPECT_TRUE(m.options[1].learned);

    EXPECT_TRUE(logged("learned stand Z in airports/learned/stock/EGXX.xml not found?"));
    EXPECT_TRUE(logged("===> manually created standid A already exists in airports/learned/stock/EGXX.xml"));
    EXPECT_TRUE(
        logged("===> manually created standid M0 misses correct attributes in airports/learned/stock/EGXX.xml"));
    EXPECT_TRUE(logged("Warning: learned file airport name: \"Other\" differs from archived file airport name: "
                       "\"Field\""));
    EXPECT_FALSE(apfHandmade);
    // After a merge the rating is the one worked out from the stands now in memory.
    EXPECT_EQ(lastQuality, gf_qualityFactor());
}

// Follows settings from the learned file into the program: numbers are brought into range, missing
// ones take their normal value, and a custom percentage goes before the file's.
TEST_F(ParkData, SettingsOfALearnedFile) {
    struct Case {
        const char *name;
        ParkingParameters parameters;
        int custom;
        int maxLive, percentage, maxFit;
    };
    const Case cases[] = {
        {"none", {}, -1, 300, 30, 47},
        {"over the limits", {{"MAX_LIVE", "500"}, {"parking_percentage", "150"}, {"MAX_FIT", "60"}}, -1, 300, 100, 47},
        {"in range", {{"MAX_LIVE", "100"}, {"parking_percentage", "45"}, {"MAX_FIT", "9"}}, -1, 100, 45, 9},
        {"negative", {{"parking_percentage", "-5"}}, -1, 300, 0, 47},
        {"MAX_FIT_WEEK", {{"MAX_FIT_WEEK", "12"}}, -1, 300, 30, 12},
        {"MAX_FIT first", {{"MAX_FIT", "7"}, {"MAX_FIT_WEEK", "12"}}, -1, 300, 30, 7},
        {"custom percentage", {{"parking_percentage", "45"}}, 12, 300, 12, 47},
    };
    writeParking({gate("1", 0, 20)});
    for (const Case &c : cases) {
        resetState();
        // 77 must not survive the load: without a MAX_LIVE in the file the result is 300, not what
        // was set before.
        MAX_LIVE.set(77);
        CUSTOM_PARKING_PERCENTAGE.set(c.custom);
        ParkingParameters parameters = c.parameters;
        parameters.push_back({"airport_name", "Field"});
        writeLearned(learnedPath(), parameters, "");
        ASSERT_EQ(load(), "") << c.name;
        EXPECT_EQ(MAX_LIVE.get(), c.maxLive) << c.name;
        EXPECT_EQ(parking_percentage.get(), c.percentage) << c.name;
        EXPECT_EQ(MAX_FIT.get(), c.maxFit) << c.name;
    }
    // The log shows the number as it stands in the file, before it is held to 300.
    EXPECT_TRUE(logged("          MAX_LIVE                : 500"));

    // Check boxes and the lateral range.
    resetState();
    // With AUTO_RANGE off, this saved range of 25 is put in force and the 60 in the file is not.
    savedLateralRange = 25;
    writeLearned(learnedPath(),
                 {{"LEARN_SOFT", "false"},
                  {"LATERAL_RANGE", "60"},
                  {"AUTO_RANGE", "false"},
                  {"PARK_FAKE", "false"},
                  {"WEEK", "true"},
                  {"PARK_SOFT", "false"},
                  {"INITIAL_LOAD_ONLY", "true"},
                  {"RT_PARKTRAFFIC_ONLY", "true"}},
                 "");
    ASSERT_EQ(load(), "");
    EXPECT_FALSE(LEARN_SOFT.get());
    EXPECT_FALSE(AUTO_RANGE.get());
    EXPECT_EQ(LATERAL_RANGE.get(), 25);
    // The range is held in two places, the setting and the number used in calculations, and both
    // must have moved.
    EXPECT_EQ(lateralRangeNm.load(), 25.0);
    EXPECT_TRUE(WEEK.get());
    EXPECT_FALSE(PARK_SOFT.get());
    EXPECT_TRUE(INITIAL_LOAD_ONLY.get());
    EXPECT_TRUE(RT_PARKTRAFFIC_ONLY.get());
    EXPECT_TRUE(logged("          LEARN_SOFT              : false"));

    EXPECT_FALSE(apfAutoRange);

    // AUTO_RANGE on: the file's range is kept as the user's, and the load's caller is to follow the user's
    // situation (the engine's park airport load does).
    resetState();
    writeLearned(learnedPath(), {{"LATERAL_RANGE", "60"}, {"AUTO_RANGE", "true"}}, "");
    ASSERT_EQ(load(), "");
    EXPECT_EQ(savedLateralRange.load(), 60);
    EXPECT_TRUE(apfAutoRange);
    // The next load forgets it.
    writeLearned(learnedPath(), {{"LATERAL_RANGE", "60"}}, "");
    // There is no resetState before this load, so it must be the load that clears the flag left by
    // the previous one.
    ASSERT_EQ(load(), "");
    EXPECT_FALSE(apfAutoRange);
    // The range is program-wide and was moved by this test, so it is put back to its default.
    gf_setLateralRange(LATERAL_RANGE.defaultValue);
}

TEST_F(ParkData, HandmadeLearnedFile) {
    writeParking({gate("1", 0, 20), gate("2", 100, 20)});
    // The value is "false", yet the file is treated as handmade below: the presence of the
    // parameter decides, not what it says.
    writeLearned(learnedPath(), {{"airport_name", "Field"}, {"handmade", "false"}},
                 R"(<parkpos id="H1" latitude="51.2" longitude="-0.5" radius="20" heading="0">
                      <opt reg="G-X" airl="XXX" type="Y" day="3" hh="1"/>
                    </parkpos>
                    <parkpos id="H2" latitude="51.3" longitude="-0.5" radius="20" heading="0"/>)");
    PARK_FAKE.set(true);
    EXPECT_EQ(load(), "");
    EXPECT_TRUE(apfHandmade);
    EXPECT_TRUE(gui.parkHandmade);
    // H1 and H2 replace the parking file's stands 1 and 2 instead of being added to them, which
    // would give four.
    ASSERT_EQ(stands.size(), 2u);
    EXPECT_EQ(stands[0].parkposId, "H1");
    // In a handmade file the entries are the airport's own data, so they do not carry the learned
    // mark.
    EXPECT_FALSE(stands[0].options[0].learned);
    EXPECT_TRUE(logged("A handmade airport file overruled the archived file!"));
    EXPECT_TRUE(logged("Airport file read from \"airports/learned/stock/EGXX.xml\" for Field"));
    EXPECT_TRUE(logged("          handmade                : false"));
    // Every stand got its fake entry in memory.
    EXPECT_EQ(stands[0].options.size(), 2u);
    EXPECT_EQ(stands[1].options.size(), 1u);

    // The handmade save keeps every stand and entry, but never an invented one.
    parkingParamsChanged = true;
    gf_closeApf();
    EXPECT_TRUE(logged("13:10:00 handmade \"airports/learned/stock/EGXX.xml\" saved with 0 updates and one or more "
                       "parameter changes"));
    const std::string saved = readFileText(learnedPath());
    // The file is written back with "true", whatever the value was when it was read.
    EXPECT_NE(saved.find("name=\"handmade\" value=\"true\""), std::string::npos);
    // Rated without the invented entries: H1's one real entry over two stands, and no soft one.
    EXPECT_NE(saved.find("name=\"Qf_real\" value=\"32\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("name=\"Qf_soft\" value=\"0\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("id=\"H2\""), std::string::npos);
    EXPECT_NE(saved.find("reg=\"G-X\""), std::string::npos);
    EXPECT_EQ(saved.find("REGFAKE"), std::string::npos);
    // It reads back as the same handmade data (the saved PARK_FAKE invents new entries again).
    EXPECT_EQ(load(), "");
    ASSERT_EQ(stands.size(), 2u);
    // Counts the entries that were not invented, as the fake ones are made anew by each load with
    // PARK_FAKE on.
    const auto kept = [](const Stand &s) {
        return std::count_if(s.options.begin(), s.options.end(), [](const StandOption &o) { return !o.fake; });
    };
    EXPECT_EQ(kept(stands[0]), 1);
    EXPECT_EQ(kept(stands[1]), 0);
    EXPECT_EQ(stands[1].options.size(), 1u);
}

// Sets up stands, publisher and counters by hand instead of loading, so that the choice of folder
// and the contents of the save can be seen on their own.
TEST_F(ParkData, LearnedSaveByPublisherAndWhatItKeeps) {
    struct Case {
        std::string publisher;
        fs::path file;
    };
    const Case cases[] = {
        {"stock", learnedStockFolder / "EGXX.xml"},
        {"ORBX", learnedOrbxFolder / "EGXX.xml"},
        {"Acme", learnedThirdpartyFolder / "Acme" / "EGXX.xml"},
        {"", learnedThirdpartyFolder / "unknown" / "EGXX.xml"},
        {"../../../escape", learnedThirdpartyFolder / "unknown" / "EGXX.xml"},
    };
    for (const Case &c : cases) {
        stands.clear();
        // Three stands: one with nothing but a parking file entry, which must not be saved; one
        // with a changed radius and no entries; and one with a learned entry next to a fake one,
        // of which the learned one alone is saved.
        stands.emplace_back("file-only", std::vector<StandOption>{{"BAW", "A320", "G-A", "", "", 1, 1, 1}},
                            StandPosition{51, 0, 0}, 20, false, false, false);
        stands.emplace_back("radius", std::vector<StandOption>{}, StandPosition{51.1, 0, 0}, 20, false, false, false);
        stands.back().radiusChange = true;
        StandOption learned{"BAW", "A320", "G-EUUA", "BAW1", "", 2, 1, 3, true, false, false};
        StandOption fake{"ZZZ", "B738", "REGFAKE1", "FAKE1", "", 2, 2, 3, false, true, true};
        stands.emplace_back("learned", std::vector<StandOption>{learned, fake}, StandPosition{51.2, 0, 0}, 20, false,
                            false, false);
        apfPublisher = c.publisher;
        // The close resets both, so they are set again for each publisher.
        staticParkingActive = true;
        learnedChangeCount = 1;
        gf_closeApf();
        ASSERT_TRUE(fs::exists(c.file)) << c.publisher;
        const std::string saved = readFileText(c.file);
        EXPECT_EQ(saved.find("file-only"), std::string::npos);
        // The constructor takes the radius in metres, and the save writes it in metres with one
        // decimal.
        EXPECT_NE(saved.find("<parkpos id=\"radius\" radius_change=\"true\" radius=\"20.0\" />"), std::string::npos)
            << saved;
        EXPECT_NE(saved.find("reg=\"G-EUUA\""), std::string::npos);
        EXPECT_EQ(saved.find("REGFAKE"), std::string::npos);
        EXPECT_TRUE(logged(fmt::format("13:10:00 \"{}\" saved with 1 update \r\n", c.file.string())));
        fs::remove(c.file);
    }
    EXPECT_FALSE(fs::exists("escape"));
    EXPECT_FALSE(fs::exists(airportsFolder / "escape"));

    // A write that fails is reported, and its changes are not saved again.
    fs::remove_all(learnedStockFolder);
    apfPublisher = "stock";
    staticParkingActive = true;
    learnedChangeCount = 3;
    parkingParamsChanged = true;
    gf_closeApf();
    EXPECT_TRUE(logged("13:10:00 saving \"airports/learned/stock/EGXX.xml\" did not succeed"));
    // The count and the flag are cleared although nothing was saved, so another close does not try
    // the same changes again.
    EXPECT_EQ(learnedChangeCount, 0);
    EXPECT_FALSE(parkingParamsChanged);
}

TEST_F(ParkData, OverlapLists) {
    struct Case {
        double apartNm;
        bool overlap;
    };
    for (const Case &c : {Case{0.02, false}, Case{0.015, true}, Case{0.0, true}}) {
        std::vector<Stand> field;
        field.emplace_back("P", std::vector<StandOption>{}, StandPosition{51, 0, 0}, 0.01 * 1852, false, false, false);
        // One minute of latitude is taken as one nautical mile, hence the division by 60.
        field.emplace_back("Q", std::vector<StandOption>{}, StandPosition{51 + c.apartNm / 60.0, 0, 0}, 0.01 * 1852,
                           false, false, false);
        // The lists hold stand numbers, which the constructor leaves to the caller, so they are
        // set before the search.
        field[0].sid = 1;
        field[1].sid = 2;
        lf_findOverlaps(field);
        EXPECT_EQ(field[0].adjacent, c.overlap ? std::vector<std::int32_t>{2} : std::vector<std::int32_t>{});
        EXPECT_EQ(field[1].adjacent, c.overlap ? std::vector<std::int32_t>{1} : std::vector<std::int32_t>{});
    }

    // A crowded field, with a stand of no position among them, gives what every pair tested would.
    std::mt19937 draw(5);
    std::uniform_real_distribution<double> offset(0, 0.004);
    std::uniform_real_distribution<double> radius(5, 45);
    std::vector<Stand> field;
    for (int i = 0; i < 600; ++i)
        field.emplace_back(std::to_string(i), std::vector<StandOption>{},
                           StandPosition{51 + offset(draw), -0.5 + offset(draw) * 1.6, 0}, radius(draw), false, false,
                           false);
    // Comparisons with a NaN are false, so by the rule these two stands overlap nobody and appear
    // in no other list. The search must come to the same result and must not stumble over them.
    field[17].lat = std::nan("");
    field[18].radius = std::nan("");
    for (std::size_t i = 0; i < field.size(); ++i)
        field[i].sid = static_cast<std::int32_t>(i + 1);
    lf_findOverlaps(field);
    std::size_t pairs = 0;
    // Tests each pair the slow way, in ascending stand number. The lists are compared as they are,
    // so lf_findOverlaps has to deliver the same order.
    for (const Stand &p : field) {
        std::vector<std::int32_t> expected;
        for (const Stand &q : field)
            if (q.sid != p.sid && p.radius + q.radius > 1.1 * gf_distanceNm({p.lat, p.lon}, {q.lat, q.lon}))
                expected.push_back(q.sid);
        EXPECT_EQ(p.adjacent, expected) << p.parkposId;
        pairs += expected.size();
    }
    // Makes sure the field is crowded enough for the comparison to mean something; lists that were
    // all empty would match as well. A pair counts twice, once from either side.
    EXPECT_GT(pairs, 600u);
    EXPECT_TRUE(field[17].adjacent.empty());
}

// One thread asks for stand names while this one clears and reloads the list, so a lookup may find
// the list empty but must not disturb or be disturbed by the load.
TEST_F(ParkData, NearestStandNameWhileTheStandsAreLoaded) {
    std::vector<ParkingStand> rows;
    // The stands are 60 m apart in a row, and the lookups below alternate between the positions of
    // S0 and S1: 60 / 111132.95 degrees is 60 m of latitude.
    for (int i = 0; i < 200; ++i)
        rows.push_back(gate("S" + std::to_string(i), i * 60.0, 20));
    writeParking(rows);
    userOnGround = true;
    std::atomic<bool> stop{false};
    std::atomic<int> named{0};
    std::thread link([&] {
        for (int i = 0; !stop; ++i)
            if (!gf_nearestStandName({51.0 + (i % 2) * 60.0 / 111132.95, -0.5}).empty()) ++named;
    });
    // Runs at least 20 rounds and goes on until 5 lookups have found a name, as the other thread
    // may start late. The limit of 20000 ends the loop if none ever does.
    for (int round = 0; round < 20 || (named.load() < 5 && round < 20000); ++round) {
        gf_clearStands();
        ASSERT_EQ(gf_readApf(parkingPath(), apfAirportName, lastQuality, stands), "");
    }
    // Has to be set before the join, since the thread's loop ends on nothing else.
    stop = true;
    link.join();
    userOnGround = false;
    // At least one lookup must have found a name, otherwise the two threads never worked on a
    // filled list together.
    EXPECT_GT(named.load(), 0);
}

} // namespace
