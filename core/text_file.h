// Text files in the encodings the simulator's files come in, read into lines of 8-bit text (UTF-8
// for Unicode files), and the program's own text files, written with CR LF line ends.
#pragma once

#include "core/file_write.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ozk {

enum class TextEncoding {
    ANSI = 0,               // no byte-order mark: bytes as they are
    Unicode = 1,            // UTF-16, FF FE
    Unicode_big_endian = 2, // UTF-16, FE FF
    UTF8_with_BOM = 3,      // EF BB
    UTF8_without_BOM = 4,   // never detected; read as ANSI
    none_found = 5,         // the file cannot be opened
};

// An input file whose lines end in LF or CR LF; the CR is never kept.
class TextInFile {
public:
    virtual ~TextInFile();
    bool open(const std::filesystem::path &path);
    // Appends every line, without its line end, then clears the stream's state.
    void readLines(std::vector<std::string> &lines);
    void close();

private:
    std::ifstream stream_;
};

// An output file, truncated on open; every line break, and every line feed in a written text, is
// written as CR LF.
class TextOutFile {
public:
    virtual ~TextOutFile();
    bool open(const std::filesystem::path &path);
    void write(std::string_view text);
    void lineBreak();
    // Flushes and closes; false when some byte written since the open did not reach the file.
    bool close();

private:
    std::ofstream stream_;
};

struct TextFileLines {
    std::filesystem::path path;
    std::vector<std::string> lines;

    // All lines of the file (n is a size hint); null when it cannot be opened or holds no line.
    const std::vector<std::string> *read(int n);
};

// How a read shows a failure to the user (the status line's message), handed down by its caller.
using ShowMessage = void (*)(std::string_view text, bool log);

} // namespace ozk

// By the first two bytes; none_found (and a log line) when the file cannot be opened.
ozk::TextEncoding gf_detectTextEncoding(const std::filesystem::path &path);
// Appends the file's lines read in the encoding. False when it cannot be opened or a UTF-16 line is
// invalid (shown through show, and logged; the lines before it stay).
bool gf_readTextFileLines(ozk::TextEncoding encoding, const std::filesystem::path &path,
                          std::vector<std::string> &lines, ozk::ShowMessage show);
// Detection and reading in one; a failure of either gives false.
bool gf_readExtTextFileToStringVector(const std::filesystem::path &path, std::vector<std::string> &lines,
                                      ozk::ShowMessage show);

// The writers are true only when every byte reached the file (a full disk gives false); how: see
// gf_writeFile.
bool gf_writeTextFile(std::string_view text, const std::filesystem::path &path, bool withLineBreak,
                      ozk::FileWrite how = ozk::FileWrite::inPlace);
// Each text followed by a line break.
bool gf_writeLines(std::span<const std::string> texts, const std::filesystem::path &path,
                   ozk::FileWrite how = ozk::FileWrite::inPlace);
bool gf_writeLines(std::initializer_list<std::string_view> texts, const std::filesystem::path &path,
                   ozk::FileWrite how = ozk::FileWrite::inPlace);
