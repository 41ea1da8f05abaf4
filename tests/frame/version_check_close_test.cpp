// A close while "Check version" waits for a download server that stalls: the exit ends the check's
// transfers and waits for its thread, so the program ends in the exit's usual time and not after the
// server's time-outs.
#include "core/settings.h"
#include "standins/download_server/download_server.h"
#include "tests/frame/run_fixture.h"
#include "tests/support/temp_folder.h"

#include <chrono>
#include <string>

namespace frame_test {
namespace {

using namespace std::chrono_literals;

constexpr const char *programVersionFile = "/downloads/release/version_P3D.json";

class VersionCheckClose : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        downloadBaseUrl.set(server_.baseUrl());
        ozk::test::writeFileText(root_.path() / "downloads/release/version_P3D.json", "99.0.0\n");
        useSteppedClock();
    }
    void TearDown() override {
        server_.clearFaults();
        downloadBaseUrl.set(downloadBaseUrl.defaultValue);
        RunTest::TearDown();
    }

    ozk::test::TempFolder root_;
    ozk::dlstandin::DownloadServer server_{root_.path()};
};

TEST_F(VersionCheckClose, ACloseEndsTheStalledCheckWithTheProgram) {
    server_.stall(programVersionFile);
    checkVersionButton.enable();
    ui::headless::click(checkVersionButton.controlId);
    ASSERT_TRUE(pumpUntil([this] { return !server_.requests().empty(); })) << "the check waits for the server";
    const ozk::SteadyTime start = stepped_.steadyNow();

    ui::headless::pressClose();
    // The clock moves once the exit thread is the only thread of the run left: the check has ended.
    stepUntilPosted([](const std::string &) {}, [] { return liveThreadCount == 1; });

    EXPECT_TRUE(wasPosted(WM_APP_QUIT));
    EXPECT_EQ(stepped_.steadyNow() - start, 300ms);
    const std::string log = logFileText();
    EXPECT_NE(log.find(std::string(programVersionFile) + "\" => \"version.json\" download error: ended by the exit"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Threads still running"), std::string::npos) << log;
}

} // namespace
} // namespace frame_test
