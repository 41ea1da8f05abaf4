// A fresh working folder with its own log for one test, and the log's text so far.
#pragma once

#include "core/log.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ozk::test {

class WorkFolderTest : public ::testing::Test {
protected:
    WorkFolderTest() : current_(folder_.path()) { gf_openLog(); }
    ~WorkFolderTest() override { gf_closeLog(); }

    static std::string readFile(const std::filesystem::path &path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void writeFile(const std::filesystem::path &path, const std::string &text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string logText() {
        {
            std::lock_guard lock(logFile.mutex);
            logFile.stream.flush();
        }
        return readFile("Log.txt");
    }
    static std::size_t logCount(const std::string &line) {
        const std::string log = logText();
        std::size_t count = 0;
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
            ++count;
        }
        return count;
    }

private:
    TempFolder folder_;
    CurrentFolder current_;
};

} // namespace ozk::test
