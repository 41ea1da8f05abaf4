/*
 * Finds one key in the text of a registry file and keeps its text values. The file text is cut
 * into logical lines, each section header is decoded and normalised for comparison with the wanted
 * path, and value lines count only while the wanted section is current. Names and paths go through
 * the same lower-casing when stored and when looked up, which is what makes the comparison
 * case-blind. Lines that cannot be decoded are passed over without failing the whole read.
 */
#include "platform/winreg/winreg.h"

#include "platform/paths.h"
#include "platform/utf.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace winreg {

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters
// stay intact.
char lf_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lf_lowerText(std::string_view text) {
    std::string lower(text);
    for (char &c : lower)
        c = lf_lower(c);
    return lower;
}

int lf_hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads an escaped text from text[pos] up to the unescaped end character, as Wine writes names and
// values: C escapes, \xH (one to four hex digits, a UTF-16 unit) and \o (one to three octal digits).
// pos ends just after the end character; none when the text ends first or is no valid Unicode.
std::optional<std::string> lf_readEscaped(std::string_view text, std::size_t &pos, char end) {
    // Collected as UTF-16 because an escape may give just half of a surrogate pair: \xd83d\xde00
    // is one character. Pairing is therefore checked only when the end character is reached.
    std::u16string units;
    std::string rawRun; // bytes above 0x7F as they stand, taken as UTF-8
    const auto flushRaw = [&]() -> bool {
        if (rawRun.empty()) return true;
        const auto converted = win32::utf8ToUtf16(rawRun);
        rawRun.clear();
        if (!converted) return false;
        units += *converted;
        return true;
    };
    while (pos < text.size()) {
        const char c = text[pos++];
        if (static_cast<unsigned char>(c) >= 0x80) {
            rawRun += c;
            continue;
        }
        // Raw bytes are converted as a run, since a single byte of a multi-byte character is not
        // valid alone. Flushing before any ASCII character is handled keeps the units in their
        // written order.
        if (!flushRaw()) return std::nullopt;
        if (c == end) {
            const auto utf8 = win32::utf16ToUtf8(units);
            if (!utf8) return std::nullopt;
            return *utf8;
        }
        // A backslash that is the very last character has nothing to escape and is taken as it
        // stands.
        if (c != '\\' || pos >= text.size()) {
            units += static_cast<char16_t>(c);
            continue;
        }
        const char e = text[pos++];
        switch (e) {
        case 'a':
            units += u'\a';
            break;
        case 'b':
            units += u'\b';
            break;
        case 'e':
            units += u'\x1b';
            break;
        case 'f':
            units += u'\f';
            break;
        case 'n':
            units += u'\n';
            break;
        case 'r':
            units += u'\r';
            break;
        case 't':
            units += u'\t';
            break;
        case 'v':
            units += u'\v';
            break;
        case 'x': {
            unsigned value = 0;
            int digits = 0;
            // Takes as many hex digits as follow, up to four, so \x41b is the one unit 0x41B and
            // not "A" followed by "b". With no digit at all the escape yields a plain x.
            for (; digits < 4 && pos < text.size() && lf_hexDigit(text[pos]) >= 0; ++digits)
                value = value * 16 + static_cast<unsigned>(lf_hexDigit(text[pos++]));
            units += digits == 0 ? u'x' : static_cast<char16_t>(value);
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                unsigned value = static_cast<unsigned>(e - '0');
                // The first digit is already in value, so at most two more follow: \101 gives 65,
                // "A". The largest, \777, is 511 and fits one unit.
                for (int digits = 1; digits < 3 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7'; ++digits)
                    value = value * 8 + static_cast<unsigned>(text[pos++] - '0');
                units += static_cast<char16_t>(value);
            } else {
                // Other escaped characters stand for themselves. An escaped quote, bracket or
                // backslash lands here and so never ends the text.
                units += static_cast<char16_t>(static_cast<unsigned char>(e));
            }
        }
    }
    return std::nullopt;
}

// The file's lines, a line ending in a backslash joined with the next one (hex values go on so).
std::vector<std::string> lf_logicalLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    std::size_t pos = 0;
    // With <= a text ending in a newline yields one more, empty line, which tryOpenIn skips. The
    // last piece sets pos to size + 1, which ends the loop.
    while (pos <= text.size()) {
        std::size_t next = text.find('\n', pos);
        if (next == std::string_view::npos) next = text.size();
        std::string_view line = text.substr(pos, next - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Only a continuation loses its leading blanks, as they are mere indentation there; a line
        // that starts afresh keeps them.
        if (!current.empty()) {
            const std::size_t first = line.find_first_not_of(" \t");
            line = first == std::string_view::npos ? std::string_view{} : line.substr(first);
        }
        current += line;
        // On the last line a trailing backslash stays, because there is no next line to join and
        // current would otherwise never be stored.
        if (!current.empty() && current.back() == '\\' && next < text.size()) {
            current.pop_back();
        } else {
            lines.push_back(std::move(current));
            current.clear();
        }
        pos = next + 1;
    }
    return lines;
}

// A key path with single backslashes, lower-cased, without a leading or trailing separator.
std::string lf_keyPath(std::string_view path) {
    std::string out;
    for (char c : path) {
        if (c == '/') c = '\\';
        // Drops a separator at the start or right after another one, so /Software//Maker becomes
        // software\maker.
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += lf_lower(c);
    }
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

} // namespace

std::filesystem::path hiveFile(Hive hive) {
    return paths::winePrefix() / (hive == Hive::localMachine ? "system.reg" : "user.reg");
}

std::optional<RegKey> RegKey::tryOpen(Hive hive, std::string_view subKey) {
    // Binary mode hands over the bytes unchanged; lf_logicalLines strips a carriage return itself.
    // The file is read anew on each call, and the returned key does not follow later changes to
    // it.
    std::ifstream in(hiveFile(hive), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) return std::nullopt;
    return tryOpenIn(text.str(), subKey);
}

std::optional<RegKey> RegKey::tryOpenIn(std::string_view fileText, std::string_view subKey) {
    const std::string wanted = lf_keyPath(subKey);
    std::optional<RegKey> key;
    // Set anew by each section header. A header that cannot be decoded clears it, so the values
    // below that header are not credited to the section before.
    bool inWanted = false;
    for (const std::string &line : lf_logicalLines(fileText)) {
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        std::size_t pos = 1;
        if (line[0] == '[') {
            // Reading stops at the first unescaped bracket, so the stamp behind it plays no part.
            const auto path = lf_readEscaped(line, pos, ']');
            const std::string found = path ? lf_keyPath(*path) : std::string();
            inWanted = path && found == wanted;
            // A key is there too when only keys below it are written out.
            const bool below = path && found.size() > wanted.size() && found.compare(0, wanted.size(), wanted) == 0 &&
                               found[wanted.size()] == '\\';
            // For software\maker, a header software\maker\product creates the key, but
            // software\makerx does not, lacking the separator at that place. An existing key is
            // kept, so a later header does not discard values already read.
            if ((inWanted || below) && !key) key = RegKey{};
            continue;
        }
        // Past this point key holds a value, since the header that set inWanted also created it.
        if (!inWanted) continue;
        std::string name;
        // Both forms leave pos at the expected equals sign: right after @, or just past the
        // closing quote. For @ the name stays empty, which is the map key of the default value.
        if (line[0] == '@') {
            pos = 1;
        } else if (line[0] == '"') {
            const auto read = lf_readEscaped(line, pos, '"');
            if (!read) continue;
            name = *read;
        } else {
            continue;
        }
        if (pos >= line.size() || line[pos] != '=') continue;
        std::string_view value = std::string_view(line).substr(pos + 1);
        // Only these two typed forms are unwrapped. Others, such as dword: or str(7):, keep their
        // prefix and fail the quote test below. Variables in a str(2) text are not expanded.
        for (std::string_view prefix : {"str(1):", "str(2):"})
            if (value.substr(0, prefix.size()) == prefix) value.remove_prefix(prefix.size());
        if (value.empty() || value[0] != '"') continue; // not a text value
        std::size_t valuePos = 1;
        const auto text = lf_readEscaped(value, valuePos, '"');
        // A text that fails to decode loses just this value. When names differ only in ASCII case
        // or repeat, the last one wins.
        if (text) key->texts_[lf_lowerText(name)] = *text;
    }
    return key;
}

std::optional<std::string> RegKey::tryGetStringValue(std::string_view name) const {
    // An empty name finds the default value. A value that is present but empty comes back as an
    // empty text, not as none.
    const auto it = texts_.find(lf_lowerText(name));
    if (it == texts_.end()) return std::nullopt;
    return it->second;
}

} // namespace winreg
