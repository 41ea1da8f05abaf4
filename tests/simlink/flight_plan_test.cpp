// Flight plan files: the folder, the eight lines of a plan, and the plan handed to the stand-in.
#include "simlink/flight_plan.h"

#include "core/folders.h"
#include "platform/paths.h"
#include "simlink/sim_queues.h"
#include "tests/simlink/sim_client_fixture.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

namespace ozk::test {
namespace {

namespace fs = std::filesystem;
using ozk::AircraftCategory;

AiAircraft aircraft(AircraftCategory category, std::string departure, std::string destination) {
    AiAircraft a;
    a.category = category;
    a.identity.departure = std::move(departure);
    a.identity.destination = std::move(destination);
    return a;
}

// Builds the expected file text: eight lines, each ended by CR LF, with three values inserted
// exactly as given. It escapes nothing itself, so a case with special characters must pass the
// codes in their escaped form.
std::string plan(const char *rules, const char *departure, const char *destination) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                       "<SimBase.Document Type=\"AceXML\" version=\"4,3\">\r\n"
                       "<FlightPlan.FlightPlan>\r\n<FPType>") +
           rules + "</FPType>\r\n<DepartureID>" + departure + "</DepartureID>\r\n<DestinationID>" + destination +
           "</DestinationID>\r\n</FlightPlan.FlightPlan>\r\n</SimBase.Document>\r\n";
}

class FlightPlans : public ::testing::Test {
protected:
    // folder_ is constructed before this body and destroyed after the destructor's body, so the
    // plan folder is made and removed while the work folder is in place.
    FlightPlans() { EXPECT_TRUE(gf_createFlightPlanFolder()); }
    ~FlightPlans() override { gf_removeFlightPlanFolder(); }
    WorkFolder folder_;
};

TEST_F(FlightPlans, EightLinesByCategoryWithEscapedCodes) {
    // Heavy, Buzjets and Large expect IFR, HighPerf and Rotorcraft VFR. The last case puts markup,
    // quotes and a line break into the codes: "&" must become "&amp;" and CR LF "&#13;&#10;", so a
    // code can neither close its element nor add a line.
    const struct {
        AiAircraft aircraft;
        std::string file;
    } cases[] = {
        {aircraft(AircraftCategory::Heavy, "EDDF", "KJFK"), plan("IFR", "EDDF", "KJFK")},
        {aircraft(AircraftCategory::Buzjets, "LFPB", "EGGW"), plan("IFR", "LFPB", "EGGW")},
        {aircraft(AircraftCategory::HighPerf, "ETNL", "ETSN"), plan("VFR", "ETNL", "ETSN")},
        {aircraft(AircraftCategory::Rotorcraft, "EDDF", "EDFE"), plan("VFR", "EDDF", "EDFE")},
        {aircraft(AircraftCategory::Large, "</DepartureID><X>&", "K\"J'\r\nFK"),
         plan("IFR", "&lt;/DepartureID&gt;&lt;X&gt;&amp;", "K&quot;J&apos;&#13;&#10;FK")},
    };
    EXPECT_EQ(flightPlanFolder, userDataFolder / "orig_dest");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.aircraft.identity.departure);
        // The path is the same in each round, so a write that appended, or left the tail of a
        // longer plan behind, would fail the comparison of the whole text.
        const fs::path path = flightPlanFolder / gf_flightPlanFileName(1234);
        ASSERT_TRUE(gf_writeFlightPlan(path, c.aircraft));
        EXPECT_EQ(readFileText(path), c.file) << "written again over the last";
    }
    EXPECT_EQ(gf_flightPlanFileName(1234), fs::path("1234.pln"));
    // Writing does not create the parent folder: with "missing" absent the call returns false.
    EXPECT_FALSE(gf_writeFlightPlan(flightPlanFolder / "missing" / "1.pln", cases[0].aircraft));
}

TEST_F(FlightPlans, FolderRemovedWithItsFiles) {
    ASSERT_TRUE(gf_writeFlightPlan(flightPlanFolder / "7.pln", aircraft(AircraftCategory::Large, "EDDF", "EGLL")));
    EXPECT_TRUE(gf_removeFlightPlanFolder());
    EXPECT_FALSE(fs::exists(flightPlanFolder));
    // Removing a folder that is already gone counts as success and leaves no log line. The fixture
    // depends on this too, since its destructor removes the folder once more.
    EXPECT_TRUE(gf_removeFlightPlanFolder()) << "no folder";
    EXPECT_EQ(logFileText().find("gf_removeFlightPlanFolder"), std::string::npos);
}

// The simulator opens the plan by its Windows path inside the Wine prefix.
TEST_F(SimClientTest, FlightPlanHandedToTheSimulator) {
    ASSERT_TRUE(gf_createFlightPlanFolder());
    connect();
    gf_queueAiCreation(creation("DLH400", 4000100));
    frame();
    ASSERT_TRUE(server_->waitUntil([&] { return server_->objects().size() == 1; }));
    // The id exists only once the simulator has created the aircraft, hence the wait above; the
    // plan file is then named after it.
    const std::uint32_t objectId = server_->objects()[0].id;
    const fs::path path = flightPlanFolder / gf_flightPlanFileName(static_cast<std::int32_t>(objectId));
    ASSERT_TRUE(gf_writeFlightPlan(path, aircraft(AircraftCategory::Large, "EDDF", "LEPA")));
    ASSERT_TRUE(gf_setAiFlightPlan(objectId, path));
    frame();
    EXPECT_EQ(server_->object(objectId)->flightPlanPath, paths::windowsPath(path));
    EXPECT_EQ(paths::windowsPath(path).substr(0, 3), "C:\\");
    EXPECT_FALSE(logHas("load flight plan failed"));

    ASSERT_TRUE(gf_setAiFlightPlan(objectId, flightPlanFolder / "9999.pln"));
    frame();
    frame();
    EXPECT_TRUE(logHas("===> Simconnect Exception: load flight plan failed\r\n"));
    gf_removeFlightPlanFolder();
    stopClient();
    EXPECT_FALSE(gf_setAiFlightPlan(objectId, path)) << "no connection";
}

} // namespace
} // namespace ozk::test
