/*
 * Small text, number and time helpers that other code builds on. The splitters trim each field
 * through gf_trim, and the number readers follow the rules of the standard stoi and stof but work
 * on a string_view, so a piece of a longer text needs no copy. Time texts are all in UTC and share
 * one conversion. Half-hour sets travel as a 64-bit mask in memory and as a comma list in text,
 * with a pair of functions to convert between them.
 */
#include "core/helpers.h"

#include "core/log.h"
#include "platform/clock.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <ctime>
#include <stdexcept>

namespace {

// Vertical tab and form feed are not in this set, though lf_numberStart skips them.
constexpr std::string_view blanks = " \t\n\r";
constexpr const char *dayAbbreviations[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char *monthAbbreviations[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Empty fields inside the text are kept, but a separator at the very end adds none: "a,,b," gives
// "a", "" and "b". An empty text gives no fields.
std::vector<std::string> lf_splitAt(std::string_view text, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find(separator, start);
        if (end == std::string_view::npos) {
            fields.push_back(gf_trim(text.substr(start)));
            break;
        }
        fields.push_back(gf_trim(text.substr(start, end - start)));
        start = end + 1;
    }
    return fields;
}

// gmtime_r fills the caller's own struct; gmtime would share one static buffer between threads.
std::tm lf_utc(std::int64_t t) {
    const auto time = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&time, &tm);
    return tm;
}

} // namespace

std::string gf_trim(std::string_view text) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> gf_splitAtCommas(std::string_view text) {
    return lf_splitAt(text, ',');
}
std::vector<std::string> gf_splitAtSemicolons(std::string_view text) {
    return lf_splitAt(text, ';');
}

// "a, b ,c" becomes "a,b,c". A text without blanks is left exactly as it is, so "a,b," keeps its
// last comma while "a, b," loses it.
void gf_normalizeCommaList(std::string &text) {
    if (text.empty() || text.find_first_of(blanks) == std::string::npos) return;
    std::string joined;
    for (const auto &field : gf_splitAtCommas(text)) {
        joined += field;
        joined += ',';
    }
    if (!joined.empty()) joined.pop_back();
    text = joined;
}

// The rest is set only when there is exactly one colon: "a:b" sets it to "b", no colon clears it,
// and "a:b:c" returns "a" and leaves it unchanged. The text must not be a view into rest, which is
// changed before the text is copied.
std::string gf_splitAtColon(std::string_view text, std::string &rest) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        rest.clear();
        return std::string(text);
    }
    if (text.find(':', colon + 1) == std::string_view::npos) rest = std::string(text.substr(colon + 1));
    return std::string(text.substr(0, colon));
}

std::string gf_pathElementText(std::string_view line) {
    constexpr std::string_view open = "<Path>";
    const auto start = line.find(open);
    const auto end = line.find("</Path>");
    if (start == std::string_view::npos || end == std::string_view::npos) return {};
    const auto from = start + open.size();
    // A closing tag ahead of the opening one does not end the element, so everything after the
    // opening tag is taken.
    return std::string(end < from ? line.substr(from) : line.substr(from, end - from));
}

// Only other is raised to upper case, so the order of arguments matters: "ABC" matches "abc", but
// "abc" does not match "ABC". Letters outside a to z must be equal as bytes.
bool gf_matchesUpperCase(std::string_view text, std::string_view other) {
    if (text.size() != other.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = other[i];
        if (text[i] != (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c)) return false;
    }
    return true;
}

// Whole values lose the decimal, so 2 gives "2", while 2.96 rounds to "3.0" and keeps it.
std::string gf_numberText(float value) {
    return value == std::trunc(value) ? fmt::format("{:.0f}", value) : fmt::format("{:.1F}", value);
}

// The stars with their two blanks fill w, and the text comes on top. Width 80, pad -10 and a text
// of 10 characters give w 70, 34 stars a side and a line of 80.
std::string gf_bannerLine(int width, int pad, bool leadingBreak, bool trailingBreak, std::string_view text) {
    std::string line = leadingBreak ? "\n" : "";
    int w = width + pad;
    // Makes w even, so that w / 2 loses nothing and both sides get the same number of stars.
    if ((width - pad) % 2 != 0) ++w;
    if (text.empty()) {
        line.append(static_cast<std::size_t>(std::max(w, 0)), '*');
    } else if (static_cast<long long>(text.size()) + 2 < w) {
        const std::string stars(static_cast<std::size_t>(w / 2 - 1), '*');
        line += stars + " " + std::string(text) + " " + stars;
    } else {
        // Too long for stars on both sides: the text stands alone, uncut.
        line += text;
    }
    if (trailingBreak) line += '\n';
    return line;
}

namespace {

// The start of a number as the standard library's conversions read it: blanks (isspace) skipped and
// one sign taken; returns the index after them.
std::size_t lf_numberStart(std::string_view text, bool &negative) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    return i;
}

} // namespace

// Reading stops at the first character that is not a digit, so "12abc" gives 12; without a leading
// digit it throws.
int gf_stoi(std::string_view text) {
    bool negative;
    std::size_t i = lf_numberStart(text, negative);
    if (i == text.size() || text[i] < '0' || text[i] > '9') throw std::invalid_argument("invalid stoi argument");
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Checked at each digit so that a long run of digits cannot overflow value. One above
        // INT_MAX passes here because it is the magnitude of INT_MIN; the check after the sign
        // turns it down for positive numbers.
        if (value > static_cast<long long>(INT_MAX) + 1) throw std::out_of_range("stoi argument out of range");
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) throw std::out_of_range("stoi argument out of range");
    return static_cast<int>(value);
}

float gf_stof(std::string_view text) {
    bool negative;
    const char *first = text.data() + lf_numberStart(text, negative);
    const char *last = text.data() + text.size();
    float value = 0;
    // from_chars takes a sign of its own, which stof does not after the one already read.
    std::from_chars_result result{first, std::errc::invalid_argument};
    if (first == last || *first == '+' || *first == '-') throw std::invalid_argument("invalid stof argument");
    // from_chars accepts no "0x" prefix, so it is skipped here. Without a hex digit after it, the
    // decimal read below takes just the "0".
    if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(first[2])))
        result = std::from_chars(first + 2, last, value, std::chars_format::hex);
    if (result.ec == std::errc::invalid_argument) result = std::from_chars(first, last, value);
    if (result.ec == std::errc::invalid_argument) throw std::invalid_argument("invalid stof argument");
    if (result.ec == std::errc::result_out_of_range) throw std::out_of_range("stof argument out of range");
    return negative ? -value : value;
}

// Takes a copy because nth_element reorders it. The list must not be empty. An even count gives
// the upper of the two middle values, not their mean: 1, 2, 3, 4 gives 3.
double gf_median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The names come from the fixed tables, so the text does not change with the locale. Second 0
// gives "Thu Jan 01 00:00:00 1970".
std::string gf_utcTimeText(std::int64_t t) {
    const std::tm tm = lf_utc(t);
    return fmt::format("{} {} {:02} {:02}:{:02}:{:02} {}", dayAbbreviations[tm.tm_wday], monthAbbreviations[tm.tm_mon],
                       tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
}

std::string gf_utcTimeText() {
    return gf_utcTimeText(gf_systemSeconds());
}

std::string gf_utcClockText() {
    const std::tm tm = lf_utc(gf_systemSeconds());
    return fmt::format("{:02}:{:02}:{:02}", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string gf_utcDateText() {
    const std::tm tm = lf_utc(gf_systemSeconds());
    return fmt::format("{} {:02}, {}", monthAbbreviations[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900);
}

// Slot n sets bit n, so "0,2" gives 5. A bad piece ends the reading and is logged, and the slots
// before it stay: "3,x,5" gives only bit 3. Repeated slots change nothing in the set but count
// toward the 48 pieces.
std::uint64_t lf_hours2bitset(std::string_view text) {
    std::uint64_t set = 0;
    try {
        // Piece by piece in place: a hostile list of millions of items costs no string per item.
        std::size_t start = 0;
        for (int pieces = 0; start < text.size(); ++pieces) {
            if (pieces == 48) throw std::length_error("more than 48 half hours");
            const std::size_t comma = text.find(',', start);
            const int slot = gf_stoi(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
            if (slot < 0 || slot > 47) throw std::out_of_range("invalid bitset position");
            // The 64-bit one is needed because slots go up to 47, beyond the width of an int.
            set |= std::uint64_t{1} << slot;
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
    } catch (const std::exception &e) {
        gf_logMarked(fmt::format("exception {} in lf_hours2bitset", e.what()));
    }
    return set;
}

// Slots come out in ascending order and once each, so a list "5,3,3" read into a set returns as
// "3,5". Bits from 48 up are ignored.
std::string gf_bitset2hours(std::uint64_t set) {
    std::string text;
    for (int slot = 0; slot < 48; ++slot) {
        if (set & (std::uint64_t{1} << slot)) {
            if (!text.empty()) text += ',';
            text += std::to_string(slot);
        }
    }
    return text;
}

std::ifstream gf_openUnbuffered(const std::filesystem::path &path) {
    std::ifstream in;
    // Has to come before open, since a buffer change is not sure to take effect once the file is
    // in use. A failed open shows only in the state of the returned stream, which the caller must
    // test.
    in.rdbuf()->pubsetbuf(nullptr, 0);
    in.open(path, std::ios::binary);
    return in;
}
