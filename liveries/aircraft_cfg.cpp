/*
 * Turns the text of an aircraft.cfg into livery records. lf_searchLiveriesinFile drives the path:
 * it reads the lines, checks the section numbers and finds one type for the whole file, and a
 * failed step gives an empty result before a section is looked at. The cut into sections then
 * passes views of the line vector to the section step. The number check and the cut share one
 * header test, so they agree on what a header is. Files meet in scannedTitles, where the walk
 * position decides, under a mutex, which file keeps a title.
 */
#include "liveries/aircraft_cfg.h"

#include "core/log.h"
#include "core/text_file.h"
#include "liveries/dbase.h"
#include "liveries/fixes.h"
#include "liveries/fltsim_section.h"
#include "liveries/scan_reports.h"
#include "run_state/status_line.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <utility>

#include <fmt/format.h>

namespace fs = std::filesystem;

namespace {

// The number a header line gets when its number cannot be read.
constexpr std::string_view unreadableNumber = "10000";
// Must stay the numeric value of unreadableNumber: lf_checkFltsimNumbering compares the parsed
// number with it to choose the wording of the report.
constexpr std::int32_t unreadableSectionNumber = 10000;
// Lines of an aircraft.cfg are some tens of bytes long: room for one line per this many bytes.
constexpr std::uintmax_t bytesPerLineHint = 24;
// A line that is no header ends a normal section when it holds a "[" at one of its first six places.
constexpr std::size_t sectionEndBracketLimit = 6;

// Compared exactly as written, so a lower case code does not match.
constexpr std::string_view manufacturerCodes[] = {"BOE", "AIB", "EMB", "BBA", "AED"};

// Blanks as a regular expression's \s: space, tab, line feed, vertical tab, form feed, carriage return.
bool lf_isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Changes ASCII letters alone, independent of the locale; bytes of other characters pass through
// unchanged.
char lf_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::size_t lf_skipBlanks(std::string_view line, std::size_t at) {
    while (at < line.size() && lf_isBlank(line[at])) {
        ++at;
    }
    return at;
}

// Whether word (lower case) stands at the place, in any letter case.
bool lf_wordAt(std::string_view line, std::size_t at, std::string_view word) {
    // Needs at to be no larger than line.size(), which holds for places that come from
    // lf_skipBlanks. A larger value would wrap the unsigned difference and let the loop read past
    // the end.
    if (line.size() - at < word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lf_lower(line[at + i]) != word[i]) {
            return false;
        }
    }
    return true;
}

// The digits of a line that is blanks, "[fltsim." in any letter case, digits, "]" and blanks.
std::string_view lf_headerDigits(std::string_view line) {
    constexpr std::string_view opening = "[fltsim.";
    std::size_t at = lf_skipBlanks(line, 0);
    if (!lf_wordAt(line, at, opening)) {
        return {};
    }
    at += opening.size();
    const std::size_t digits = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
        ++at;
    }
    // Refuses "[fltsim.]" (no digit), "[fltsim.3" (the line ends) and "[fltsim.3x]" (something
    // else before the bracket).
    if (at == digits || at == line.size() || line[at] != ']') {
        return {};
    }
    if (lf_skipBlanks(line, at + 1) != line.size()) {
        return {};
    }
    return line.substr(digits, at - digits);
}

// The view points into line or at a constant, so it must not outlive the line. "[FltSim.7]" gives
// "7", "[fltsim.x]" gives "10000" and "title=x" gives an empty view.
std::string_view lf_sectionNumberText(std::string_view line) {
    if (line.find('[') == std::string_view::npos || (line.size() >= 2 && line.starts_with("//"))) {
        return {};
    }
    if (const std::string_view digits = lf_headerDigits(line); !digits.empty()) {
        return digits;
    }
    if (line.find("[fltsim.") != std::string_view::npos || line.find("[FLTSIM.") != std::string_view::npos) {
        return unreadableNumber;
    }
    return {};
}

} // namespace

namespace ozk {

AircraftCfgFile::AircraftCfgFile(fs::path path, std::string text,
                                 std::shared_ptr<const paths::FolderListing> folderListing, std::uint64_t walkPosition)
    : path(std::move(path)), text(std::move(text)), folderListing(std::move(folderListing)),
      walkPosition(walkPosition) {
    // The members are meant here: the parameter text has already been moved from, hence
    // this->text. A text of "A\B\aircraft.cfg" gives the folder text "A\B".
    const std::size_t backslash = this->text.rfind('\\');
    folderText = backslash == std::string::npos ? std::string() : this->text.substr(0, backslash);
}

} // namespace ozk

// The key must be given in lower case, as lf_wordAt lowers the line's letters but not the key's. "
// Title = Foo Bar " with "title" gives "Foo Bar", a view into line. Because "=" must follow the
// key, "simx=1" does not answer to "sim".
std::string_view gf_keyValue(std::string_view line, std::string_view key) {
    std::size_t at = lf_skipBlanks(line, 0);
    if (!lf_wordAt(line, at, key)) {
        return {};
    }
    at = lf_skipBlanks(line, at + key.size());
    if (at == line.size() || line[at] != '=') {
        return {};
    }
    at = lf_skipBlanks(line, at + 1);
    std::size_t end = line.size();
    while (end > at && lf_isBlank(line[end - 1])) {
        --end;
    }
    const std::string_view value = line.substr(at, end - at);
    // The value is "(.*\S)": a line end inside it cannot be part of it.
    if (value.find_first_of("\r\n") != std::string_view::npos) {
        return {};
    }
    return value;
}

std::string lf_fltsimSectionNumber(std::string_view line) {
    return std::string(lf_sectionNumberText(line));
}

bool lf_checkFltsimNumbering(const std::vector<std::string> &lines, const ozk::AircraftCfgFile &file) {
    std::vector<std::int32_t> numbers;
    for (const std::string &line : lines) {
        const std::string_view text = lf_sectionNumberText(line);
        if (text.empty()) {
            continue;
        }
        std::int32_t number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // Too many digits for 32 bits, as in "[fltsim.99999999999]", end here with a log line. The
        // stand-alone "10000" of an unreadable header parses normally and is caught by the
        // sequence check below.
        if (error != std::errc() || end != text.data() + text.size()) {
            gf_logMarked(fmt::format("fltsim num {} incorrect", line));
            return false;
        }
        numbers.push_back(number);
    }
    if (numbers.empty()) {
        emptyCfgReport.append(file.text);
        return true;
    }
    // Once sorted, good numbers equal their index. 0, 1, 3 fails at index 2 and reports 3; the
    // duplicate in 0, 1, 1 fails at the same index and reports 1.
    std::sort(numbers.begin(), numbers.end());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i] == static_cast<std::int32_t>(i)) {
            continue;
        }
        const std::string reason = numbers[i] == unreadableSectionNumber
                                       ? std::string("a [fltsim.] section without a number")
                                       : fmt::format("non-consecutive [fltsim.x] numbers at .x={}", numbers[i]);
        // The first mismatch ends the check, so a file gets one report line. With 0, 2, 10000 that
        // is the gap at 2, not the unreadable header.
        invalidCfgReport.append(file.text + " contains " + reason);
        return false;
    }
    return true;
}

std::string lf_atcModelOfFile(const ozk::AircraftCfgFile &file, const std::vector<std::string> &lines) {
    // A line with a blank value counts as no match, so "atc_model=" is passed over in favour of a
    // later line that has one.
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string &l) { return !gf_keyValue(l, atcModelKey).empty(); });
    if (line == lines.end()) {
        invalidCfgReport.append("Line atc_model= is missing in [General] section of " + file.text);
        return {};
    }
    const std::string value(gf_keyValue(*line, atcModelKey));
    if (knownTypes.contains(value)) {
        return value;
    }
    // The replacement is returned without a lookup in knownTypes, so the fix itself has to name a
    // usable type.
    if (const auto fixed = gf_modelFix(value)) {
        codeFixReport.append(fmt::format("Fix: {} found in {} changed into {}", value, file.text, *fixed));
        return *fixed;
    }
    invalidModelReport.append(fmt::format("{:16} in {}", value, file.text));
    return {};
}

bool lf_isManufacturerCode(std::string_view code) {
    return std::find(std::begin(manufacturerCodes), std::end(manufacturerCodes), code) != std::end(manufacturerCodes);
}

ozk::LiveryData lf_makeLiveryData(std::int32_t priority, std::string airline, std::string type, bool cargo,
                                  std::string title, std::string registration, bool unique,
                                  const ozk::TitleClaimant &claimant) {
    std::vector<std::string> takenOver; // the lost lines of the later file that held the title
    {
        // Search and change of the claim form one step under the lock; otherwise two files scanned
        // at once could both find a title free and both make a record.
        std::lock_guard lock(scannedTitlesMutex);
        const auto held = scannedTitles.find(title);
        if (!unique) {
            if (held == scannedTitles.end() || held->second.walkPosition != claimant.walkPosition) {
                return {};
            }
            // Stored, not reported: the line matters if a file earlier in the walk takes the title
            // over later.
            held->second.lostLines.push_back(claimant.lostLine);
        } else if (held == scannedTitles.end()) {
            scannedTitles.emplace(title, ozk::TitleClaim{claimant.walkPosition, {claimant.lostLine}});
        } else if (held->second.walkPosition > claimant.walkPosition) {
            // Say the file at place 5 holds the title and place 3 claims it: the claim becomes 3
            // and the lines of 5 come out for reporting. Further records of 5 under this title
            // then fail the place test above.
            takenOver =
                std::exchange(held->second, ozk::TitleClaim{claimant.walkPosition, {claimant.lostLine}}).lostLines;
        } else {
            // An equal place ends here too, so a second unique claim on a title within one file
            // gets an empty record.
            return {};
        }
    }
    // Done after the lock is released, so that other files do not wait for the title table during
    // the reporting.
    for (std::string &line : takenOver) {
        incompleteSectionReport.append(std::move(line));
    }
    return {std::move(airline), std::move(type), std::move(title), std::move(registration), priority, cargo};
}

bool gf_holdsTitle(std::uint64_t walkPosition, std::string_view title) {
    std::lock_guard lock(scannedTitlesMutex);
    const auto held = scannedTitles.find(title);
    return held != scannedTitles.end() && held->second.walkPosition == walkPosition;
}

void gf_forEachFltsimSection(const std::vector<std::string> &lines, std::size_t bracketLimit,
                             const std::function<void(std::span<const std::string>)> &process) {
    const std::span<const std::string> all(lines);
    std::size_t start = 0;
    bool open = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lf_sectionNumberText(lines[i]).empty()) {
            if (open) {
                process(all.subspan(start, i - start));
            }
            start = i;
            open = true;
        } else if (const std::size_t bracket = lines[i].find('[');
                   open && bracket != std::string::npos && bracket < bracketLimit) {
            process(all.subspan(start, i - start));
            // With a limit of 6, "[General]" ends a section, and so does "//[fltsim.2]", whose
            // bracket stands at index 2. A bracket further on in a long value does not.
            open = false;
        }
    }
    // The last section has no following header to close it.
    if (open) {
        process(all.subspan(start));
    }
}

bool gf_readAircraftCfgLines(const ozk::AircraftCfgFile &file, std::vector<std::string> &lines,
                             bool logMissingEncoding) {
    const ozk::TextEncoding encoding = gf_detectTextEncoding(file.path);
    if (encoding == ozk::TextEncoding::none_found) {
        if (logMissingEncoding) {
            gf_logMarked(fmt::format("no character set found for {}", file.text));
        }
        return false;
    }
    // An estimate to save reallocations: 2400 bytes reserve room for 101 lines, and more lines
    // still fit.
    lines.reserve(static_cast<std::size_t>(fs::file_size(file.path) / bytesPerLineHint + 1));
    return gf_readTextFileLines(encoding, file.path, lines, gf_showMessage);
}

std::vector<ozk::LiveryData> lf_searchLiveriesinFile(std::int32_t priority, const ozk::AircraftCfgFile &file) {
    try {
        std::vector<std::string> lines;
        // The order matters: the numbering is checked on lines that were read successfully, and a
        // file with wrong numbers makes no further report about its type.
        if (!gf_readAircraftCfgLines(file, lines, false) || !lf_checkFltsimNumbering(lines, file)) {
            return {};
        }
        const std::string type = lf_atcModelOfFile(file, lines);
        if (type.empty()) {
            return {};
        }
        std::vector<ozk::LiveryData> result;
        gf_forEachFltsimSection(lines, sectionEndBracketLimit, [&](std::span<const std::string> section) {
            std::vector<ozk::LiveryData> records = lf_procesFltSimSection(priority, section, type, file);
            std::move(records.begin(), records.end(), std::back_inserter(result));
        });
        return result;
    } catch (const std::exception &e) {
        gf_logMarked(fmt::format("exception in lf_searchLiveriesinFile {}: {}", file.text, e.what()));
        // The bare throw passes on the original exception with its own type, after the log has
        // named the file.
        throw;
    }
}
