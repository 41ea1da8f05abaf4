// The live and parked decoders: every filter and rule on one entry at a time.
#include "tests/traffic_service/rt_fixture.h"

#include "liveries/dbase.h"
#include "run_state/engine_events.h"
#include "run_state/gui_state.h"
#include "run_state/status_line.h"
#include "run_state/traffic_handover.h"
#include "run_state/user_stand.h"
#include "traffic_service/traffic_reader.h"

#include <cmath>
#include <functional>
#include <numbers>

namespace rt_test {
namespace {

using ozk::Json;

// An airliner at 12000 ft 3 nm north-east of the park airport.
Json lf_liveEntry() {
    // The cases below change fields by index, so the order here matters: 0 is the hex id, 1 and 2
    // the position, 3 the track, 4 and 18 the two altitudes, 5 the ground speed, 8 the type, 9 the
    // registration, 13 the callsign, 17 the source, 20 the true airspeed, 23 the bank, 25 the true
    // heading and 28 the emitter. Unchanged, the entry passes all filters, so a case that is
    // dropped owes that to its own change.
    return Json::parse(R"(["4840d6", 52.35, 4.80, 90.0, 12000, 280.0, "1000", "", "B738", "PH-BXA", 1700000000.5,
        "AMS", "LHR", "KLM123", 0, 1500.0, "", "X_adsb_icao", 12100, 250.0, 300.0, 0, 0, 5.0, 0, 95.0, 0, 0, "A3"])");
}

// Sets a field elevation of -11 ft before each test, under the mutex that guards it. Tests that
// need another elevation, or none, set it themselves.
class DecoderTest : public RtTest {
protected:
    void SetUp() override {
        RtTest::SetUp();
        std::lock_guard lock(parkAirportMutex);
        parkAirportAltitude = -11;
    }
    // Decodes the entry; the record when it was kept.
    static std::optional<ozk::TrafficRecord> decode(const Json &entry) {
        // Clearing first means that a record found afterwards comes from this entry. The rest of
        // the reader's state, such as the QNH, the block notices and the seen sets, carries over
        // from one call to the next, and some tests below depend on that.
        trafficReader.liveRecords.clear();
        trafficReader.json = entry;
        // The reader takes its input from its json member and appends to liveRecords, so the entry
        // has to be stored before this call.
        trafficReader.processLine();
        if (trafficReader.liveRecords.empty()) return std::nullopt;
        return trafficReader.liveRecords.back();
    }
};

// One row of the live table: a change to the good entry, whether the decoder keeps the result, and
// what the record and the log must then show.
struct LiveCase {
    const char *name;
    // Takes the entry by reference, so a case can replace the whole value, as the object and short
    // array cases do, and not just one field.
    std::function<void(Json &)> change;
    bool kept;
    // Left empty when being kept or dropped is all that counts; the loop tests for that, as
    // calling an empty std::function throws.
    std::function<void(const ozk::TrafficRecord &)> check = {};
    const char *logged = ""; // a log line the entry gives; empty: none
};

TEST_F(DecoderTest, LiveEntryFilters) {
    using R = const ozk::TrafficRecord &;
    // Returns a change that puts the entry on the ground at the given position: altitude 0 at 12
    // kt. The inner lambda copies lat and lon, because it runs long after this call has returned.
    const auto onGroundAt = [](double lat, double lon) {
        return [=](Json &e) {
            e[1] = lat;
            e[2] = lon;
            e[4] = 0;
            e[5] = 12.0;
        };
    };
    // Limits are tested from both sides where that matters: hex id 2710 is 10000 and is dropped,
    // 2711 is 10001 and is kept.
    const std::vector<LiveCase> cases{
        {"an airliner in the air", [](Json &) {}, true,
         [](R r) {
             EXPECT_EQ(r.key, 0x4840d6);
             EXPECT_EQ(r.timestamp, 1700000000.5);
             EXPECT_EQ(r.identity.type, "B738");
             EXPECT_EQ(r.identity.registration, "PH-BXA");
             EXPECT_EQ(r.identity.callsign, "KLM123");
             EXPECT_EQ(r.identity.departure, "AMS");
             EXPECT_EQ(r.identity.destination, "LHR");
             EXPECT_TRUE(r.point.airborne);
             EXPECT_EQ(r.point.altitudeFt, 12000);
             EXPECT_EQ(r.point.groundSpeedKt, 280);
             EXPECT_EQ(r.point.trackDeg, 90);
             EXPECT_EQ(r.point.verticalSpeedFpm, 1500);
             EXPECT_EQ(r.point.trueAirspeedKt, 300);
             ASSERT_TRUE(r.point.bank);
             // The sign is turned and degrees become radians: 5.0 in the entry gives about -0.087.
             // A field of exactly -1 gives no bank at all, as a later case shows.
             EXPECT_DOUBLE_EQ(*r.point.bank, -5 * std::numbers::pi / 180);
             ASSERT_TRUE(r.point.headingUsable);
             // The heading is in radians, about 1.658 for 95 degrees, while the track above stays
             // in degrees.
             EXPECT_DOUBLE_EQ(*r.point.heading, 95 * std::numbers::pi / 180);
             EXPECT_FALSE(r.point.stationary);
         }},
        // Data sources
        {"the plain source name", [](Json &e) { e[17] = "adsb_icao"; }, true,
         [](R r) { EXPECT_TRUE(r.point.headingUsable); }},
        {"another source", [](Json &e) { e[17] = "X_mlat"; }, true,
         [](R r) {
             // The entry still carries a heading of 95 here; the source name alone makes the
             // decoder leave it out.
             EXPECT_FALSE(r.point.headingUsable);
             EXPECT_FALSE(r.point.heading);
         }},
        {"true heading 0",
         [](Json &e) {
             // North given as 0 is stored as a full turn, 2 pi for the heading and 360 for the
             // track. Zero is thus a valid heading, whereas -4 leaves the heading empty and 361
             // drops the whole entry.
             e[25] = 0;
             e[3] = 0;
         },
         true,
         [](R r) {
             EXPECT_DOUBLE_EQ(*r.point.heading, 2 * std::numbers::pi);
             EXPECT_DOUBLE_EQ(r.point.trackDeg, 360);
         }},
        {"a negative true heading", [](Json &e) { e[25] = -4; }, true, [](R r) { EXPECT_FALSE(r.point.heading); }},
        {"true heading 361", [](Json &e) { e[25] = 361; }, false},
        // Time stamps and positions
        {"an integer time stamp", [](Json &e) { e[10] = 1700000000; }, true, [](R r) { EXPECT_EQ(r.timestamp, 0); }},
        {"a time stamp beyond any report",
         [](Json &e) { e[10] = 1e12; },
         false,
         {},
         "exception in processLine: time stamp out of range: 1000000000000"},
        {"integer latitude and longitude",
         [](Json &e) {
             // Assigning an int makes a JSON integer, while the parsed entry holds floating-point
             // numbers.
             e[1] = 52;
             e[2] = 4;
         },
         false},
        {"latitude 91", [](Json &e) { e[1] = 91.0; }, false},
        {"longitude -180.5", [](Json &e) { e[2] = -180.5; }, false},
        {"beyond the lateral range", [](Json &e) { e[1] = 53.2; }, false},
        // Kinds of objects
        {"emitter C1", [](Json &e) { e[28] = "C1"; }, false},
        {"emitter B2", [](Json &e) { e[28] = "B2"; }, false},
        {"a glider type without emitter",
         [](Json &e) {
             // Both fields change together because the emitter decides: GLID with an empty emitter
             // is kept, GLID with the A3 of the good entry is dropped.
             e[8] = "GLID";
             e[28] = "";
         },
         true},
        {"a glider type with emitter", [](Json &e) { e[8] = "GLID"; }, false},
        {"a type of five letters", [](Json &e) { e[8] = "B7378"; }, false},
        {"type ZZZZ", [](Json &e) { e[8] = "ZZZZ"; }, true, [](R r) { EXPECT_EQ(r.identity.type, ""); }},
        // Registrations and callsigns
        {"no registration and F",
         [](Json &e) {
             // Field 7 matters once the registration is gone: F drops the entry, the X of the next
             // case keeps it.
             e[9] = "";
             e[7] = "F";
         },
         false},
        {"no registration and another letter",
         [](Json &e) {
             e[9] = "";
             e[7] = "X";
         },
         true},
        {"a registration of 13 characters", [](Json &e) { e[9] = "ABCDEFGHIJKLM"; }, true,
         [](R r) { EXPECT_EQ(r.identity.registration, ""); }},
        {"no registration, callsign null",
         [](Json &e) {
             // The text "null" counts as missing. Without a registration the callsign could still
             // identify the aircraft, as in the X case above, so both have to go for this drop.
             e[9] = "null";
             e[13] = "null";
         },
         false},
        {"a tow", [](Json &e) { e[13] = "TOW 12"; }, false},
        {"the callsign ERARMTR0", [](Json &e) { e[13] = "ERARMTR0"; }, false},
        {"a callsign with @", [](Json &e) { e[13] = "KL@123"; }, true, [](R r) { EXPECT_EQ(r.identity.callsign, ""); }},
        {"a callsign that is a number", [](Json &e) { e[13] = 1234; }, true,
         [](R r) { EXPECT_EQ(r.identity.callsign, ""); }},
        {"route codes null",
         [](Json &e) {
             e[11] = "null";
             e[12] = "null";
         },
         true,
         [](R r) {
             EXPECT_EQ(r.identity.departure, "");
             EXPECT_EQ(r.identity.destination, "");
         }},
        // Hex ids
        {"hex id 10000", [](Json &e) { e[0] = "2710"; }, false},
        {"hex id 10001", [](Json &e) { e[0] = "2711"; }, true},
        {"a hex id without digits", [](Json &e) { e[0] = "xyz"; }, false},
        {"hex digits up to the first other character", [](Json &e) { e[0] = "4840d6~tis"; }, true,
         [](R r) { EXPECT_EQ(r.key, 0x4840d6); }},
        {"a hex id beyond a key",
         [](Json &e) { e[0] = "123456789abc"; },
         false,
         {},
         "exception in processLine: hex id out of range: 123456789abc"},
        // Altitudes, ground or air
        {"the second altitude", [](Json &e) { e[4] = "?"; }, true, [](R r) { EXPECT_EQ(r.point.altitudeFt, 12100); }},
        {"on the ground at the park airport", onGroundAt(52.31, 4.77), true,
         [](R r) {
             // A ground record loses its bank although the entry still gives 5 degrees, but keeps
             // the airspeed of 300 from field 20.
             EXPECT_FALSE(r.point.airborne);
             EXPECT_EQ(r.point.altitudeFt, 0);
             EXPECT_FALSE(r.point.bank);
             EXPECT_EQ(r.point.trueAirspeedKt, 300);
         }},
        {"on the ground 8 nm away", onGroundAt(52.44, 4.78), false},
        {"slow at 3000 ft",
         [](Json &e) {
             // At 30 kt the aircraft counts as on the ground in spite of its 3000 ft, and latitude
             // 52.40 is over 5 nm north of the park airport, too far for ground traffic to be
             // kept.
             e[4] = 3000;
             e[5] = 30.0;
             e[1] = 52.40;
         },
         false},
        {"airspeed by altitude", [](Json &e) { e[20] = "?"; }, true,
         [](R r) { EXPECT_EQ(r.point.trueAirspeedKt, 350); }},
        {"airspeed low",
         [](Json &e) {
             // Without a usable field 20 the airspeed follows from the altitude: 350 kt at 12000
             // ft in the case above, 180 kt at 1500 ft here. The ground speed of 280 kt is not
             // used in its place.
             e[20] = nullptr;
             e[4] = 1500;
         },
         true, [](R r) { EXPECT_EQ(r.point.trueAirspeedKt, 180); }},
        {"bank -1", [](Json &e) { e[23] = -1; }, true, [](R r) { EXPECT_FALSE(r.point.bank); }},
        // Malformed entries
        {"an object", [](Json &e) { e = Json::object(); }, false, {}, "exception in processLine: "},
        {"a short array", [](Json &e) { e = Json::array({"4840d6"}); }, false},
    };
    for (const LiveCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh entry for each case, so that no change leaks into the next one.
        Json entry = lf_liveEntry();
        c.change(entry);
        // The log grows through the whole test; the mark cuts off what earlier cases wrote.
        const std::size_t mark = log().size();
        const std::optional<ozk::TrafficRecord> record = decode(entry);
        EXPECT_EQ(record.has_value(), c.kept);
        if (record && c.check) c.check(*record);
        const std::string lines = log().substr(mark);
        // Tests the first character, so an empty text means that no line is expected. Otherwise a
        // part of the line is enough: the object case gives just the prefix, as the rest is the
        // text of the exception.
        if (*c.logged) {
            EXPECT_NE(lines.find(c.logged), std::string::npos) << lines;
        } else {
            // Ordinary drops must be silent too, not just kept entries.
            EXPECT_EQ(lines, "");
        }
    }
}

// The expected values fit a correction of 30 ft per hPa from 1013: 400 ft at QNH 1023 gives 400 +
// 10 * 30 = 700, and 200 ft at 1000 gives 200 - 390 = -190, which ends as 0 on the ground.
TEST_F(DecoderTest, AltitudeCorrectionAndTheGround) {
    struct Case {
        double altitude;
        double speed;
        std::int32_t qnh;
        // Without a field elevation there is no height above the field to test, so 700 ft at 130
        // kt stays in the air.
        std::optional<double> field;
        // Zero also stands for being on the ground: the loop derives the expected airborne flag
        // from it.
        double expected;
    };
    // Two rows differ in their height above the field: 1700 - 1630 = 70 ft falls within 90 ft,
    // while 1700 - 1600 = 100 ft needs the wider band of 120 ft, which asks for a lower speed.
    const Case cases[] = {
        {400, 100, 1023, 680, 0},   // 700 ft, 20 ft above the field, slow enough: on the ground
        {400, 130, 1023, 680, 700}, // too fast for that
        {400, 130, 1023, std::nullopt, 700},
        {1700, 50, 1013, 1630, 0},          // within 90 ft at 80 kt or less
        {1700, 40, 1013, 1600, 0},          // within 120 ft at 43 kt or less... and slow anyway
        {200, 50, 1000, std::nullopt, 0},   // corrected below zero
        {15000, 30, 1013, std::nullopt, 0}, // 35 kt or less is on the ground at any height
        {14500, 200, 1013, 14480, 14500},   // the field test stops at 14000 ft
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.altitude);
        trafficReader.qnh = c.qnh;
        {
            // The inner block gives the mutex back before the entry is decoded.
            std::lock_guard lock(parkAirportMutex);
            parkAirportAltitude = c.field;
        }
        Json entry = lf_liveEntry();
        entry[1] = 52.31; // at the park airport, so a ground result is kept
        entry[2] = 4.77;
        entry[4] = c.altitude;
        entry[5] = c.speed;
        const std::optional<ozk::TrafficRecord> record = decode(entry);
        // The checks below dereference the record, so a missing one has to end the test here; the
        // remaining rows then do not run.
        ASSERT_TRUE(record);
        EXPECT_EQ(record->point.altitudeFt, c.expected);
        EXPECT_EQ(record->point.airborne, c.expected > 0);
    }
}

// The steps build on one another: the reader remembers which callsign it last reported as blocked,
// so their order and the number of decodes are part of the test.
TEST_F(DecoderTest, TheBlockedCallsignAndItsNotices) {
    const auto entryWith = [](const char *callsign) {
        Json entry = lf_liveEntry();
        entry[13] = callsign;
        return entry;
    };
    // Takes the mutex itself, so it must not be called while the caller holds it.
    const auto events = [] {
        std::lock_guard lock(engineEventMutex);
        return engineEvents.size();
    };
    BLOCK_CALLSIGN.set("KLM123");
    EXPECT_FALSE(decode(entryWith("KLM123")));
    EXPECT_EQ(message(), "Reader: Live aircraft KLM123 blocked");
    ASSERT_EQ(events(), 1u);
    {
        // The block ends this lock before events() takes the same mutex again below.
        std::lock_guard lock(engineEventMutex);
        EXPECT_EQ(engineEvents[0].kind, ozk::EngineEventKind::Blocked);
        EXPECT_EQ(engineEvents[0].key, 0x4840d6);
    }
    // Empties the status line, so that a repeated notice would show. The second decode still drops
    // the aircraft but adds neither a message nor an event.
    gf_showMessage("", false);
    EXPECT_FALSE(decode(entryWith("KLM123")));
    EXPECT_EQ(message(), "");
    EXPECT_EQ(events(), 1u);
    EXPECT_TRUE(decode(entryWith("KLM999")));

    // A new setting takes two decodes to report in full. The first drops DLH4 but announces that
    // KLM123 is free again, without an event; the second announces DLH4 and adds event number two.
    BLOCK_CALLSIGN.set("DLH4");
    EXPECT_FALSE(decode(entryWith("DLH4")));
    EXPECT_EQ(message(), "Reader: Live aircraft KLM123 no longer blocked");
    EXPECT_EQ(events(), 1u);
    EXPECT_FALSE(decode(entryWith("DLH4")));
    EXPECT_EQ(message(), "Reader: Live aircraft DLH4 blocked");
    EXPECT_EQ(events(), 2u);
    // The old callsign passes again once the setting has moved on.
    EXPECT_TRUE(decode(entryWith("KLM123")));
    EXPECT_NE(log().find("Reader: Live aircraft DLH4 blocked"), std::string::npos);
}

// Collecting happens before the filters have their say, so dropped aircraft count as seen. The
// sets add up over several decodes, as decode() clears just the records.
TEST_F(DecoderTest, SeenTrafficIsCollectedWhileAskedAndHandedOver) {
    Json ground = lf_liveEntry();
    ground[1] = 52.44; // on the ground away from the park airport: dropped after it was seen
    ground[4] = 0;
    ground[0] = "485f01";
    ground[13] = "PH1234";
    Json noCallsign = lf_liveEntry();
    noCallsign[0] = "3c6444";
    noCallsign[13] = "";
    // Decoded with collecting still off, to show that nothing is gathered unasked.
    decode(lf_liveEntry());
    EXPECT_TRUE(trafficReader.seenHexIds.empty());
    trafficReader.recordSeen = true;
    decode(lf_liveEntry());
    EXPECT_FALSE(decode(ground));
    decode(noCallsign);
    // Moves both sets to the shared ones, empties the reader's own and switches collecting off, so
    // a new request has to set recordSeen again.
    gf_takeSeenTraffic();
    EXPECT_FALSE(trafficReader.recordSeen);
    // Two callsigns against three keys: the entry without a callsign adds its key but no empty
    // text.
    EXPECT_EQ(seenLiveCallsigns, (std::set<std::string>{"KLM123", "PH1234"}));
    EXPECT_EQ(seenLiveKeys, (std::set<std::uint32_t>{0x4840d6, 0x485f01, 0x3c6444}));
    EXPECT_TRUE(trafficReader.seenCallsigns.empty());
    EXPECT_TRUE(trafficReader.seenHexIds.empty());
}

// Parked entries are checked against the aircraft data base, so this fixture fills the global
// tables with a few types and two registrations.
class ParkedDecoderTest : public RtTest {
protected:
    void SetUp() override {
        RtTest::SetUp();
        // A type has to be in this set to be kept. C172 is in none of the category sets below,
        // which leaves it to the light aircraft switch.
        knownTypes = {"B744", "B738", "A388", "B763", "C172", "EC35", "F16"};
        largeTypes = {"B738"};
        heavyTypes = {"B744", "A388", "B763"};
        rotorcraftTypes = {"EC35"};
        highPerformanceTypes = {"F16"};
        buzjetTypes.clear();
        // The third text, when filled, takes the place of the first as the airline: PH-XRA has TRA
        // and KLM and decodes as KLM, while PH-BFT has none and keeps its first, KLM.
        dbaseRecords = {{"PH-BFT", {"KLM", "B744", "", false}}, {"PH-XRA", {"TRA", "B738", "KLM", false}}};
    }
    void TearDown() override {
        // The tables are global and would otherwise reach the tests that run later. The loop goes
        // over pointers so that it clears the sets themselves and not copies.
        for (auto *set : {&knownTypes, &largeTypes, &heavyTypes, &rotorcraftTypes, &highPerformanceTypes})
            set->clear();
        dbaseRecords.clear();
        RtTest::TearDown();
    }
    // The hex id comes in as the name beside the entry, not as a field in it, so the record's key
    // is read from there.
    static std::optional<ozk::ParkedTrafficRecord> decode(const std::string &name, const Json &entry) {
        trafficReader.parkedRecords.clear();
        trafficReader.parkedJson = entry;
        trafficReader.processParkedLine(name);
        if (trafficReader.parkedRecords.empty()) return std::nullopt;
        return trafficReader.parkedRecords.back();
    }
};

struct ParkedCase {
    const char *name;
    // Gets the name as well, since the hex id case has to change that and not the entry.
    std::function<void(std::string &, Json &)> change;
    bool kept;
    std::function<void(const ozk::ParkedTrafficRecord &)> check = {};
    const char *logged = "";
};

TEST_F(ParkedDecoderTest, ParkedEntryRules) {
    using R = const ozk::ParkedTrafficRecord &;
    // Holds for the whole table; the good entry stands at D4, so just the case that moves to F5
    // meets it.
    userReservedStand.set("F5");
    const std::vector<ParkedCase> cases{
        {"a known registration", [](std::string &, Json &) {}, true,
         [](R r) {
             EXPECT_EQ(r.key, 0x484c5a);
             EXPECT_EQ(r.identity.airline, "KLM");
             EXPECT_EQ(r.identity.type, "B744");
             EXPECT_EQ(r.identity.callsign, "KLM685");
             EXPECT_EQ(r.standId, "D4");
             // Slots are half hours of the UTC day: 1700000000 is 80000 s into its day, and 80000
             // / 1800 = 44.4 gives 44. The float case lies 0.1 s before 22:00, at 79199.9 s, and
             // must give 43, so the time may not be rounded up first.
             EXPECT_EQ(r.slot, 44); // 22:13 UTC
             EXPECT_DOUBLE_EQ(r.lat, 52.3124);
         }},
        {"the operator is the airline",
         [](std::string &, Json &e) {
             // The entry still says B744, yet B738 is expected: for a known registration the data
             // base decides the type. With no callsign given, the registration serves as one.
             e[4] = "PH-XRA";
             e[6] = "";
         },
         true,
         [](R r) {
             EXPECT_EQ(r.identity.airline, "KLM");
             EXPECT_EQ(r.identity.type, "B738");
             EXPECT_EQ(r.identity.callsign, "PH-XRA");
         }},
        {"an unknown registration, a renamed type",
         [](std::string &, Json &e) {
             // N123 is not in the data base, so the airline stays empty and the type comes from
             // the entry, where B747 is turned into B744.
             e[4] = "N123";
             e[3] = "B747";
         },
         true,
         [](R r) {
             EXPECT_EQ(r.identity.airline, "");
             EXPECT_EQ(r.identity.type, "B744");
         }},
        {"a callsign with a full stop", [](std::string &, Json &e) { e[6] = ".KLM1"; }, true,
         [](R r) { EXPECT_EQ(r.identity.callsign, "KLM1"); }},
        {"a callsign of 9 characters",
         [](std::string &, Json &e) {
             // One character too many empties the callsign but does not drop the aircraft. N1 is
             // unknown to the data base, so the type must come from the entry.
             e[6] = "KLM123456";
             e[4] = "N1";
             e[3] = "B744";
         },
         true, [](R r) { EXPECT_EQ(r.identity.callsign, ""); }},
        {"a callsign with 00000",
         [](std::string &, Json &e) {
             e[6] = "X00000";
             e[4] = "N1";
             e[3] = "B744";
         },
         true, [](R r) { EXPECT_EQ(r.identity.callsign, ""); }},
        {"a float time", [](std::string &, Json &e) { e[5] = 1699999199.9; }, true, [](R r) { EXPECT_EQ(r.slot, 43); }},
        {"a type the data base does not know",
         [](std::string &, Json &e) {
             // The registration has to go too, or PH-BFT would supply the known type B744 and the
             // entry would be kept.
             e[4] = "";
             e[3] = "XXXX";
         },
         false},
        {"a light aircraft shown",
         [](std::string &, Json &e) {
             e[4] = "";
             e[3] = "C172";
         },
         true},
        {"the user's reserved stand", [](std::string &, Json &e) { e[2] = "F5"; }, false},
        {"a stand id that is no text", [](std::string &, Json &e) { e[2] = 4; }, false},
        {"hex id 10000", [](std::string &name, Json &) { name = "2710"; }, false},
        {"integer position",
         [](std::string &, Json &e) {
             e[0] = 52;
             e[1] = 4;
         },
         false},
        {"a time that is no number",
         [](std::string &, Json &e) { e[5] = "yesterday"; },
         false,
         {},
         "exception in processLine: parked time is no number"},
        {"a time beyond any sighting",
         [](std::string &, Json &e) { e[5] = 1e15; },
         false,
         {},
         "exception in processLine: parked time out of range"},
        {"not an array", [](std::string &, Json &e) { e = Json::object(); }, false, {}, "exception in processLine: "},
    };
    for (const ParkedCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Name and entry are both built anew for each case, as a change may touch either.
        std::string name = "484c5a";
        Json entry = Json::parse(R"([52.3124, 4.7677, "D4", "B744", "PH-BFT", 1700000000, "KLM685"])");
        c.change(name, entry);
        const std::size_t mark = log().size();
        const std::optional<ozk::ParkedTrafficRecord> record = decode(name, entry);
        EXPECT_EQ(record.has_value(), c.kept);
        if (record && c.check) c.check(*record);
        const std::string lines = log().substr(mark);
        if (*c.logged) {
            EXPECT_NE(lines.find(c.logged), std::string::npos) << lines;
        } else {
            EXPECT_EQ(lines, "");
        }
    }
}

// Decodes the same entry with its switch on and then off, so the switch alone can explain the
// different result.
TEST_F(ParkedDecoderTest, CategorySwitches) {
    struct Case {
        const char *type;
        ozk::BoolBoxParam *setting;
    };
    const Case cases[] = {{"C172", &LIGHT_AIRCRAFT}, {"EC35", &HELICOPTERS}, {"F16", &HIGH_PERF_AIRCRAFT}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // The registration is empty so that no data base record replaces the type under test.
        const Json entry = Json::array({52.3124, 4.7677, "D4", c.type, "", 1700000000, "X1"});
        c.setting->set(true);
        EXPECT_TRUE(decode("484c5a", entry));
        c.setting->set(false);
        EXPECT_FALSE(decode("484c5a", entry));
        // Leaves the switch on, so that the cases after this one do not start with a category
        // hidden.
        c.setting->set(true);
    }
}

} // namespace
} // namespace rt_test
