/*
 * Collects add-on scenery folders from two lists of the simulator by looking for words in each
 * line rather than parsing the formats. Lines of scenery.cfg gather in a block until the next area
 * header or the end of the file, when the block is judged: only an active one gives folders, and
 * stock scenery is left out. The XML list gives a folder for each line with a path text, without a
 * test for activity or stock. Both append to the caller's vector.
 */
#include "airports/scan/scenery_lists.h"

#include "airports/scan/stock_scenery.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text_file.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "run_state/p3d_detection.h"
#include "run_state/status_line.h"

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t extraLinesReserved = 256;

bool lf_containsAny(const std::string &line, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return line.find(word) != std::string::npos; });
}

// The file in the simulator's data folder (C:\ProgramData\Lockheed Martin\Prepar3D v5 or v6).
fs::path lf_simDataFile(const char *name) {
    return folders::commonAppDataFolder() / "Lockheed Martin" / ("Prepar3D v" + gf_p3dVersion()) / name;
}

// The file's lines in UTF-8; false (after the " not found!" line) when it is missing, unreadable or
// empty. Room for a line per byte is reserved first, as the lists are read whole.
bool lf_readListFile(const fs::path &path, std::vector<std::string> &lines) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (!error) {
        lines.reserve(static_cast<std::size_t>(size) + extraLinesReserved);
        if (gf_readExtTextFileToStringVector(path, lines, gf_showMessage) && !lines.empty()) return true;
    }
    gf_logText(fmt::format("{} not found!", path.string()));
    return false;
}

void lf_logFoundCount(std::size_t before, const std::vector<std::string> &folders) {
    // The vector may already hold folders of another list, so only its growth is counted.
    gf_logText(fmt::format("{} scenery add-on paths found\n", folders.size() - before));
}

} // namespace

void gf_markActiveTrue(bool &active, const std::string &line) {
    // Both words must stand in the same line. A line with Active and False changes nothing, so one
    // true line is enough for a block.
    if (lf_containsAny(line, {"Active", "ACTIVE", "active"}) && lf_containsAny(line, {"True", "TRUE", "true"}))
        active = true;
}

void lf_readSceneryCfg(std::vector<std::string> &folders) {
    const fs::path path = lf_simDataFile("scenery.cfg");
    gf_logText(fmt::format("\nReading: {} for airport add-ons ...", path.string()));
    const std::size_t before = folders.size();
    std::vector<std::string> lines;
    if (lf_readListFile(path, lines)) {
        SceneryCfgAreas areas{SIM_INSTALL_PATH.get(), gf_stockSceneryText(), {}, &folders, false};
        for (const std::string &line : lines)
            lf_splitSceneryAreas(line, areas);
        // No header follows the last area, so its block is judged here; without this its folders
        // would be lost.
        if (areas.areaSeen) lf_processSceneryArea(areas);
    }
    lf_logFoundCount(before, folders);
}

void lf_splitSceneryAreas(const std::string &line, SceneryCfgAreas &areas) {
    if (lf_containsAny(line, {"Area", "AREA", "area"})) {
        areas.areaSeen = true;
        // Judges the block gathered before this header. At the first header it is still empty and
        // gives nothing.
        lf_processSceneryArea(areas);
        areas.block.clear();
    } else if (areas.areaSeen && !lf_containsAny(line, {"Required", "REQUIRED", "Title", "TITLE", "Layer", "LAYER"})) {
        // Lines ahead of the first header are dropped, and Title, Layer and Required lines stay
        // out of the block, so their text cannot pass for an Active or Local line.
        areas.block.push_back(gf_trim(line));
    }
}

void lf_processSceneryArea(const SceneryCfgAreas &areas) {
    bool active = false;
    for (const std::string &line : areas.block)
        gf_markActiveTrue(active, line);
    // A block without any Active line counts as inactive too. The flag is settled over the whole
    // block first, as the Active line may come after the Local line.
    if (!active) return;
    for (const std::string &line : areas.block)
        lf_sceneryCfgAreaPaths(line, areas);
}

void lf_sceneryCfgAreaPaths(const std::string &line, const SceneryCfgAreas &areas) {
    // The markers are tested on the raw line, so Local=Scenery\World is dropped before a path is
    // built.
    if (!lf_containsAny(line, {"Local", "LOCAL", "local"}) || lf_isStockScenery(line)) return;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) return;
    std::string folder = gf_trim(std::string_view(line).substr(equals + 1));
    if (folder.find(":\\") == std::string::npos) folder = paths::joinWindowsPath(areas.baseFolder, folder);
    // Tested after the join, so that a relative path leading into the simulator's Scenery folder
    // is caught as well.
    if (gf_inStockScenery(folder, areas.stockFolder)) return;
    gf_logText(fmt::format("      found:{}", folder));
    areas.folders->push_back(std::move(folder));
}

void lf_readSceneryAddonsXml(std::vector<std::string> &folders) {
    const fs::path path = lf_simDataFile("scenery_add-ons.xml");
    gf_logText(fmt::format("\nReading {} for add-on airport ...", path.string()));
    const std::size_t before = folders.size();
    std::vector<std::string> lines;
    if (lf_readListFile(path, lines))
        for (const std::string &line : lines)
            lf_addonsXmlPathLine(line, folders);
    lf_logFoundCount(before, folders);
}

void lf_addonsXmlPathLine(const std::string &line, std::vector<std::string> &folders) {
    std::string folder = gf_pathElementText(line);
    if (folder.empty()) return;
    gf_logText(fmt::format("found path:{}", folder));
    folders.push_back(std::move(folder));
}
