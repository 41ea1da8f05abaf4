/*
 * Collects add-on folders from the simulator's configuration files by matching words in text
 * lines, without parsing INI or XML structure. Both cfg readers share one section walker and
 * differ in the header words, the excluded words and what they do with a path line. One takes its
 * paths as packages and looks into each package's add-on.xml; the other turns them directly into
 * folders. A file that cannot be read is logged and adds nothing.
 */
#include "liveries/addon_packages.h"

#include "airports/scan/scenery_lists.h"
#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text_file.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "run_state/p3d_detection.h"
#include "run_state/status_line.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

namespace fs = std::filesystem;

namespace {

// The simulator's own SimObjects categories, whose folders hold no add-on AI.
constexpr std::string_view stockCategories[] = {"Airplanes", "Avatars",        "Rotorcraft", "GroundVehicles",
                                                "Boats",     "Animals",        "Misc",       "Submersible",
                                                "Weapons",   "Countermeasures"};

// Matches case-sensitive substrings anywhere in the line, which is why callers list several
// spellings of a word.
bool lf_containsAny(std::string_view line, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return line.find(word) != std::string_view::npos; });
}

std::string lf_simVersionFolder() {
    return "Prepar3D v" + gf_p3dVersion();
}

// The file's lines; false, after the " not found!" line, when it is missing or cannot be read, or when
// its path cannot even be tested (a name too long, a link loop, a folder without access).
bool lf_readLines(const fs::path &path, const std::string &pathText, std::vector<std::string> &lines) {
    // With an error code passed in, a failed test yields false instead of throwing, so one bad
    // path does not end the scan.
    std::error_code error;
    if (fs::exists(path, error) && gf_readExtTextFileToStringVector(path, lines, gf_showMessage)) {
        return true;
    }
    gf_logText(pathText + " not found!");
    return false;
}

// What differs between the cfg files. The word lists do not own their words: they refer to arrays
// that live as long as the rules object built in the call, so rules must not be kept beyond it.
struct PackageListRules {
    std::initializer_list<std::string_view> headerWords;
    // Lines with one of these words are dropped from the section: they neither count for its
    // active state nor reach the path rule.
    std::initializer_list<std::string_view> excludedWords;
    // One line of an active section.
    std::function<void(const std::string &)> pathRule;
};

// Cuts the lines into sections at every header line (not collected; lines before the first belong to
// none) and hands the collected lines of every active section to the path rule.
void lf_readActiveSections(const std::vector<std::string> &lines, const PackageListRules &rules) {
    // Points into the caller's lines, which therefore must not change during the walk.
    std::vector<const std::string *> section;
    bool inSection = false;
    const auto close = [&] {
        // The flag is settled over the whole section before any line is handed on, because the
        // line that marks it active may stand below the path lines.
        bool active = false;
        for (const std::string *line : section) {
            gf_markActiveTrue(active, *line);
        }
        if (active) {
            for (const std::string *line : section) {
                rules.pathRule(*line);
            }
        }
        section.clear();
    };
    for (const std::string &line : lines) {
        // Tested before the excluded words, so a line that matches both still starts a new
        // section.
        if (lf_containsAny(line, rules.headerWords)) {
            close();
            inSection = true;
        } else if (inSection && !lf_containsAny(line, rules.excludedWords)) {
            section.push_back(&line);
        }
    }
    // No header follows the last section, so it has to be closed here. Without this its paths
    // would be lost.
    if (inSection) {
        close();
    }
}

// The text after the first "=" of a line that names a path; none for another line.
std::optional<std::string_view> lf_pathValue(std::string_view line) {
    // Cutting at the first "=" keeps any later one in the path. The result is a view into the
    // line, untrimmed, so callers copy it through gf_trim.
    const std::size_t equals = line.find('=');
    if (!lf_containsAny(line, {"Path", "PATH", "path"}) || equals == std::string_view::npos) {
        return std::nullopt;
    }
    return line.substr(equals + 1);
}

void lf_logPackagesFound(std::size_t count) {
    gf_logText(fmt::format("{} AI add-on packages found", count));
}

} // namespace

void lf_readAddOnsCfg(std::vector<std::string> &folders) {
    const fs::path path = gf_appDataFolder() / "Lockheed Martin" / lf_simVersionFolder() / "add-ons.cfg";
    gf_logText(fmt::format("\nReading {} for AI add-on packages...", path.string()));
    // The list may already hold folders from another source; the difference in size at the end is
    // what this file added.
    const std::size_t before = folders.size();
    std::vector<std::string> lines;
    if (lf_readLines(path, path.string(), lines)) {
        // Package paths are gathered first and explored after the walk, so the log lists all paths
        // found before the first exploration.
        std::vector<std::string> packagePaths;
        lf_readActiveSections(
            lines, {{"Package", "PACKAGE", "package"}, {"Required", "REQUIRED"}, [&](const std::string &line) {
                        if (const auto value = lf_pathValue(line)) {
                            gf_logText(fmt::format("path found:{}", *value));
                            packagePaths.push_back(gf_trim(*value));
                        }
                    }});
        for (const std::string &packagePath : packagePaths) {
            lf_exploreAddOnXml(folders, packagePath);
        }
    }
    lf_logPackagesFound(folders.size() - before);
}

void lf_readSimObjectsCfg(std::vector<std::string> &folders) {
    const fs::path path = folders::commonAppDataFolder() / "Lockheed Martin" / lf_simVersionFolder() / "simobjects.cfg";
    gf_logText(fmt::format("\nReading {} for AI add-on packages...", path.string()));
    const std::size_t before = folders.size();
    std::vector<std::string> lines;
    if (lf_readLines(path, path.string(), lines)) {
        const std::string installFolder = SIM_INSTALL_PATH.get();
        lf_readActiveSections(lines,
                              {{"Entry", "ENTRY"}, {"Title", "Required"}, [&](const std::string &line) {
                                   const auto value = lf_pathValue(line);
                                   if (!value) {
                                       return;
                                   }
                                   const std::string folder = gf_trim(*value);
                                   // A path line without "SimObjects" is taken as a folder just as
                                   // it is written. One with it is joined to the install folder,
                                   // unless it names a stock category. With the install folder
                                   // C:\Sim, "Path=SimObjects\Misc" is skipped, while
                                   // "Path=SimObjects\Extra" is joined to C:\Sim.
                                   if (line.find("SimObjects") == std::string::npos) {
                                       folders.push_back(folder);
                                   } else if (std::none_of(std::begin(stockCategories), std::end(stockCategories),
                                                           [&](std::string_view category) {
                                                               return line.find(category) != std::string::npos;
                                                           })) {
                                       folders.push_back(paths::joinWindowsPath(installFolder, folder));
                                   }
                               }});
    }
    lf_logPackagesFound(folders.size() - before);
}

// Relies on the layout of the file: the path is expected on the line right after the one that
// names the SimObjects category. A blank line or another element in between uses up the
// expectation, and that component is passed over.
void lf_exploreAddOnXml(std::vector<std::string> &folders, const std::string &packagePath) {
    const std::string fileText = paths::joinWindowsPath(packagePath, "add-on.xml");
    gf_logText(fmt::format("   exploring {}", fileText));
    std::vector<std::string> lines;
    // The Windows text is kept for the log, while the file is opened through its local form.
    if (!lf_readLines(paths::localPath(fileText), fileText, lines)) {
        return;
    }
    bool pathLineNext = false;
    for (const std::string &line : lines) {
        if (pathLineNext) {
            // Reset before the line is looked at, and the line is not searched for the category
            // word. A path such as C:\Addon\SimObjects therefore does not make the line after it
            // count as a path too.
            pathLineNext = false;
            const std::string folder = gf_pathElementText(line);
            // Leaves out lines without path text and two add-ons recognised by words in their
            // folder path.
            if (!folder.empty() && !lf_containsAny(folder, {"Lights Reborn", "Aerosoft Geneva Professional"})) {
                gf_logText(fmt::format("      Simobjects found:{}", folder));
                folders.push_back(folder);
            }
        } else if (lf_containsAny(line, {"SimObjects", "SIMOBJECTS", "Simobjects", "simobjects"})) {
            pathLineNext = true;
        }
    }
}
