/*
 * Ties registrations to indexed livery titles and collects the titles that must not be used.
 * Registrations come first from the scanned liveries themselves and then from the offline files,
 * and both end up in regcodeTitles. The two sources treat a conflict differently: among scanned
 * liveries the first binding stays, while an offline file replaces what it finds. Binding looks up
 * every title in the livery index, so the index has to be built before it; the don't-use readers
 * work on the plain file text and do not need it.
 */
#include "liveries/regcodes.h"

#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/text_file.h"
#include "core/xml.h"
#include "liveries/livery_data.h"
#include "liveries/livery_index.h"
#include "run_state/status_line.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>

#include <fmt/format.h>
#include <pugixml.hpp>

namespace fs = std::filesystem;

// The keys are own copies, but the values are only views of titles and must not outlive the text
// they point to.
std::unordered_map<std::string, std::string_view> regcodeTitles;
// Gets one entry per special registration, so a title with three of them stands here three times;
// reservedTitleSet holds it once and serves the lookups.
std::vector<std::string_view> reservedTitles;
std::unordered_set<std::string_view> reservedTitleSet;
// Titles are unique only within one file, so two files can both add the same one.
std::vector<std::string> dontUseTitles;
std::vector<std::string> offlineRegcodeReport;

namespace {

// Twelve characters are accepted, thirteen are reported as a wrong length.
constexpr std::size_t maxRegcodeLength = 12;
// A single field of a my_regcodes line names a don't-use title only when it is longer than this.
constexpr std::size_t maxIgnoredTitleLength = 8;

// The special count overlaps the other two, since a special registration is also counted as added
// or replaced.
struct FileCounts {
    std::uint32_t added = 0;
    std::uint32_t replaced = 0;
    std::uint32_t special = 0;
};

void lf_report(std::string line) {
    offlineRegcodeReport.push_back(std::move(line));
}

// Binds one registration of a file to an index title. source names the place in the wrong-length line:
// the title for AIG-regcodes.xml, the file's path for a my_regcodes file.
void lf_bindRegcode(const std::string &regcode, std::string_view title, bool special, std::string_view source,
                    FileCounts &counts) {
    if (regcode.empty() || regcode.size() > maxRegcodeLength) {
        lf_report(fmt::format("{}wrong regcode length \"{}\" in {}", logMarker, regcode, source));
        return;
    }
    // try_emplace leaves an existing binding alone and hands it back, so the old title can still
    // be reported before it is overwritten.
    const auto [binding, inserted] = regcodeTitles.try_emplace(regcode, title);
    // Repeating a binding with the same title counts as added, not as replaced.
    if (inserted || binding->second == title) {
        ++counts.added;
    } else {
        lf_report(fmt::format("   regcode {} for \"{}\", instead of for \"{}\"", regcode, title, binding->second));
        binding->second = title;
        ++counts.replaced;
    }
    // Reserving keeps the title out of the random picks of the matcher, so only a registration can
    // lead to it.
    if (special) {
        reservedTitles.push_back(title);
        reservedTitleSet.insert(title);
        ++counts.special;
    }
}

// With 1 added, 2 replaced and 0 special the line reads "path: 1 new regcode added, 2 regcodes
// replaced"; zero counts are left out except for the added ones.
void lf_reportFileSummary(std::string_view path, const FileCounts &counts) {
    std::string line = fmt::format("{}: {} new regcode{} added", path, counts.added, counts.added == 1 ? "" : "s");
    if (counts.replaced >= 1) {
        line += fmt::format(", {} regcode{} replaced", counts.replaced, counts.replaced > 1 ? "s" : "");
    }
    if (counts.special >= 1) {
        line += fmt::format(", {} regcode{} defined as special", counts.special, counts.special > 1 ? "s" : "");
    }
    lf_report(std::move(line));
}

// The regular ".TXT" files (any letter case) directly in input\my_regcodes, in name order.
std::vector<fs::path> lf_myRegcodeFiles() {
    std::vector<fs::path> files;
    // Throws when the folder cannot be opened. The try in lf_forEachMyRegcodeFile covers single
    // files only, so this exception goes on to the caller.
    for (const auto &entry : fs::directory_iterator(myRegcodesFolder)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
        std::error_code error; // an entry whose status cannot be had is no file to read
        if (entry.is_regular_file(error) && extension == ".TXT") {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no fixed order. Sorting settles which file wins when two bind the
    // same registration: the one later in name order.
    std::sort(files.begin(), files.end());
    return files;
}

// A binding line is "title;registrations" or "title;registrations;#", with the registrations
// separated by commas.
void lf_bindRegcodeLine(const std::string &line, const std::string &path, FileCounts &counts) {
    if (line.empty()) {
        return;
    }
    const auto fields = gf_splitAtSemicolons(line);
    if (fields.size() >= 4) {
        lf_report(fmt::format("{}{} wrong format: {}", logMarker, path, line));
        gf_logMarked(fmt::format("{} wrong format: {}", path, line));
        return;
    }
    if (fields.size() < 2) {
        return; // a don't-use title, or too short for one
    }
    // A title that is not in the index is passed over without a report line.
    const std::string_view title = lf_findIndexedTitle(fields[0]);
    if (title.empty()) {
        return;
    }
    const auto regcodes = gf_splitAtCommas(fields[1]);
    // A third field other than "#" makes the whole line count for nothing, also without a report
    // line.
    if (regcodes.empty() || (fields.size() == 3 && fields[2] != "#")) {
        return;
    }
    // A lone registration makes the livery special by itself: "T;D-AAAA" is special,
    // "T;D-AAAA,D-BBBB" is not, and "T;D-AAAA,D-BBBB;#" is again.
    const bool special = fields.size() == 3 || regcodes.size() == 1;
    for (const auto &regcode : regcodes) {
        lf_bindRegcode(regcode, title, special, path, counts);
    }
}

// Hands the lines of every readable, non-empty my_regcodes file, with its path text, to handle; a
// standard exception while a file is handled goes to failed and ends that file only.
template <class Handle, class Failed> void lf_forEachMyRegcodeFile(Handle handle, Failed failed) {
    for (const auto &file : lf_myRegcodeFiles()) {
        const std::string path = file.string();
        try {
            std::vector<std::string> lines;
            if (gf_readExtTextFileToStringVector(file, lines, gf_showMessage) && !lines.empty()) {
                handle(path, lines);
            }
        } catch (const std::exception &e) {
            // What the handler stored before the exception stays in place, and the loop goes on
            // with the next file.
            failed(path, e);
        }
    }
}

// A don't-use title goes in once per file; seen holds the titles of the file so far.
void lf_addDontUseTitle(std::string title, std::unordered_set<std::string> &seen, std::string_view path,
                        std::size_t &appended) {
    // The set takes a copy, so title is still intact for the move into the list or for the log
    // line.
    if (seen.insert(title).second) {
        dontUseTitles.push_back(std::move(title));
        ++appended;
    } else {
        gf_logMarked(fmt::format("don't use title \"{}\" not unique in file {}", title, path));
    }
}

void lf_reportReadError(std::string_view path, const std::exception &e) {
    lf_report(fmt::format("{} Error in reading regcode file {}, what: {}", logMarker, path, e.what()));
}

// Unlike lf_reportReadError this writes straight to the log, so the don't-use readers never touch
// the offline report.
void lf_logReadError(std::string_view path, const std::exception &e) {
    gf_logMarked(fmt::format("Error in reading regcode file {}, what: {}", path, e.what()));
}

void lf_logDontUseCount(std::size_t appended, std::string_view from) {
    gf_logText(fmt::format("{} don't use title{} read from files in {}", appended, appended == 1 ? "" : "s", from));
}

} // namespace

// Needs scannedLiveries still filled. When two liveries claim one registration, the earlier in the
// list keeps it and the later loses its atc id.
void lf_bindInlineRegcodes() {
    std::vector<std::string> clashes;
    for (auto &livery : scannedLiveries) {
        if (livery.atcid.empty()) {
            continue;
        }
        // The binding must hold this view and not one of livery.title, which would dangle once
        // scannedLiveries is emptied.
        const std::string_view title = lf_findIndexedTitle(livery.title);
        if (title.empty()) {
            gf_logMarked(fmt::format("sys error: livery \"{}\" for a [{}] with regcode {} not available", livery.title,
                                     livery.airlineTypeText(), livery.atcid));
            continue;
        }
        const auto [binding, inserted] = regcodeTitles.try_emplace(livery.atcid, title);
        if (inserted || binding->second == title) {
            continue;
        }
        clashes.push_back(fmt::format("[{}] {} \"{}\" => in use by \"{}\"", livery.airlineTypeText(), livery.atcid,
                                      livery.title, binding->second));
        // Has to come after the clash line is formatted, because that line still prints the atc
        // id.
        livery.atcid.clear();
    }
    if (clashes.empty()) {
        return;
    }
    fs::create_directories(outputErrorsFolder);
    gf_writeLines(clashes, inlineRegcodesReportPath);
    gf_logMarked(
        fmt::format("{} in-line regcode clashes, see \"{}\"", clashes.size(), inlineRegcodesReportPath.string()));
}

void lf_processOfflineRegcodes() {
    // Starts afresh, so lines of an earlier run do not show up again.
    offlineRegcodeReport.clear();
    if (fs::exists(aigRegcodesPath)) {
        lf_readAigRegcodes();
    }
    // Read after the AIG file, so the user's own files replace its bindings where both name a
    // registration.
    if (gf_countFiles(myRegcodesFolder) > 0) {
        lf_readMyRegcodeFiles();
    }
    // Done before the early return below, so a run with nothing to report leaves no outdated
    // report behind.
    if (fs::exists(offlineRegcodesReportPath)) {
        fs::remove(offlineRegcodesReportPath);
    }
    if (offlineRegcodeReport.empty()) {
        return;
    }
    fs::create_directories(outputInfoFolder);
    gf_writeLines(offlineRegcodeReport, offlineRegcodesReportPath);
    gf_logText(fmt::format("Offline regcode files processed, results can be found in \"{}\"",
                           offlineRegcodesReportPath.string()));
    if (!reservedTitles.empty()) {
        gf_logText(fmt::format("{} special liveries", reservedTitles.size()));
    }
}

void lf_readAigRegcodes() {
    const std::string path = aigRegcodesPath.string();
    lf_report("Processing " + path);
    pugi::xml_document doc;
    if (!doc.load_file(path.c_str())) {
        lf_report(fmt::format("{} Failed to load regcode file {}", logMarker, path));
        return;
    }
    try {
        FileCounts counts;
        // A document without the expected root gives an empty range in pugixml, which ends in a
        // summary with 0 added and not in an error.
        for (const auto livery : doc.child("AIG-regcodes").children("livery")) {
            const std::string_view title = lf_findIndexedTitle(livery.attribute("title").value());
            if (title.empty()) {
                continue;
            }
            const auto regcodes = gf_splitAtCommas(livery.attribute("reg").value());
            // Here the flag comes from the attribute alone; a single registration does not make a
            // livery special as it does in the my_regcodes files.
            const bool special = gf_getAttrBool(livery, "special");
            for (const auto &regcode : regcodes) {
                lf_bindRegcode(regcode, title, special, title, counts);
            }
        }
        lf_reportFileSummary(path, counts);
    } catch (const std::exception &e) {
        lf_reportReadError(path, e);
    }
}

void lf_readMyRegcodeFiles() {
    lf_report("Processing files in " + myRegcodesFolder.string());
    lf_forEachMyRegcodeFile(
        [](const std::string &path, const std::vector<std::string> &lines) {
            // Fresh for each file, so every summary line covers its own file only.
            FileCounts counts;
            for (const auto &line : lines) {
                lf_bindRegcodeLine(line, path, counts);
            }
            // Reached only when every line went through; a file that throws gets the read error
            // line in its place.
            lf_reportFileSummary(path, counts);
        },
        lf_reportReadError);
}

void lf_readAigDontUseTitles() {
    const std::string path = aigRegcodesPath.string();
    std::size_t appended = 0;
    pugi::xml_document doc;
    if (!doc.load_file(path.c_str())) {
        gf_logMarked(fmt::format("Failed to load regcode file {}", path));
    } else {
        try {
            std::unordered_set<std::string> seen;
            for (const auto livery : doc.child("AIG-regcodes").children("livery")) {
                std::string title = gf_getAttrString(livery, "title");
                // A missing reg attribute reads as an empty string in pugixml, so entries without
                // the attribute and entries with an empty one both count as don't-use titles.
                if (!title.empty() && *livery.attribute("reg").value() == '\0') {
                    lf_addDontUseTitle(std::move(title), seen, path, appended);
                }
            }
        } catch (const std::exception &e) {
            lf_logReadError(path, e);
        }
    }
    // Logged after a failed load as well, then with a count of 0.
    lf_logDontUseCount(appended, path);
}

void lf_readMyDontUseTitles() {
    std::size_t appended = 0;
    lf_forEachMyRegcodeFile(
        [&appended](const std::string &path, const std::vector<std::string> &lines) {
            // Titles are unique per file, whether they name a don't-use title or registrations.
            std::unordered_set<std::string> seen;
            for (const auto &line : lines) {
                if (line.empty()) {
                    continue;
                }
                auto fields = gf_splitAtSemicolons(line);
                if (fields.size() >= 2) {
                    // Lines with registrations are only noted here. If the same title later stands
                    // alone in the file, it is logged as not unique and does not become a
                    // don't-use title.
                    if (!seen.insert(fields[0]).second) {
                        gf_logMarked(fmt::format("title \"{}\" not unique in file {}", fields[0], path));
                    }
                } else if (fields[0].size() > maxIgnoredTitleLength) {
                    lf_addDontUseTitle(std::move(fields[0]), seen, path, appended);
                }
            }
        },
        lf_logReadError);
    // One total over all files, including the titles a file delivered before it failed.
    lf_logDontUseCount(appended, myRegcodesFolder.string());
}
