#include "core/log.h"

#include "core/errors.h"
#include "core/helpers.h"

#include <fmt/format.h>

namespace fs = std::filesystem;

ozk::LogFile logFile;

namespace ozk {
LogFile::~LogFile() {
    std::lock_guard lock(mutex);
    if (stream.is_open()) stream.close();
}
} // namespace ozk

namespace {

constexpr const char *logPath = "Log.txt";
constexpr std::string_view indent = "          ";

// Copies Log0 over Log00, then the log over Log0; nothing is moved.
void lf_backupFile(const std::string &path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos) return;
    const std::string first = path.substr(0, dot) + "0" + path.substr(dot);
    const std::string second = path.substr(0, dot) + "00" + path.substr(dot);
    if (fs::exists(first)) fs::copy_file(first, second, fs::copy_options::overwrite_existing);
    if (fs::exists(path)) fs::copy_file(path, first, fs::copy_options::overwrite_existing);
}

// Writes the text with every line feed as CR LF, as a text-mode stream of the Windows program does.
void lf_writeText(std::string_view text) {
    for (auto lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n')) {
        logFile.stream << text.substr(0, lf) << "\r\n";
        text.remove_prefix(lf + 1);
    }
    logFile.stream << text;
}

// Every line is flushed at once, so a crash loses nothing already logged. Called with the log mutex.
void lf_writeLocked(std::string_view prefix, std::string_view text) {
    if (!logFile.stream.is_open()) return;
    logFile.stream << prefix;
    lf_writeText(text);
    logFile.stream << "\r\n";
    logFile.stream.flush();
}

void lf_writeLine(std::string_view prefix, std::string_view text) {
    std::lock_guard lock(logFile.mutex);
    lf_writeLocked(prefix, text);
}

} // namespace

void gf_openLog() {
    lf_backupFile(logPath);
    const std::string header = fmt::format("{} (utc) {} version {} for {}", gf_utcTimeText(), "VLMR_P3D",
                                           programVersion.toString(), "Prepar3D v5/v6");
    // The header is written under the same lock as the open, so it is the first line whatever other threads log.
    std::lock_guard lock(logFile.mutex);
    logFile.stream.open(logPath, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!logFile.stream.is_open()) {
        logFile.stream.clear();
        throw ozk::SysErrorException(40, fmt::format("Failed to write file {}", logPath));
    }
    lf_writeLocked({}, header);
}

void gf_closeLog() {
    const std::string last = gf_utcTimeText();
    std::lock_guard lock(logFile.mutex);
    lf_writeLocked({}, last);
    if (logFile.stream.is_open()) logFile.stream.close();
}

void gf_logText(std::string_view text) {
    lf_writeLine({}, text);
}
void gf_logMarked(std::string_view text) {
    lf_writeLine(logMarker, text);
}
void gf_logIndented(std::string_view text) {
    lf_writeLine(indent, text);
}

std::size_t gf_countFiles(const fs::path &folder) {
    if (!fs::exists(folder)) return 0;
    std::size_t count = 0;
    std::error_code error; // an entry whose status cannot be had is not counted
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.is_regular_file(error)) ++count;
    return count;
}
