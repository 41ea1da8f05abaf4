// Files beside the learned file: the names of its whole copies and of the learning saved beside it, and
// that learning taken back in. A save that may not replace a learned file (not read whole, no whole copy
// of it) writes "{ICAO}.new.xml", "{ICAO}.new.2.xml", ...; the next load that reads the learned file, or
// copies it whole, merges them, and the save after it removes them once the learned file holding their
// entries is written whole.
#include "airports/park_data.h"
#include "airports/park_state.h"
#include "core/file_write.h"
#include "core/log.h"
#include "core/xml.h"

#include <fmt/format.h>

#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view savedBesideTag = ".new";
// The last number gf_firstFreeName gives a name.
constexpr int lastNumberBeside = 999;

// Merges one file saved beside the learned file; true when it was read whole, so that it may go once the
// learned file holds its entries. Its parking settings are older than the learned file's: only its
// stands are taken.
bool lf_takeInFile(const fs::path &file, std::vector<Stand> &standsOut) {
    try {
        pugi::xml_document doc;
        if (const pugi::xml_parse_result result = doc.load_file(file.c_str()); !result) {
            gf_logMarked(fmt::format("{} found, but could not be loaded: {}", file.string(), result.description()));
            return false;
        }
        if (!gf_readMetaInfo(doc)) return false;
        gf_logText(fmt::format("Read from learning saved beside the learned airport file: \"{}\"", file.string()));
        return gf_mergeParkPositions(doc, file, standsOut, true) == 0;
    } catch (const std::exception &e) {
        gf_logText(fmt::format("exception in gf_takeInSavedBeside: {}", e.what()));
        return false;
    }
}

} // namespace

fs::path gf_nameBeside(const fs::path &path, std::string_view tag, int n) {
    const std::string number = n == 1 ? "" : fmt::format(".{}", n);
    return path.parent_path() / fmt::format("{}{}{}{}", path.stem().string(), tag, number, path.extension().string());
}

fs::path gf_freeNameBeside(const fs::path &path, std::string_view tag) {
    return gf_firstFreeName([&](int n) { return gf_nameBeside(path, tag, n); });
}

fs::path gf_savedBesideName(const fs::path &learnedPath) {
    return gf_freeNameBeside(learnedPath, savedBesideTag);
}

void gf_takeInSavedBeside(const fs::path &learnedPath, std::vector<Stand> &standsOut) {
    for (int n = 1; n <= lastNumberBeside; ++n) {
        const fs::path file = gf_nameBeside(learnedPath, savedBesideTag, n);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(file, ec))) continue;
        if (lf_takeInFile(file, standsOut)) apfTakenIn.push_back(file);
    }
}

void gf_removeTakenIn(const fs::path &written) {
    for (const fs::path &file : apfTakenIn) {
        // Only beside the learned file that holds their entries now.
        if (file.parent_path().lexically_normal() != written.parent_path().lexically_normal()) continue;
        std::error_code ec;
        if (fs::remove(file, ec))
            gf_logText(fmt::format("\"{}\" taken into the learned airport file and removed", file.string()));
        else
            gf_logMarked(fmt::format("\"{}\" taken into the learned airport file, but not removed: {}", file.string(),
                                     ec ? ec.message() : "it is gone"));
    }
    apfTakenIn.clear();
}
