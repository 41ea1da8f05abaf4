/*
 * Opens and closes the log with the scope, and flushes its buffered lines to Log.txt before
 * reading them.
 */
#include "tests/support/work_folder.h"

#include "core/log.h"

#include <mutex>

namespace ozk::test {

WorkFolder::WorkFolder() : current_(folder_.path()) {
    gf_openLog();
}

WorkFolder::~WorkFolder() {
    gf_closeLog();
}

std::string logFileText() {
    std::lock_guard lock(logFile.mutex);
    logFile.stream.flush();
    return readFileText("Log.txt");
}

} // namespace ozk::test
