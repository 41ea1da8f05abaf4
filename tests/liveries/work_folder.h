// A fresh working folder with its own log for one test, and how often a line stands in the log so far.
#pragma once

#include "tests/support/work_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace ozk::test {

class WorkFolderTest : public ::testing::Test {
protected:
    static std::size_t logCount(const std::string &line) {
        const std::string log = logFileText();
        std::size_t count = 0;
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
            ++count;
        }
        return count;
    }

private:
    WorkFolder folder_;
};

} // namespace ozk::test
