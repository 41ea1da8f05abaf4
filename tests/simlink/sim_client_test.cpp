// The connection thread against the stand-in: opening with retries, the simulator's version gate,
// the flight state, restarts and the end of the connection.
#include "tests/simlink/sim_client_fixture.h"

#include "core/settings.h"
#include "platform/ui/headless.h"
#include "platform/ui/ui.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "run_state/status_line.h"
#include "simlink/sim_client.h"
#include "simlink/sim_queues.h"
#include "simlink/user_aircraft.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

namespace ozk::test {
namespace {

using namespace std::chrono_literals;
using simstandin::SimOptions;

// Copies the text out while holding the mutex, because the connection thread can be writing it as
// the test polls.
std::string statusError() {
    std::lock_guard lock(gui.statusMutex);
    return gui.error;
}

std::string statusMessage() {
    std::lock_guard lock(gui.statusMutex);
    return gui.message;
}

// Accepts every connection on 127.0.0.1 and closes it at once, so each open fails; counts them.
class RefusingPeer {
public:
    // Binding to port 0 lets the system choose a free port, which getsockname then reads back. The
    // socket is listening before the thread starts, so a client may connect as soon as the
    // constructor returns.
    RefusingPeer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        const int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr *>(&address), length), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int client = ::accept(fd_, nullptr, nullptr);
                // Accept fails once the destructor has shut the socket down, and that is the
                // loop's way out.
                if (client < 0) return;
                ::close(client);
                // Counted after the close, so a test that sees opens() reach a number knows that
                // many connections have already been closed.
                ++opens_;
            }
        });
    }
    // The shutdown wakes the blocked accept, and the join must follow it: without the wake-up the
    // join could wait forever, and destroying a thread that was not joined ends the process.
    ~RefusingPeer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::uint16_t port() const { return port_; }
    int opens() const { return opens_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    // Atomic because the accepting thread counts while the test thread reads.
    std::atomic<int> opens_{0};
    std::thread thread_;
};

TEST_F(SimClientTest, ConnectsAfterThreeRefusedOpensRetriedASecondApart) {
    std::uint16_t port = 0;
    {
        RefusingPeer peer;
        port = peer.port();
        std::ofstream("SimConnect.cfg") << "[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort=" << port << "\n";
        startClient();
        for (int open = 1; open <= 3; ++open) {
            // Both conditions matter: the open has been counted, and the client already sleeps on
            // the manual clock. Time moved before the sleep began would not count towards the
            // second it waits.
            ASSERT_TRUE(eventually([&] { return peer.opens() == open && clock_.sleepers() == 1; })) << open;
            clock_.advance(999ms);
            EXPECT_EQ(peer.opens(), open) << "no retry before a second has passed";
            if (open < 3) clock_.advance(1ms);
        }
    }
    SimOptions options;
    options.port = port;
    startServer(options);
    // The client is still in its wait at 999 of 1000 ms, so the new server must have no connection
    // yet.
    EXPECT_EQ(server_->connectionCount(), 0u);
    clock_.advance(1ms);
    ASSERT_TRUE(server_->waitUntil([&] { return server_->clientCount() == 1; }));
    // Created only when the part stepped by hand is over, so that the exact times above are set by
    // the test alone.
    driver_ = std::make_unique<ClockDriver>(clock_);
    ASSERT_TRUE(eventually([] { return flightRunning.load(); }));
    // Three failed opens write the waiting line once, not once for each retry.
    EXPECT_EQ(logCount("Waiting for Prepar3Dv5 ..."), 1u);
    EXPECT_TRUE(logHas("\r\nLockheed Martin Prepar3D v5 (5.3.17.28160) connected \r\n"));
    EXPECT_EQ(gui.simText.get(), "Lockheed Martin Prepar3D v5 (5.3.17.28160)");
    EXPECT_TRUE(gui.simConnected && gui.simRunningShown);
    EXPECT_EQ(statusMessage(), "") << "the waiting message is cleared";
}

// The simulator's name and version against the install path and the version the run started with.
TEST_F(SimClientTest, VersionGate) {
    // In the first row the path names version 5 while the start version is 6, and the version 5
    // simulator is accepted: a differing start version does not refuse it when the path agrees.
    // The second row has no path, and there the start version matches. The last row is refused by
    // its name, and the box stays disabled because another path would not help.
    const struct {
        const char *appName;
        std::uint32_t major;
        const char *installPath;
        int versionAtStart;
        const char *error; // empty: accepted
        bool boxEnabled;   // the install path box, for the user to type the right one
    } cases[] = {
        {"Lockheed Martin\u00AE Prepar3D\u00AE v5", 5, "C:\\Prepar3D V5", 6, "", false},
        {"Lockheed Martin\u00AE Prepar3D\u00AE v6", 6, "", 6, "", false},
        {"Lockheed Martin\u00AE Prepar3D\u00AE v5", 5, "D:\\Sims\\P3D v6", 6,
         "78: wrong P3D version \"Lockheed Martin Prepar3D v5 (5.3.17.28160)\" connects ... ?", true},
        {"Lockheed Martin\u00AE Prepar3D\u00AE v4", 4, "C:\\P3D v5", 5,
         "78: wrong P3D version \"Lockheed Martin Prepar3D v4 (4.3.17.28160)\" connects ... ?", true},
        {"Kitty-Hawk\u00AE", 1, "C:\\P3D v5", 5, "78: KittyHawk, (MSFS 2020?) not being P3D connects ... ?", false},
    };
    ui::headless::use();
    ASSERT_TRUE(ui::registerClass({"sim client test", ui::defWindowProc, {}}));
    const ui::Window window = ui::createWindow("sim client test", "", 0, 0, 880, 488);
    // The edit control has to exist under the setting's id, as the rows check whether the client
    // enabled it.
    ASSERT_TRUE(ui::createControl(window, ui::ControlKind::edit, SIM_INSTALL_PATH.controlId, {0, 0, 90, 16}, ""));
    driver_ = std::make_unique<ClockDriver>(clock_);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.appName);
        // These globals outlive a round. An old error text or a flight flag still set would
        // satisfy the waits below before the new client has done anything.
        gf_clearStatusLine();
        flightRunning = false;
        SIM_INSTALL_PATH.set(c.installPath);
        p3dVersionAtStart = c.versionAtStart;
        // Disabled beforehand, so a box found enabled later was enabled during this round.
        ui::enableControl(SIM_INSTALL_PATH.controlId, false);
        SimOptions options;
        options.appName = c.appName;
        options.appVersion = {c.major, 3, 17, 28160};
        startServer(options);
        startClient();
        if (*c.error == '\0') {
            ASSERT_TRUE(eventually([] { return flightRunning.load(); }));
            EXPECT_EQ(statusError(), "");
        } else {
            // Waits for the text and for the thread's end together, since the two happen on
            // another thread and the checks below need both.
            ASSERT_TRUE(eventually([] { return !statusError().empty() && clientEnded(); }));
            EXPECT_EQ(statusError(), c.error);
            EXPECT_FALSE(flightRunning);
            EXPECT_EQ(server_->connectionCount(), 1u) << "the connection is left open";
        }
        // Pending window messages are handled before the box is looked at.
        ui::headless::pump();
        EXPECT_EQ(ui::isControlEnabled(SIM_INSTALL_PATH.controlId), c.boxEnabled);
        // The order matters: the thread is stopped first, then the reset closes the connection it
        // left open, and only then does the server go.
        stopClient();
        gf_resetSimQueues();
        server_.reset();
    }
    ui::destroyWindow(window);
    ui::headless::reset();
    // An accepted simulator is logged as its name followed by the version in brackets. The refused
    // one must not appear that way, nor with its original spelling.
    EXPECT_FALSE(logHas("KittyHawk ("));
    EXPECT_FALSE(logHas("Kitty-Hawk"));
}

TEST_F(SimClientTest, RunningFlightSeenAtOnceAndItsEnd) {
    connect();
    ASSERT_TRUE(eventually([] { return flightRunning.load(); }));
    EXPECT_TRUE(gui.simRunningShown);
    server_->setFlightRunning(false);
    ASSERT_TRUE(eventually([] { return !flightRunning; }));
    EXPECT_FALSE(gui.simRunningShown);
}

// A quit or a failed connection closes the connection and ends the program.
TEST_F(SimClientTest, QuitAndDroppedConnectionEndTheProgram) {
    for (const bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "quit" : "dropped");
        // The round before has set both, and the exit checks would otherwise pass on its values.
        exitInProgress = false;
        exitReason = ExitReason::NOT_YET_SET;
        connect();
        ASSERT_TRUE(eventually([] { return flightRunning.load(); }));
        if (quit)
            server_->quit();
        else
            server_->dropConnections();
        ASSERT_TRUE(eventually([] { return clientEnded(); }));
        EXPECT_EQ(exitReason, ExitReason::SIM_WAS_CLOSED);
        EXPECT_FALSE(flightRunning);
        EXPECT_FALSE(gui.simConnected);
        EXPECT_EQ(simConnectHandle, nullptr);
        EXPECT_TRUE(server_->waitUntil([&] { return server_->connectionCount() == 0; })) << "closed";
        // The thread has already ended by itself here, but it still has to be waited for before
        // connect() starts the next one.
        stopClient();
        driver_.reset();
        server_.reset();
    }
    // Both rounds write to the same log, so one line from each makes two.
    EXPECT_EQ(logCount(" Flight Simulator no longer connected, VLMR_P3D will stop ...\r\n"), 2u);
}

// A stop leaves the connection open without sending on it; the restart reset closes it.
TEST_F(SimClientTest, StopLeavesTheConnectionForTheRestartReset) {
    connect();
    stopClient();
    EXPECT_TRUE(clientEnded());
    EXPECT_EQ(simConnectHandle, nullptr);
    EXPECT_EQ(server_->connectionCount(), 1u);
    // ClearDataDefinition would be part of an orderly goodbye on the connection; a count of 0
    // shows that the stop sent none.
    EXPECT_EQ(server_->callCount("ClearDataDefinition"), 0u);
    setClock(nullptr); // the close gives what is queued a moment of the real clock
    gf_resetSimQueues();
    EXPECT_TRUE(server_->waitUntil([&] { return server_->connectionCount() == 0; }));
    EXPECT_FALSE(exitInProgress);
}

// Restarts the simulator's notifications and a jump of the user aircraft ask for.
TEST_F(SimClientTest, NewFlightAndTeleportRestartTheRun) {
    connect();
    // The count is taken before the request, so the wait is for this request and not for an
    // earlier one.
    const auto userState = [&] {
        const auto before = server_->callCount("RequestDataOnSimObject");
        gf_requestUserAcPosition();
        ASSERT_TRUE(server_->waitForCalls("RequestDataOnSimObject", before + 1));
        frame(); // the reply came before the frame
    };
    // Gives the client a first position, from which the jump in the last row can be told.
    userState();
    const struct {
        const char *logLine;
        std::function<void()> act;
    } cases[] = {
        {"===> User ac position changed", [&] { server_->positionChanged(); }},
        {"===> New file loaded", [&] { server_->flightLoaded("C:\\Flights\\EDDF.fxml"); }},
        {"Teleport",
         [&] {
             // A minute of latitude is one nautical mile, so 11.0 / 60 degrees moves the aircraft
             // 11 nm north.
             server_->updateObject(0, [](simstandin::SimObject &user) { user.latitudeDeg += 11.0 / 60; });
             userState();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.logLine);
        // Cleared for each row, or the flag left by the row before would end the wait at once.
        exitInProgress = false;
        exitReason = ExitReason::NOT_YET_SET;
        c.act();
        ASSERT_TRUE(eventually([] { return exitInProgress.load(); }));
        EXPECT_EQ(exitReason, ExitReason::RESTART);
        EXPECT_TRUE(logHas(std::string("\r\n") + c.logLine + "\r\n"));
    }
    exitInProgress = false;
    // Goes from 11 nm north of the start back to 2 nm, a move of 9 nm since the last state the
    // client handled. With the 11 nm case above, this places the limit between the two.
    server_->updateObject(0, [](simstandin::SimObject &user) { user.latitudeDeg -= 9.0 / 60; });
    userState();
    EXPECT_FALSE(exitInProgress) << "9 nm is no teleport";
    EXPECT_EQ(logCount("Teleport"), 1u);
}

TEST_F(SimClientTest, FrameRateTakenEvery30thFrame) {
    SimOptions options;
    options.frameRate = 42;
    connect(options);
    for (int k = 1; k <= 29; ++k)
        frame();
    // Can be checked without waiting, because frame() returns only after the client has handled
    // the frame.
    EXPECT_EQ(simFrameRate, 0.0f);
    frame();
    EXPECT_TRUE(eventually([] { return simFrameRate == 42.0f; }));
}

} // namespace
} // namespace ozk::test
