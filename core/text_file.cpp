/*
 * Reads files into vectors of lines and writes text with CR LF line ends. The first two bytes of a
 * file choose the way in: UTF-16 is converted to UTF-8 line by line, other bytes pass through as
 * they are. Writing happens in a callback handed to gf_writeFile, which opens, fills and closes
 * the target. Write errors gather in the stream's state and come out only as the result of the
 * close.
 */
#include "core/text_file.h"

#include "core/log.h"
#include "platform/utf.h"
#include "run_state/status_line.h"

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// The error the system reports for a sequence with no Unicode mapping.
constexpr int noUnicodeTranslation = 1113;

// Takes off one CR at most, so a line ending in CR CR keeps the first.
void lf_dropCr(std::string &line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

// UTF-16 in the file's byte order: a mark chooses it (and is dropped), else the encoding's.
bool lf_readUtf16Lines(bool bigEndian, const fs::path &path, std::vector<std::string> &lines) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) return false;
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::size_t at = 0;
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
        if (b0 == 0xFF && b1 == 0xFE) {
            bigEndian = false;
            at = 2;
        } else if (b0 == 0xFE && b1 == 0xFF) {
            bigEndian = true;
            at = 2;
        }
    }
    std::u16string units;
    for (; at + 1 < bytes.size(); at += 2) {
        // The byte order decides which of the pair is high: 00 41 in big-endian and 41 00 in
        // little-endian both give the unit 0x0041.
        const auto hi = static_cast<unsigned char>(bytes[bigEndian ? at : at + 1]);
        const auto lo = static_cast<unsigned char>(bytes[bigEndian ? at + 1 : at]);
        units.push_back(static_cast<char16_t>(hi << 8 | lo));
    }
    // The loop takes whole pairs only. In a file of 5 bytes with a mark, at goes from 2 to 4 and
    // one byte is left over; it fails the read after the lines are appended.
    const bool oddByte = at < bytes.size();

    std::size_t start = 0;
    while (start < units.size()) {
        std::size_t end = units.find(u'\n', start);
        // The last line needs no line feed. A file that does end in one gives no extra empty line,
        // as start then equals the size.
        if (end == std::u16string::npos) end = units.size();
        auto line = win32::utf16ToUtf8(std::u16string_view(units).substr(start, end - start));
        if (!line) {
            gf_showMessage(fmt::format("conversion from error from utf16 to utf8, code: {}", noUnicodeTranslation),
                           true);
            return false;
        }
        lf_dropCr(*line);
        lines.push_back(std::move(*line));
        start = end + 1;
    }
    if (oddByte) {
        gf_showMessage(fmt::format("conversion from error from utf16 to utf8, code: {}", noUnicodeTranslation), true);
        return false;
    }
    return true;
}

} // namespace

namespace ozk {

TextInFile::~TextInFile() {
    close();
}

bool TextInFile::open(const fs::path &path) {
    stream_.open(path, std::ios::in | std::ios::binary);
    return stream_.is_open();
}

void TextInFile::readLines(std::vector<std::string> &lines) {
    std::string line;
    while (std::getline(stream_, line)) {
        lf_dropCr(line);
        lines.push_back(line);
    }
    // Reaching the end of the file leaves the end and fail bits set.
    stream_.clear();
}

void TextInFile::close() {
    if (stream_.is_open()) stream_.close();
}

TextOutFile::~TextOutFile() {
    close();
}

bool TextOutFile::open(const fs::path &path) {
    stream_.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
    return stream_.is_open();
}

// As a text-mode stream: every line feed in the text goes out as CR LF.
void TextOutFile::write(std::string_view text) {
    for (auto lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n')) {
        stream_ << text.substr(0, lf);
        lineBreak();
        text.remove_prefix(lf + 1);
    }
    stream_ << text;
}
void TextOutFile::lineBreak() {
    stream_ << "\r\n";
}

// The state is asked after the close because buffered bytes may go out only then. Earlier write
// failures count too, since their bits stay set. A stream that is not open gives false, so a
// second close does as well.
bool TextOutFile::close() {
    if (!stream_.is_open()) return false;
    stream_.flush();
    stream_.close();
    return !stream_.fail();
}

// The result points into this object's own lines: the next read that opens its file changes them.
// When the open fails, the lines of an earlier read are still there.
const std::vector<std::string> *TextFileLines::read(int n) {
    TextInFile file;
    if (!file.open(path)) return nullptr;
    lines.clear();
    // A negative hint becomes 0, since cast to an unsigned size it would be huge and make reserve
    // throw.
    lines.reserve(static_cast<std::size_t>(std::max(n, 0)));
    file.readLines(lines);
    file.close();
    return lines.empty() ? nullptr : &lines;
}

} // namespace ozk

ozk::TextEncoding gf_detectTextEncoding(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        gf_logText(fmt::format("cannot open file {} for character encoding, err: {}", path.string(), errno));
        return ozk::TextEncoding::none_found;
    }
    unsigned char mark[2] = {};
    file.read(reinterpret_cast<char *>(mark), 2);
    const bool twoBytes = file.gcount() == 2;
    file.close();
    // An empty or one-byte file has no room for a mark and counts as ANSI.
    if (!twoBytes) return ozk::TextEncoding::ANSI;
    if (mark[0] == 0xFF && mark[1] == 0xFE) return ozk::TextEncoding::Unicode;
    if (mark[0] == 0xFE && mark[1] == 0xFF) return ozk::TextEncoding::Unicode_big_endian;
    if (mark[0] == 0xEF && mark[1] == 0xBB) return ozk::TextEncoding::UTF8_with_BOM;
    return ozk::TextEncoding::ANSI;
}

bool gf_readTextFileLines(ozk::TextEncoding encoding, const fs::path &path, std::vector<std::string> &lines) {
    if (encoding == ozk::TextEncoding::Unicode || encoding == ozk::TextEncoding::Unicode_big_endian)
        return lf_readUtf16Lines(encoding == ozk::TextEncoding::Unicode_big_endian, path, lines);
    ozk::TextInFile file;
    if (!file.open(path)) return false;
    // The mark is in this file's first line, not the vector's: with 4 lines already there, it is
    // cut from lines[4]. An empty file adds no line to cut.
    const std::size_t first = lines.size();
    file.readLines(lines);
    if (encoding == ozk::TextEncoding::UTF8_with_BOM && lines.size() > first)
        lines[first].erase(0, std::min<std::size_t>(3, lines[first].size()));
    return true;
}

bool gf_readExtTextFileToStringVector(const fs::path &path, std::vector<std::string> &lines) {
    try {
        const ozk::TextEncoding encoding = gf_detectTextEncoding(path);
        if (encoding == ozk::TextEncoding::none_found) return false;
        return gf_readTextFileLines(encoding, path, lines);
    } catch (const std::exception &e) {
        gf_logText(fmt::format("gf_readExtTextFileToStringVector {}", e.what()));
        return false;
    }
}

namespace {

// Opens a TextOutFile on the target, lets write fill it and closes it; false when a byte was lost.
template <class Write> bool lf_writeTextFile(const fs::path &path, ozk::FileWrite how, Write write) {
    return gf_writeFile(path, how, [&](const fs::path &target) {
        ozk::TextOutFile file;
        if (!file.open(target)) return false;
        // The callback returns nothing to test, as a failed output stays recorded in the stream
        // until close reports it.
        write(file);
        return file.close();
    });
}

template <class Texts> bool lf_writeLines(const Texts &texts, const fs::path &path, ozk::FileWrite how) {
    return lf_writeTextFile(path, how, [&](ozk::TextOutFile &file) {
        for (const auto &text : texts) {
            file.write(text);
            file.lineBreak();
        }
    });
}

} // namespace

bool gf_writeTextFile(std::string_view text, const fs::path &path, bool withLineBreak, ozk::FileWrite how) {
    return lf_writeTextFile(path, how, [&](ozk::TextOutFile &file) {
        file.write(text);
        // Added whatever the text ends with: a text already ending in a line feed gets an empty
        // line after it.
        if (withLineBreak) file.lineBreak();
    });
}

bool gf_writeLines(std::span<const std::string> texts, const fs::path &path, ozk::FileWrite how) {
    return lf_writeLines(texts, path, how);
}
bool gf_writeLines(std::initializer_list<std::string_view> texts, const fs::path &path, ozk::FileWrite how) {
    return lf_writeLines(texts, path, how);
}
