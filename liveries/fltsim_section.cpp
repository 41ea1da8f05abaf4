/*
 * Turns the lines of one aircraft.cfg section into livery records. lf_procesFltSimSection drives
 * it: gf_readSectionLines fills a FltsimSection, gf_sectionUsable tests its files and title, and
 * lf_liveryForAirlineCode then makes at most one record per airline code. The section object is
 * passed along and changed on the way, so the codes of a section depend on the order they are
 * handled in. The title test looks in a set that gf_indexDontUseTitles must have filled before.
 */
#include "liveries/fltsim_section.h"

#include "core/helpers.h"
#include "core/log.h"
#include "liveries/dbase.h"
#include "liveries/fixes.h"
#include "liveries/regcodes.h"
#include "liveries/scan_reports.h"
#include "platform/paths.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <unordered_set>

#include <fmt/format.h>

namespace fs = std::filesystem;

namespace {

// The log text in gf_fltsimRegistration spells out the 12 as well, so both have to change
// together.
constexpr std::size_t maxRegistrationLength = 12;

// Holds views and no text of its own: the strings behind dontUseTitles must stay unchanged in
// place while the set is in use, and a change to them needs a new indexing.
std::unordered_set<std::string_view> dontUseTitleSet;

// Changes a to z only and leaves other bytes as they are, whatever the locale.
void lf_upperCaseLetters(std::string &text) {
    for (char &c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
}

} // namespace

std::string gf_incompleteSectionLine(const ozk::AircraftCfgFile &file, const ozk::FltsimSection &section,
                                     std::string_view what) {
    return fmt::format("{} {} {}", file.folderText, section.header, what);
}

void gf_reportIncompleteSection(const ozk::AircraftCfgFile &file, const ozk::FltsimSection &section,
                                std::string_view what) {
    incompleteSectionReport.append(gf_incompleteSectionLine(file, section, what));
}

// A line fills at most one field. A field already set is no longer tested, so a second model line
// falls through to the sim and texture tests; a key with an empty value leaves its field open for
// a later line.
void gf_readSectionFileKey(ozk::FltsimSection &section, std::string_view line) {
    if (section.model.empty()) {
        if (const std::string_view value = gf_keyValue(line, modelKey); !value.empty()) {
            section.model = value;
            return;
        }
    }
    if (section.sim.empty()) {
        if (const std::string_view value = gf_keyValue(line, simKey); !value.empty()) {
            section.sim = value;
            return;
        }
    }
    if (section.texture.empty()) {
        if (const std::string_view value = gf_keyValue(line, textureKey); !value.empty()) {
            section.texture = value;
        }
    }
}

bool gf_sectionFilesExist(const ozk::FltsimSection &section, const ozk::AircraftCfgFile &file,
                          std::initializer_list<ozk::SectionFile> order) {
    const fs::path folder = file.path.parent_path();
    // The caller's order decides which missing file gets reported, since the loop ends at the
    // first one. The name is built even from an empty value: an unset texture is looked up as
    // "texture.".
    for (const ozk::SectionFile which : order) {
        std::string name;
        fs::file_type wanted = fs::file_type::directory;
        switch (which) {
        case ozk::SectionFile::model:
            name = "model." + section.model;
            break;
        case ozk::SectionFile::texture:
            name = "texture." + section.texture;
            break;
        case ozk::SectionFile::sim:
            name = section.sim + ".air";
            wanted = fs::file_type::regular;
            break;
        }
        // A listing of the folder, where the file has one, answers instead of a query for the
        // path.
        const fs::file_type type =
            file.folderListing ? paths::entryType(*file.folderListing, name) : paths::entryType(folder, name);
        // The kind must match too: a plain file named like the texture folder counts as missing.
        if (type != wanted) {
            incompleteSectionReport.append(
                fmt::format("{} {} does not exist", paths::joinWindowsPath(file.folderText, name), section.header));
            return false;
        }
    }
    return true;
}

void gf_indexDontUseTitles() {
    dontUseTitleSet = std::unordered_set<std::string_view>(dontUseTitles.begin(), dontUseTitles.end());
}

bool gf_isDontUseTitle(std::string_view title) {
    return dontUseTitleSet.contains(title);
}

std::string gf_fltsimRegistration(std::string_view value, std::string_view title) {
    // Without a ";" find returns npos and substr keeps the whole value; "D-ABCD;x" becomes
    // "D-ABCD".
    const std::string_view cut = value.substr(0, value.find(';'));
    const std::vector<std::string> pieces = gf_splitAtCommas(cut);
    if (pieces.empty()) {
        gf_logText(fmt::format("invalid atc_id={} ==> in: {}", value, title));
        return {};
    }
    for (const std::string &piece : pieces) {
        if (piece.empty()) {
            gf_logText(fmt::format("empty regcode in {} {}", title, cut));
            return {};
        }
        // The size counts bytes, so a character stored in several bytes uses up more than one of
        // the 12.
        if (piece.size() > maxRegistrationLength) {
            gf_logText(
                fmt::format("regcode: {}, has more than 12 chars or contains UTF16 chars in \"{}\"?", piece, title));
            return {};
        }
        if (piece.find('*') != std::string::npos) {
            gf_logMarked(fmt::format("{} {} wild cards no longer supported, atc_id skipped ", title, piece));
            return {};
        }
    }
    // Several good pieces name no single aircraft: the result is empty, and unlike for a bad piece
    // nothing is logged.
    return pieces.size() == 1 ? pieces.front() : std::string();
}

// Changes the section for the codes that follow: a record appended clears unique, and ZZZ clears
// the registration. A code that is refused leaves unique as it was, so the next code can still
// claim the title.
void lf_liveryForAirlineCode(ozk::FltsimSection &section, std::string code, std::int32_t priority,
                             const std::string &type, const ozk::AircraftCfgFile &file,
                             std::vector<ozk::LiveryData> &records) {
    // Comes before the suffix and airline tests, so the fix tables see the code as written, and a
    // replaced code must still pass the airline test below.
    if (const auto fixed = gf_parkingCodeFix(code)) {
        codeFixReport.append(fmt::format("Fix: {} found in {} changed into {}", code, file.text, *fixed));
        code = *fixed;
    }
    // Only a fourth letter X or C is dropped: "DLHX" and "DLHC" become "DLH", while "DLHA" stays
    // and has to be a known airline code itself.
    if (code.size() == 4 && (code[3] == 'X' || code[3] == 'C')) {
        code.pop_back();
    }
    if (code.empty() || !icaoAirlines.contains(code)) {
        invalidAirlineReport.append(fmt::format("{:12} in {} {}", code, file.text, section.header));
        return;
    }
    if (code == "ZZZ") {
        // Clears the section's own field, so codes handled after this one go without a
        // registration too. In ascending order ZZZ stands behind the other codes of three capital
        // letters, which therefore keep theirs.
        section.registration.clear();
    }
    // Finds the word anywhere in the list; gf_readSectionLines has put the list in capitals, so
    // "cargo" in the file counts as well.
    const bool cargo = section.parkingTypes.find("CARGO") != std::string::npos;
    // The line for a lost title is composed ahead, while file and section are at hand, and travels
    // with the claim.
    ozk::TitleClaimant claimant{
        file.walkPosition,
        gf_incompleteSectionLine(file, section, fmt::format("title \"{}\" already exists", section.title))};
    ozk::LiveryData record = lf_makeLiveryData(priority, std::move(code), type, cargo, section.title,
                                               section.registration, section.unique, claimant);
    // An empty airline marks a record that was not made; the line prepared above then goes to the
    // report.
    if (record.airline.empty()) {
        incompleteSectionReport.append(std::move(claimant.lostLine));
        return;
    }
    records.push_back(std::move(record));
    section.unique = false;
}

bool gf_readSectionLines(ozk::FltsimSection &section, std::span<const std::string> lines,
                         const ozk::AircraftCfgFile &file, const ozk::SectionReading &reading) {
    section.header = lines.front();
    // The rules are tried in a fixed order, and a line that sets a field is done. The header line
    // passes through them as well.
    for (const std::string &line : lines) {
        if (const std::string_view title = gf_keyValue(line, titleKey); !title.empty()) {
            if (!section.title.empty()) {
                gf_reportIncompleteSection(file, section, "has more than one title key");
                return false;
            }
            section.title = title;
            continue;
        }
        if (reading.parkingCodes) {
            // The repeat test looks for the key anywhere in the line and needs a value already
            // stored. So a second key counts even when its value is empty, but an empty first key
            // does not make the next one a repeat.
            if (!section.parkingCodes.empty() && line.find(parkingCodesKey) != std::string::npos) {
                gf_reportIncompleteSection(file, section, fmt::format("has more than one {} key", parkingCodesKey));
                return false;
            }
            if (section.parkingCodes.empty()) {
                if (const std::string_view codes = gf_keyValue(line, parkingCodesKey); !codes.empty()) {
                    section.parkingCodes = codes;
                    gf_normalizeCommaList(section.parkingCodes);
                    // The test takes the whole normalized list, not its single codes; a match
                    // replaces the list by ZZZ, which later also removes the registration.
                    if (lf_isManufacturerCode(section.parkingCodes)) {
                        section.parkingCodes = "ZZZ";
                    }
                    continue;
                }
            }
        }
        if (!section.parkingTypes.empty() && line.find(parkingTypesKey) != std::string::npos) {
            gf_reportIncompleteSection(file, section, "has more than one atc_parking_types key");
            return false;
        }
        if (section.parkingTypes.empty()) {
            if (const std::string_view types = gf_keyValue(line, parkingTypesKey); !types.empty()) {
                section.parkingTypes = types;
                gf_normalizeCommaList(section.parkingTypes);
                lf_upperCaseLetters(section.parkingTypes);
                continue;
            }
        }
        if (!section.registration.empty() && line.find("atc_id=") != std::string::npos) {
            incompleteSectionReport.append(
                fmt::format("{}, {}, has more than one atc_id key", file.folderText, section.header));
            return false;
        }
        if (section.registration.empty()) {
            if (const std::string_view atcId = gf_keyValue(line, atcIdKey); !atcId.empty()) {
                // The title is only passed for log lines and is still empty when its line comes
                // after atc_id. A refused value leaves the registration empty, so a later atc_id
                // line is read as if it were the first.
                section.registration = reading.registration(atcId, section.title);
                continue;
            }
        }
        gf_readSectionFileKey(section, line);
    }
    return true;
}

bool gf_sectionUsable(const ozk::FltsimSection &section, const ozk::AircraftCfgFile &file,
                      std::initializer_list<ozk::SectionFile> order) {
    // Files come first: a section lacking both a file and its title is reported for the file
    // alone. A don't-use title is turned down without a report line.
    if (!gf_sectionFilesExist(section, file, order)) {
        return false;
    }
    if (section.title.empty()) {
        gf_reportIncompleteSection(file, section, "misses title");
        return false;
    }
    return !gf_isDontUseTitle(section.title);
}

std::vector<ozk::LiveryData> lf_procesFltSimSection(std::int32_t priority, std::span<const std::string> lines,
                                                    const std::string &type, const ozk::AircraftCfgFile &file) {
    try {
        ozk::FltsimSection section;
        // The order matters: the file tests use the names that the reading stored, and || skips
        // them when the reading has already reported the section.
        if (!gf_readSectionLines(section, lines, file, {true, gf_fltsimRegistration}) ||
            !gf_sectionUsable(section, file,
                              {ozk::SectionFile::model, ozk::SectionFile::texture, ozk::SectionFile::sim})) {
            return {};
        }
        if (section.parkingCodes.empty()) {
            gf_reportIncompleteSection(file, section, fmt::format("empty {}=", parkingCodesKey));
            return {};
        }
        std::vector<std::string> codes = gf_splitAtCommas(section.parkingCodes);
        // unique removes only equal neighbours, hence the sort before it: "DLH,AAL,DLH" becomes
        // AAL, DLH, and a code listed twice yields no second record.
        std::sort(codes.begin(), codes.end());
        codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
        section.unique = true;
        std::vector<ozk::LiveryData> records;
        for (std::string &code : codes) {
            // Moves each code out, so codes holds nothing usable after the loop.
            lf_liveryForAirlineCode(section, std::move(code), priority, type, file, records);
        }
        return records;
    } catch (const std::exception &e) {
        gf_logMarked(fmt::format("exception in lf_procesFltSimSection: {}, file: {}", e.what(), file.text));
        throw;
    }
}
