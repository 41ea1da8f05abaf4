// vlmr-dl as the demo starts it: a process that serves its folder until it is interrupted.
#include "download_fixture.h"

#include "frame/downloads.h"
#include "tests/support/stand_in_process.h"
#include "tests/support/temp_folder.h"

#include <sys/wait.h>

namespace frame_test {
namespace {

TEST_F(FrameTest, DownloadServerProgramServesItsFolderWithFaults) {
    ozk::test::TempFolder root;
    ozk::test::writeFileText(root.path() / "downloads" / "dbase" / "version.json", "5.2.0\r\n");
    ozk::test::writeFileText(root.path() / "downloads" / "dbase" / "dbase.xml", "<dbase/>");
    // Port 0 leaves the choice of a free port to the system, so the number has to come back from
    // the process before the base URL can be built. The fault covers dbase.xml alone; the version
    // file next to it is still answered.
    ozk::test::StandInProcess server(
        VLMR_DL_PROGRAM, {"--root", root.path().string(), "--port", "0", "--fail", "/downloads/dbase/dbase.xml=500"});
    ASSERT_TRUE(server.port()) << server.firstLine();
    downloadBaseUrl.set(fmt::format("http://127.0.0.1:{}", *server.port()));

    EXPECT_EQ(gf_fetchDbaseVersion(), (ozk::Version{5, 2, 0}));
    const CurlHandle handle = gf_curlEasyInit();
    EXPECT_FALSE(gf_downloadFile(handle.get(), gf_downloadUrl("/downloads/dbase/dbase.xml"), "dbase.xml", false));
    EXPECT_TRUE(contains(logFileText(), "download error: HTTP status 500"));
    downloadBaseUrl.set(downloadBaseUrl.defaultValue);

    server.interrupt();
    const int status = server.wait();
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is asked first. A process
    // that the signal itself killed fails here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
} // namespace frame_test
