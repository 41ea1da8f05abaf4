// The built program on a real X display (run under Xvfb): its FLTK window, its close button and
// the single-instance rule.
#include "tests/frame/x11/wait_exit.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <pwd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using frame_x11::waitExit;

namespace fs = std::filesystem;

std::string run(const std::string &command) {
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

// The program in a working folder and Wine prefix of its own, so that no other running copy counts as the
// first instance.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(work_);
        const passwd *user = getpwuid(geteuid());
        ASSERT_NE(user, nullptr);
        fs::create_directories(prefix_ / "drive_c" / "users" / user->pw_name / "AppData" / "Roaming");
    }

    // Standard error goes to the file when one is given. The runtime folder is the session's own folder
    // (XDG_RUNTIME_DIR, unset when empty).
    pid_t start(const fs::path &errors = {}, const fs::path &runtime = {}) {
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(work_.c_str()) != 0) _exit(127);
            if (!errors.empty() && !freopen(errors.c_str(), "w", stderr)) _exit(127);
            setenv("WINEPREFIX", prefix_.c_str(), 1);
            if (runtime.empty())
                unsetenv("XDG_RUNTIME_DIR");
            else
                setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            execl(VELMORA_PROGRAM, VELMORA_PROGRAM, static_cast<char *>(nullptr));
            _exit(127);
        }
        return pid;
    }

    static std::string probe(const std::string &args) { return run(std::string(FRAME_PROBE) + " VLMR_P3D " + args); }

    ozk::test::TempFolder folder_;
    fs::path work_ = folder_.path() / "work";
    fs::path prefix_ = folder_.path() / "prefix";
    fs::path dataFolder_ =
        prefix_ / "drive_c" / "users" / getpwuid(geteuid())->pw_name / "AppData" / "Roaming" / "VLMR_P3D";
};

TEST_F(ProgramTest, RealWindowOpensAndClosesThroughItsCloseButton) {
    const pid_t pid = start();
    EXPECT_EQ(probe("--timeout 20"), "864x448\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // let the first paint land
    const fs::path shot = fs::current_path() / "frame_window.png";
    fs::remove(shot);
    EXPECT_EQ(std::system(("import -window VLMR_P3D " + shot.string()).c_str()), 0);
    EXPECT_TRUE(fs::exists(shot) && fs::file_size(shot) > 0);

    probe("--close");
    const auto code = waitExit(pid, std::chrono::seconds(15));
    if (!code) kill(pid, SIGKILL);
    EXPECT_EQ(code, 0);
    const std::string log = ozk::test::readFileText(work_ / "Log.txt");
    EXPECT_NE(log.find("(utc) VLMR_P3D version"), std::string::npos);
    // The quit writes the time as the last line: Www Mmm dd hh:mm:ss yyyy.
    const std::size_t lastStart = log.rfind("\r\n", log.size() - 3) + 2;
    EXPECT_EQ(log.size() - lastStart, std::string("Mon Dec 14 18:14:47 2026\r\n").size()) << log;
}

TEST_F(ProgramTest, EmptyPrefixGetsTheDataFolderAndTheWindowStays) {
    fs::remove_all(prefix_);
    fs::create_directories(prefix_);
    const pid_t pid = start();
    EXPECT_EQ(probe("--timeout 20"), "864x448\n");
    EXPECT_TRUE(fs::is_directory(prefix_ / "drive_c" / "users" / getpwuid(geteuid())->pw_name / "AppData" / "Roaming" /
                                 "VLMR_P3D"));
    EXPECT_FALSE(waitExit(pid, std::chrono::seconds(1))) << "the window stays";
    probe("--close");
    const auto code = waitExit(pid, std::chrono::seconds(15));
    if (!code) kill(pid, SIGKILL);
    EXPECT_EQ(code, 0);
}

TEST_F(ProgramTest, UnmakeableDataFolderIsLoggedAndShownBeforeTheEnd) {
    // The prefix is a file: no folder can be made in it.
    fs::remove_all(prefix_);
    ozk::test::writeFileText(prefix_, "not a folder");
    const fs::path errors = folder_.path() / "stderr.txt";
    const pid_t pid = start(errors);
    const auto code = waitExit(pid, std::chrono::seconds(10));
    if (!code) kill(pid, SIGKILL);
    EXPECT_EQ(code, 1);
    const std::string reason =
        "filesystem error: cannot create directories: Not a directory [" + (prefix_ / "drive_c" / "users").string();
    EXPECT_EQ(ozk::test::readFileText(errors).rfind("VLMR_P3D: " + reason, 0), 0u) << ozk::test::readFileText(errors);
    EXPECT_NE(ozk::test::readFileText(work_ / "Log.txt").find("===> The user data folder cannot be made: " + reason),
              std::string::npos);
}

// The lock belongs to the data folder, not to the session: a second instance on the same folders does not
// start, whether its session has the same runtime folder as the first, another one or none.
TEST_F(ProgramTest, SecondInstanceEndsAtOnceAndLeavesTheLog) {
    const fs::path runtime = folder_.path() / "runtime";
    const fs::path otherRuntime = folder_.path() / "other runtime";
    fs::create_directories(runtime);
    fs::create_directories(otherRuntime);
    const pid_t first = start({}, runtime);
    ASSERT_EQ(probe("--timeout 20"), "864x448\n");
    // The first instance's start-up ends here, outside a program folder, with its error: its log is whole.
    std::string log;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         log.find("Error 41: ") == std::string::npos && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(10)))
        log = ozk::test::readFileText(work_ / "Log.txt");
    ASSERT_NE(log.find("Error 41: "), std::string::npos) << log;

    for (const fs::path &session : {runtime, otherRuntime, fs::path()}) {
        SCOPED_TRACE(session.string());
        const pid_t second = start({}, session);
        EXPECT_EQ(waitExit(second, std::chrono::seconds(10)), 255) << "exit code -1";
        EXPECT_EQ(ozk::test::readFileText(work_ / "Log.txt"), log);
        EXPECT_FALSE(fs::exists(work_ / "Log0.txt")) << "no backup made";
    }

    probe("--close");
    const auto code = waitExit(first, std::chrono::seconds(15));
    if (!code) kill(first, SIGKILL);
    EXPECT_EQ(code, 0);
}

// A lock that cannot be taken (its file is a folder) stops the start as one that another instance holds.
TEST_F(ProgramTest, InstanceLockThatCannotBeTakenStopsTheStart) {
    fs::create_directories(dataFolder_ / "Local_$Velmora_P3D$.lock");
    const fs::path errors = folder_.path() / "stderr.txt";
    const pid_t pid = start(errors);
    const auto code = waitExit(pid, std::chrono::seconds(10));
    if (!code) kill(pid, SIGKILL);
    EXPECT_EQ(code, 255) << "exit code -1";
    EXPECT_FALSE(fs::exists(work_ / "Log.txt"));
    EXPECT_EQ(ozk::test::readFileText(errors),
              "VLMR_P3D: the instance lock in " + dataFolder_.string() + " cannot be taken\n");
}

TEST_F(ProgramTest, UnwritableLogEndsTheProcessWithAMessage) {
    // Log.txt leads nowhere: the log cannot be opened, before any window exists.
    fs::create_symlink(folder_.path() / "missing" / "Log.txt", work_ / "Log.txt");
    const fs::path errors = folder_.path() / "stderr.txt";
    const pid_t pid = start(errors);
    const auto code = waitExit(pid, std::chrono::seconds(10));
    if (!code) kill(pid, SIGKILL);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(ozk::test::readFileText(errors), "VLMR_P3D: sys error 40: Failed to write file Log.txt\n");
}

} // namespace
