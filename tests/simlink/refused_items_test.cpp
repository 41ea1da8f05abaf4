// A simulator that does not know a variable refuses it, and the records of the definitions that held it
// come without it: too short for their structure, they are dropped, and a text is read within its record.
#include "tests/simlink/sim_client_fixture.h"

#include "simlink/sim_calls.h"
#include "simlink/sim_client.h"
#include "simlink/sim_queues.h"
#include "simlink/user_aircraft.h"
#include "standins/simulator/wire.h"

#include <fmt/format.h>

#include <algorithm>

namespace ozk::test {
namespace {

using simstandin::SimObject;
using simstandin::SimOptions;

struct RefusedCase {
    const char *variable;
    std::vector<SimDefinitionId> shortened; // definitions whose records lose the item
};

class RefusedItems : public SimClientTest, public ::testing::WithParamInterface<RefusedCase> {
protected:
    bool isShort(SimDefinitionId definition) const {
        const auto &shortened = GetParam().shortened;
        return std::find(shortened.begin(), shortened.end(), definition) != shortened.end();
    }
};

TEST_P(RefusedItems, RecordsShorterThanTheirStructureAreDropped) {
    SimOptions options;
    options.unknownVariables = {GetParam().variable};
    connect(options);

    const std::size_t requestsBefore = server_->callCount("RequestDataOnSimObject");
    gf_requestUserAcPosition();
    ASSERT_TRUE(server_->waitForCalls("RequestDataOnSimObject", requestsBefore + 1));
    frame();
    EXPECT_EQ(simTimeEpoch != 0, !isShort(DefineUserState)) << "the user state is taken from a whole record only";

    // An aircraft the simulator made itself, seen twice in range: logged as unknown, then its heights.
    const SimObject user = server_->user();
    SimObject other;
    other.atcId = "AFR1";
    other.latitudeDeg = user.latitudeDeg + 0.01;
    other.longitudeDeg = user.longitudeDeg;
    other.groundAltitudeFt = user.groundAltitudeFt;
    other.altitudeFt = user.groundAltitudeFt + 8;
    const std::uint32_t otherId = server_->addObject(other);
    frame();
    for (int round = 0; round < 2; ++round) {
        requestAircraftInRange();
        frame();
    }
    const std::size_t cgRequestsBefore = server_->callCount("RequestDataOnSimObject");
    {
        std::lock_guard lock(simRequestMutex);
        ASSERT_EQ(gf_simRequestData(simConnectHandle, RequestStaticCg, DefineStaticCg, otherId, SIMCONNECT_PERIOD_ONCE),
                  S_OK);
    }
    ASSERT_TRUE(server_->waitForCalls("RequestDataOnSimObject", cgRequestsBefore + 1));
    frame();
    const auto events = takeEvents();
    const auto count = [&](EngineEventKind kind) {
        return std::count_if(events.begin(), events.end(), [&](const EngineEvent &e) { return e.kind == kind; });
    };
    const bool inRangeShort = isShort(DefineAircraftInRange);
    EXPECT_EQ(logHas("callsign \"AFR1\" unknown"), !inRangeShort);
    EXPECT_EQ(count(EngineEventKind::HeightData), inRangeShort ? 0 : 1);
    EXPECT_EQ(count(EngineEventKind::StaticCg), isShort(DefineStaticCg) ? 0 : 1);

    // Each shortened definition is logged once, however many of its records were dropped.
    for (const SimDefinitionId definition : {DefineUserState, DefineAircraftInRange, DefineStaticCg})
        EXPECT_EQ(logCount(fmt::format("! SimConnect records of data definition {} hold ", definition)),
                  isShort(definition) ? 1u : 0u)
            << definition;
    EXPECT_TRUE(logHas(fmt::format("item \"{}\" of data definition", GetParam().variable)));
}

INSTANTIATE_TEST_SUITE_P(
    Variables, RefusedItems,
    ::testing::Values(RefusedCase{"ATC ID", {DefineAircraftInRange}},
                      RefusedCase{"Plane Alt Above Ground", {DefineUserState, DefineAircraftInRange}},
                      RefusedCase{"SIM ON GROUND", {DefineAircraftInRange}},
                      RefusedCase{"Static Pitch", {DefineStaticCg}}, RefusedCase{"LIGHT STATES", {DefineUserState}}),
    [](const ::testing::TestParamInfo<RefusedCase> &info) {
        std::string name = info.param.variable;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// The title's only item refused: a reply of its definition carries an empty record, read as an empty title.
TEST_F(SimClientTest, TextOfAnEmptyRecordIsEmpty) {
    SimOptions options;
    options.unknownVariables = {"TITLE"};
    connect(options);
    simstandin::DataHeader header;
    header.requestId = RequestUserTitle;
    header.objectId = server_->user().id;
    header.defineId = DefineTitle;
    server_->sendRaw(simstandin::gf_dataMessage(simstandin::recvSimObjectData, header, ""));
    frame();
    EXPECT_TRUE(logHas("! title of your ac is empty?\r\n"));
    EXPECT_EQ(userAcTitle, "");
}

} // namespace
} // namespace ozk::test
