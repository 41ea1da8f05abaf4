// The process log: Log.txt in the working folder, with two older copies.
#pragma once

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

namespace ozk {

class LogFile {
public:
    virtual ~LogFile();

    std::mutex mutex;
    std::ofstream stream;
};

} // namespace ozk

extern ozk::LogFile logFile;

inline constexpr std::string_view logMarker = "===> ";

// Keeps Log0.txt and Log00.txt, truncates Log.txt and writes the header line; throws sys error 40.
void gf_openLog();
// Writes the current UTC time as the last line and closes the log.
void gf_closeLog();

void gf_logText(std::string_view text);
void gf_logMarked(std::string_view text);
void gf_logIndented(std::string_view text);

// Regular files directly in a folder; 0 when the folder does not exist.
std::size_t gf_countFiles(const std::filesystem::path &folder);
