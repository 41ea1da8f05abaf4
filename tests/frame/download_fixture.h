// The stand-in download server on 127.0.0.1 serving a folder of its own, with downloadBaseUrl pointing
// at it, beside a headless main window's working folder.
#pragma once

#include "tests/support/frame_fixture.h"

#include "core/settings.h"
#include "run_state/status_line.h"
#include "standins/download_server/download_server.h"
#include "tests/support/temp_folder.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

namespace frame_test {

using ozk::test::readFileText;
using ozk::test::writeFileText;

inline constexpr std::string_view programVersionPath = "/downloads/release/version_P3D.json";
inline constexpr std::string_view aigVersionPath = "/downloads/aig/version.json";
inline constexpr std::string_view dbaseVersionPath = "/downloads/dbase/version.json";
inline constexpr std::string_view archiveVersionPath = "/downloads/archive/p3d/version.json";
inline constexpr std::string_view aigPath = "/downloads/aig/AIG-regcodes.xml";
inline constexpr std::string_view dbasePath = "/downloads/dbase/dbase.xml";
inline constexpr std::string_view archivePath = "/downloads/archive/p3d/archive.zip";

// Tests put files below root_ with serve(), run the program's download code against server_, then
// compare the working folder with what requested() finds.
class DownloadTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        resetVersions();
        downloadBaseUrl.set(server_.baseUrl());
        std::filesystem::create_directories("input");
    }
    // The version settings and downloadBaseUrl are globals that outlive the test, so they are put
    // back here; the next test would otherwise start with the address of a server that is gone.
    void TearDown() override {
        resetVersions();
        downloadBaseUrl.set(downloadBaseUrl.defaultValue);
        FrameTest::TearDown();
    }
    static void resetVersions() {
        // The list holds addresses because a braced list of the settings themselves would hold
        // copies, and set() would not reach the globals.
        for (ozk::StrParam *version : {&ARCHIVE_VERSION, &DBASE_VERSION, &AIG_VERSION})
            version->set("");
    }

    // The file the server answers the path with; an empty version leaves the path unserved.
    void serve(std::string_view path, std::string_view content) {
        // Joining an absolute path drops the left side: root / "/downloads/x" is just
        // "/downloads/x". relative_path() takes off the leading slash so that the file lands below
        // root_.
        ozk::test::writeFileText(root_.path() / std::filesystem::path(path).relative_path(), content);
    }
    void serveVersion(std::string_view path, std::string_view version) {
        if (!version.empty()) serve(path, version);
    }
    std::filesystem::path served(std::string_view path) const {
        return root_.path() / std::filesystem::path(path).relative_path();
    }
    bool requested(std::string_view path) const {
        const auto all = server_.requests();
        return std::find(all.begin(), all.end(), path) != all.end();
    }

    // root_ has to stay declared before server_: members are built in this order and destroyed in
    // reverse, so the folder outlives the server that reads it.
    ozk::test::TempFolder root_;
    ozk::dlstandin::DownloadServer server_{root_.path()};
};

inline bool contains(const std::string &text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

} // namespace frame_test
