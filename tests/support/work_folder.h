// A fresh temporary folder as the current folder for a scope, with the program's log open in it, so a
// test can read back the lines it caused.
#pragma once

#include "tests/support/temp_folder.h"

#include <filesystem>
#include <string>

namespace ozk::test {

// Opens Log.txt in the new folder after the switch, and closes it before switching back.
class WorkFolder {
public:
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;
    const std::filesystem::path &path() const { return folder_.path(); }

private:
    TempFolder folder_;
    CurrentFolder current_;
};

// The text of Log.txt in the current folder so far, read under the log's lock so no line is cut.
std::string logFileText();

} // namespace ozk::test
