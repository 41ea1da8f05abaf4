/*
 * Turns one aircraft.cfg into livery records. The type is settled from the path first, so a folder
 * without a usable type ends the work before the file is read. The file's lines then have to pass
 * the numbering check, and each section is parsed on its own with that one type. Rejection is
 * passed along as an empty value: an empty type ends the file, and a record with an empty airline
 * drops only its own section.
 */
#include "liveries/ivao_cfg.h"

#include "core/helpers.h"
#include "core/log.h"
#include "core/regex.h"
#include "liveries/dbase.h"
#include "liveries/fixes.h"
#include "liveries/fltsim_section.h"
#include "liveries/scan_reports.h"

#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace {

constexpr std::size_t maxRegistrationLength = 12;

// Folder names behind "IVAO_" that stand for a shorter type code.
constexpr std::pair<std::string_view, std::string_view> shortenedFolderNames[] = {
    {"B744F", "B744"},    {"T154M", "T154"},    {"T154B2", "T154"},   {"GLID_SH", "GLID"},  {"GLID_A13", "GLID"},
    {"GLID_A25", "GLID"}, {"GLID_KA6", "GLID"}, {"GLID_KA8", "GLID"}, {"GLID_L13", "GLID"},
};

// ...\IVAO_MTL\IVAO_<type>\aircraft.cfg, any letter case. "." and "$" as in the file's own patterns: any
// character but a line end, and the end of the text.
const ozk::Regex &lf_ivaoPathPattern() {
    static const ozk::Regex pattern(R"([^\n\r]+\\IVAO_MTL\\IVAO_(\w+)\\aircraft[^\n\r]cfg)", true);
    return pattern;
}

// An IVAO atc_id value is not cut at ";": one piece of at most 12 characters without "*", else empty.
std::string lf_ivaoRegistration(std::string_view value, std::string_view title) {
    // The first bad piece discards the whole value, including pieces that passed before it. With
    // "D-ABCD,D-EFGH" both pieces pass, but the count is 2, so the result is still empty and the
    // title is not tied to either.
    const std::vector<std::string> pieces = gf_splitAtCommas(value);
    for (const std::string &piece : pieces) {
        if (piece.empty()) {
            gf_logText(fmt::format(" empty regcode in: {}", value));
            return {};
        }
        if (piece.size() > maxRegistrationLength) {
            gf_logText(fmt::format("regcode: {}, has more than 12 chars in title: {}", piece, title));
            return {};
        }
        if (piece.find('*') != std::string::npos) {
            gf_logMarked(fmt::format("{} {} wild cards no longer supported, atc_id skipped ", title, piece));
            return {};
        }
    }
    return pieces.size() == 1 ? pieces.front() : std::string();
}

} // namespace

std::string lf_ivaoModelFromPath(const ozk::AircraftCfgFile &file) {
    std::string_view group;
    // The whole path must match, not just a part of it, so a file lying deeper or elsewhere than
    // directly in an IVAO_<type> folder has no type.
    if (!lf_ivaoPathPattern().fullMatch(file.text, group)) {
        // The first column stays blank at its width of 16, so that the path lines up with the
        // entries that do name a candidate.
        invalidModelReport.append(fmt::format("{:16} in {}", "", file.text));
        return {};
    }
    std::string candidate(group);
    // Only a lower case "w" is cut, although the path pattern ignores case: "B738w" becomes
    // "B738". A name cut here is not looked up in shortenedFolderNames.
    if (candidate.ends_with('w')) {
        candidate.pop_back();
    } else {
        for (const auto &[folderName, type] : shortenedFolderNames) {
            if (candidate == folderName) {
                candidate = type;
                break;
            }
        }
    }
    // The folder name "w" alone has become empty by now, hence the first test. A known type is
    // taken as it is and never reaches gf_modelFix.
    if (!candidate.empty() && knownTypes.contains(candidate)) {
        return candidate;
    }
    if (const auto fixed = gf_modelFix(candidate)) {
        codeFixReport.append(fmt::format("Fix: {} found in {} changed into {}", candidate, file.text, *fixed));
        return *fixed;
    }
    invalidModelReport.append(fmt::format("{:16} in {}", candidate, file.text));
    return {};
}

ozk::LiveryData lf_procesIvaoFltSimSection(std::int32_t priority, std::span<const std::string> lines,
                                           const std::string &type, const ozk::AircraftCfgFile &file) {
    ozk::FltsimSection section;
    // lf_ivaoRegistration is handed in as the reader of the registration value. The usability test
    // runs only on a section that was read successfully.
    if (!gf_readSectionLines(section, lines, file, {false, lf_ivaoRegistration}) ||
        !gf_sectionUsable(section, file, {ozk::SectionFile::model, ozk::SectionFile::sim, ozk::SectionFile::texture})) {
        return {};
    }
    // The title begins with the type (as it stands, any letter case), then blanks, then the code.
    const ozk::Regex titlePattern(ozk::Regex::quote(type) + R"([ \t\n\v\f\r]*(\w\w\w)[^\n\r]*)", true);
    std::string_view codeText;
    // For type B738 the title "B738 ABC blue" gives "ABC", and so does "B738ABC", since the blanks
    // are optional. "B738F ABC" fails, because "F A" is not three word characters.
    if (!titlePattern.fullMatch(section.title, codeText)) {
        gf_reportIncompleteSection(file, section, "misses airlinecode in title");
        return {};
    }
    std::string code = lf_isManufacturerCode(codeText) ? std::string("ZZZ") : std::string(codeText);
    if (!icaoAirlines.contains(code)) {
        invalidAirlineReport.append(fmt::format("{:12} in {} {}", code, file.text, section.header));
        return {};
    }
    // This also holds for a title that names ZZZ itself: a generic livery carries no registration.
    if (code == "ZZZ") {
        section.registration.clear();
    }
    // Never a cargo livery: the parking types only take part in the duplicate test.
    ozk::TitleClaimant claimant{file.walkPosition,
                                gf_incompleteSectionLine(file, section, "title already exists: " + section.title)};
    ozk::LiveryData record =
        lf_makeLiveryData(priority, std::move(code), type, false, section.title, section.registration, true, claimant);
    // An empty airline means that no record was made for the claimed title, so the line prepared
    // in the claimant goes to the report. It is moved out only here, after the call has had its
    // use of it.
    if (record.airline.empty()) {
        incompleteSectionReport.append(std::move(claimant.lostLine));
    }
    return record;
}

std::vector<ozk::LiveryData> lf_searchLiveriesInIvaoFile(std::int32_t priority, const ozk::AircraftCfgFile &file) {
    const std::string type = lf_ivaoModelFromPath(file);
    if (type.empty()) {
        return {};
    }
    std::vector<std::string> lines;
    if (!gf_readAircraftCfgLines(file, lines, true) || !lf_checkFltsimNumbering(lines, file)) {
        return {};
    }
    std::vector<ozk::LiveryData> result;
    gf_forEachFltsimSection(lines, std::string::npos, [&](std::span<const std::string> section) {
        ozk::LiveryData record = lf_procesIvaoFltSimSection(priority, section, type, file);
        if (!record.airline.empty()) {
            result.push_back(std::move(record));
        }
    });
    return result;
}
