// The built program's main job on a real X display (run under Xvfb): the demo world, the three
// stand-ins on 127.0.0.1 in this process, and the program as its own process, started and closed as a
// user would; then a second run in the same folders.
#include "standins/download_server/download_server.h"
#include "standins/simulator/sim_server.h"
#include "standins/traffic_service/rt_server.h"
#include "tests/frame/x11/wait_exit.h"
#include "tests/support/temp_folder.h"
#include "tests/support/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using frame_x11::waitExit;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ozk::simstandin::SimObject;

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        ozk::test::writeWorld(world_, now);
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
        sim_ = std::make_unique<ozk::simstandin::SimServer>(ozk::test::worldSimOptions());
        ozk::rtstandin::RtOptions rt;
        rt.scenario = ozk::test::worldScenario(now);
        for (const auto &flight : rt.scenario.flights)
            if (!flight.from.empty() && !flight.to.empty()) withRoute_.insert(flight.callsign);
        rt.licenses = {std::string(ozk::test::worldLicense)};
        rt_ = std::make_unique<ozk::rtstandin::RtServer>(rt);
        downloads_ = std::make_unique<ozk::dlstandin::DownloadServer>(world_.downloadFolder());
        ozk::test::writeWorldEndpoints(world_, sim_->port(), rt_->baseUrl(), downloads_->baseUrl());
    }

    pid_t start() {
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(world_.work.c_str()) != 0) _exit(127);
            setenv("WINEPREFIX", world_.prefix.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
            execl(VELMORA_PROGRAM, VELMORA_PROGRAM, static_cast<char *>(nullptr));
            _exit(127);
        }
        return pid;
    }

    // Closes the window through its close button; the exit code when the process ended within 10 s.
    static std::optional<int> close(pid_t pid) {
        const int probed = std::system((std::string(FRAME_PROBE) + " VLMR_P3D --close >/dev/null").c_str());
        EXPECT_EQ(probed, 0) << "the window was there to close";
        const auto code = waitExit(pid, 10s);
        if (!code) kill(pid, SIGKILL), waitExit(pid, 5s);
        return code;
    }

    // The program's AI aircraft in the simulator with one of the callsigns. Notes those that fly with a
    // flight plan the simulator opened, and the objects each callsign was seen as.
    std::map<std::string, SimObject> liveObjects() const {
        std::map<std::string, SimObject> found;
        const auto callsigns = ozk::test::worldShownCallsigns();
        for (const SimObject &object : sim_->objects())
            if (std::find(callsigns.begin(), callsigns.end(), object.atcId) != callsigns.end()) {
                found[object.atcId] = object;
                if (!object.flightPlanPath.empty()) withPlan_.insert(object.atcId);
                objectsOf_[object.atcId].insert(object.id);
            }
        return found;
    }

    // The log's problem lines ("===> ").
    std::vector<std::string> markedLines() const {
        std::vector<std::string> marked;
        std::istringstream lines(log());
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("===> ", 0) == 0) marked.push_back(line);
        return marked;
    }

    std::string log() const { return ozk::test::readFileText(world_.work / "Log.txt"); }

    ozk::test::TempFolder folder_;
    ozk::test::World world_{folder_.path()};
    // The stand-in simulator opens the program's flight plans in the program's Wine prefix.
    ozk::test::ScopedEnv prefix_{"WINEPREFIX", world_.prefix.string()};
    fs::path runtime_ = folder_.path() / "runtime";
    std::unique_ptr<ozk::simstandin::SimServer> sim_;
    std::unique_ptr<ozk::rtstandin::RtServer> rt_;
    std::unique_ptr<ozk::dlstandin::DownloadServer> downloads_;
    std::set<std::string> withRoute_;        // the scenario's aircraft with a departure and a destination
    mutable std::set<std::string> withPlan_; // those seen in the simulator with an opened flight plan
    mutable std::map<std::string, std::set<std::uint32_t>> objectsOf_; // by callsign, the objects seen
};

TEST_F(EndToEndTest, LiveAndParkedTrafficAppearInTheSimulatorAndTheProgramClosesCleanly) {
    const pid_t pid = start();
    const std::size_t half = (ozk::test::worldShownCallsigns().size() + 1) / 2;

    // Live aircraft created, moving, a departure in the air, and parked aircraft on the stands.
    const auto created = [&] { return liveObjects().size() >= half; };
    ASSERT_TRUE(sim_->waitUntil(created, 120s)) << log();
    const auto before = liveObjects();
    const auto moved = [&] {
        for (const auto &[callsign, object] : liveObjects())
            if (const auto was = before.find(callsign); was != before.end())
                if (object.latitudeDeg != was->second.latitudeDeg || object.longitudeDeg != was->second.longitudeDeg)
                    return true;
        return false;
    };
    EXPECT_TRUE(sim_->waitUntil(moved, 30s)) << "live aircraft move along their tracks";
    const std::string departure(ozk::test::worldEarlyDeparture);
    const auto airborne = [&] {
        const auto objects = liveObjects();
        const auto it = objects.find(departure);
        return it != objects.end() && it->second.altitudeFt > it->second.groundAltitudeFt + 500;
    };
    EXPECT_TRUE(sim_->waitUntil(airborne, 120s)) << departure << " took off";
    const auto parked = [&] { return sim_->objects().size() > liveObjects().size(); };
    EXPECT_TRUE(sim_->waitUntil(parked, 60s)) << "static aircraft stand at the park airport";
    const auto planned = [&] {
        liveObjects();
        return withPlan_ == withRoute_;
    };
    EXPECT_TRUE(sim_->waitUntil(planned, 60s)) << "every live aircraft with a route flies with its flight plan";

    // On the stand-in's real-looking reports (jitter, gaps, mixed ages) each live aircraft is created once.
    for (const auto &[callsign, objects] : objectsOf_)
        EXPECT_EQ(objects.size(), 1u) << callsign << " created " << objects.size() << " times";
    EXPECT_EQ(close(pid), 0);
    const std::string first = log();
    EXPECT_NE(first.find("Exiting: USER CLOSED SIM"), std::string::npos) << first;
    EXPECT_EQ(first.find("Error "), std::string::npos) << first;
    EXPECT_EQ(markedLines(), std::vector<std::string>{}) << first;
    EXPECT_EQ(rt_->sessionCount(), 0u) << "signed out";
    const fs::path learned = world_.work / "airports" / "learned" / "stock" / "EHAM.xml";
    EXPECT_TRUE(fs::exists(learned)) << "what was learned at the park airport is kept";

    // The first run's aircraft went with its connection, so the second run, in the same folders, finds only
    // its own in the simulator; it reads what the first one left and runs again.
    EXPECT_TRUE(sim_->waitUntil([&] { return sim_->objects().empty(); }, 10s)) << sim_->objects().size() << " left";
    const pid_t second = start();
    EXPECT_TRUE(rt_->waitForRequests(ozk::rtstandin::Endpoint::Auth, 2, 60s)) << log();
    EXPECT_TRUE(sim_->waitUntil([&] { return !liveObjects().empty(); }, 120s)) << log();
    EXPECT_EQ(close(second), 0);
    const std::string again = log();
    EXPECT_EQ(again.find("Error "), std::string::npos) << again;
    EXPECT_EQ(again.find("liveries scan manual starts"), std::string::npos) << "the saved livery list is read";
}

} // namespace
