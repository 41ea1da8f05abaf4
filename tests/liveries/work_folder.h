// A fresh working folder with its own log and an empty status line for one test, how often a line stands
// in the log so far, and the lines of a file written in it.
#pragma once

#include "run_state/status_line.h"
#include "tests/support/work_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ozk::test {

class WorkFolderTest : public ::testing::Test {
protected:
    // An error an earlier test left would hold back every message.
    WorkFolderTest() { gf_clearStatusLine(); }

    static std::size_t logCount(const std::string &line) {
        const std::string log = logFileText();
        std::size_t count = 0;
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
            ++count;
        }
        return count;
    }
    // The lines of a file the program wrote (CR LF ends).
    static std::vector<std::string> fileLines(const std::filesystem::path &path) {
        std::vector<std::string> result;
        const std::string text = readFileText(path);
        for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
            result.push_back(text.substr(at, end - at));
        }
        return result;
    }

private:
    WorkFolder folder_;
};

} // namespace ozk::test
