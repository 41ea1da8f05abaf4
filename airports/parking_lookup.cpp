/*
 * Finds the parking file of an airport, derives where its learned counterpart lies, and rates the
 * history of stands. A lookup runs from gf_findApf through lf_linkTarget to lf_readLinkFile, which
 * accepts a target only below the archive folder. The small queries load the XML document afresh
 * on each call, keep nothing between calls, and treat a file that does not load as one without
 * data. A rating has two stages: lf_standScore scores one stand, and lf_rating brings the average
 * over the stands to the 0 to 100 scale.
 */
#include "airports/parking_lookup.h"

#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text_file.h"
#include "platform/paths.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <bit>
#include <cmath>

namespace fs = std::filesystem;

namespace {

// Slots 0 to 47 only, so that a bit above them in an entry adds nothing to the score.
constexpr std::uint64_t halfHourBits = (std::uint64_t{1} << 48) - 1;

bool lf_loadFile(pugi::xml_document &doc, const fs::path &path) {
    return bool(doc.load_file(path.c_str()));
}

// A link file's target when the link exists and its target does too; a target whose status cannot be
// read names nothing.
fs::path lf_linkTarget(const fs::path &link) {
    if (!fs::exists(link)) return {};
    const fs::path target = lf_readLinkFile(link);
    std::error_code ec;
    if (target.empty() || !fs::exists(target, ec)) return {};
    return target;
}

// The path lies inside the folder, below it, once both are made absolute and normalised.
bool lf_liesBelow(const fs::path &path, const fs::path &folder) {
    // Components like .. are folded away before the comparison, so a path that enters the folder
    // and climbs out again does not match.
    std::error_code pathError, folderError;
    const fs::path full = fs::absolute(path, pathError).lexically_normal();
    const fs::path root = fs::absolute(folder, folderError).lexically_normal();
    if (pathError || folderError) return false;
    // Compares whole components, so archive2 is not taken for archive. The folder must be matched
    // to its end and a non-empty component must follow, which refuses the folder itself, with or
    // without a closing separator.
    const auto [r, f] = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
    return r == root.end() && f != full.end() && !f->empty();
}

// Replaces the first occurrence of a folder name in the path text; false when it is not there.
bool lf_replaceFirst(std::string &text, const fs::path &name, const fs::path &replacement) {
    const std::size_t at = text.find(name.string());
    if (at == std::string::npos) return false;
    text.replace(at, name.string().size(), replacement.string());
    return true;
}

// Scores the real or the soft entries of one stand. Three entries on two weekdays with 10
// half-hours in total give 60 + 10000 + 200 + 20 = 10280; the caps limit a stand to 4000 + 10000 +
// 700 + 1200 = 15900.
std::int64_t lf_standScore(const Stand &stand, bool soft) {
    std::int64_t n = 0;
    std::int64_t bits = 0;
    unsigned days = 0;
    for (const StandOption &option : stand.options) {
        if (option.soft != soft) continue;
        ++n;
        // An entry with a weekday outside 1..7 still counts as an entry but marks no day, which
        // also keeps the shift in range.
        if (option.weekday >= 1 && option.weekday <= 7) days |= 1u << option.weekday;
        bits += std::popcount(option.halfHours & halfHourBits);
    }
    // Without this a stand with no entry of the kind would still get the base of 10000.
    if (n == 0) return 0;
    return std::min<std::int64_t>(20 * n, 4000) + 10000 + 100 * std::popcount(days) +
           2 * std::min<std::int64_t>(bits, 600);
}

// The average score times 0.00625, rounded: 10280 gives 64 and the highest score, 15900, gives 99.
// standCount must not be 0; gf_qualityFactorOf returns before the call when there are no stands.
std::int32_t lf_rating(double scoreSum, std::size_t standCount) {
    const double value = std::round(scoreSum / static_cast<double>(standCount) * 0.00625);
    return static_cast<std::int32_t>(std::clamp(value, 0.0, 100.0));
}

} // namespace

// Separators and dots are refused, so a file name built from the code stays in the folder it is
// appended to.
bool gf_isPlainIcao(std::string_view icao) {
    return !icao.empty() && std::all_of(icao.begin(), icao.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

std::string gf_publisherFolderName(std::string_view publisher) {
    const bool plain = !publisher.empty() && publisher != "." && publisher.find("..") == std::string_view::npos &&
                       std::none_of(publisher.begin(), publisher.end(), [](char c) {
                           // As a signed char, a byte above 0x7F would be negative and count as a
                           // control character, so names with non-ASCII letters would be lost.
                           const auto u = static_cast<unsigned char>(c);
                           return c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F;
                       });
    return plain ? std::string(publisher) : "unknown";
}

fs::path lf_apfXmlName(const std::string &icao) {
    return icao + ".xml";
}
fs::path lf_apfLinkName(const std::string &icao) {
    return icao + ".txt";
}

bool gf_airportFileExists(const std::string &icao) {
    if (!gf_isPlainIcao(icao)) return false;
    return fs::exists(myThirdpartyFolder / lf_apfXmlName(icao)) ||
           fs::exists(myThirdpartyFolder / lf_apfLinkName(icao)) || fs::exists(myOrbxFolder / lf_apfXmlName(icao)) ||
           fs::exists(myOrbxFolder / lf_apfLinkName(icao)) || fs::exists(archiveStockFolder / lf_apfXmlName(icao));
}

// Within a folder the link wins over the generated file; a link without a usable target falls
// through to that file, then to the next folder.
fs::path gf_findApf(const std::string &icao) {
    if (!gf_isPlainIcao(icao)) return {};
    for (const fs::path &folder : {myThirdpartyFolder, myOrbxFolder}) {
        if (fs::path target = lf_linkTarget(folder / lf_apfLinkName(icao)); !target.empty()) return target;
        if (fs::path file = folder / lf_apfXmlName(icao); fs::exists(file)) return file;
    }
    if (fs::path file = archiveStockFolder / lf_apfXmlName(icao); fs::exists(file)) return file;
    return {};
}

fs::path lf_readLinkFile(const fs::path &path) {
    ozk::TextFileLines file{path, {}};
    const std::vector<std::string> *lines = file.read(1);
    if (!lines) return {};
    fs::path target = paths::localPath(lines->front());
    if (target.empty()) return {};
    // The learned file is derived from this path and written beside it: only the archive may be named.
    if (!lf_liesBelow(target, archiveFolder)) {
        gf_logMarked(fmt::format("link file \"{}\" names \"{}\", which is not in {}, ignored", path.string(),
                                 lines->front(), archiveFolder.string()));
        return {};
    }
    return target;
}

fs::path lf_learnedApfPath(const fs::path &path) {
    std::string text = path.string();
    // The first replacement that succeeds ends the chain, so only one folder name is exchanged.
    if (lf_replaceFirst(text, archiveFolderName, learnedFolderName) ||
        lf_replaceFirst(text, myOrbxFolderName, learnedFolderName / orbxFolderName))
        return text;
    if (text.find(myThirdpartyFolderName.string()) != std::string::npos) {
        // The publisher is read from the parking file itself, so this branch loads it; a file that
        // does not load ends up under "unknown".
        const std::string publisher = gf_publisherFolderName(lf_apfPublisher(path));
        lf_replaceFirst(text, myThirdpartyFolderName, learnedFolderName / thirdpartyFolderName / publisher);
    }
    return text;
}

// Exceptions, also those of the lookup, are logged and answered with false, as is a document
// without parkpositions.
bool gf_readApfForGateCheck(const std::string &icao, const std::string &stand) {
    try {
        const fs::path path = gf_findApf(icao);
        pugi::xml_document doc;
        if (path.empty() || !fs::exists(path) || !lf_loadFile(doc, path)) return false;
        for (const pugi::xml_node parkpos : doc.child("parkpositions").children("parkpos"))
            if (stand == parkpos.attribute("id").value()) return true;
    } catch (const std::exception &e) {
        gf_logText(fmt::format("exception in gf_readApfForGateCheck: {}", e.what()));
    }
    return false;
}

// Looks at the stock archive only, not at linked or generated files. A missing parameter counts as
// -1, and either rating is enough.
bool gf_hasArchivedQuality(const std::string &icao) {
    pugi::xml_document doc;
    if (!gf_isPlainIcao(icao) || !lf_loadFile(doc, archiveStockFolder / lf_apfXmlName(icao))) return false;
    return lf_apfIntParameter(doc, "Qf_real").value_or(-1) >= 0 || lf_apfIntParameter(doc, "Qf_soft").value_or(-1) >= 0;
}

std::int32_t gf_apfNumParkpos(const fs::path &path) {
    pugi::xml_document doc;
    if (!lf_loadFile(doc, path)) return 0;
    return lf_apfIntParameter(doc, "num_parkpos").value_or(0);
}

std::string lf_apfPublisher(const fs::path &path) {
    pugi::xml_document doc;
    if (!lf_loadFile(doc, path)) return "";
    return lf_apfStringParameter(doc, "publisher").value_or("");
}

QualityFactor gf_qualityFactor() {
    return gf_qualityFactorOf(stands);
}

// Stands without entries pull the average down: one stand scoring 10280 beside an empty one
// averages 5140 and rates 32. Once there is an entry of either kind, the kind without entries
// rates 0, not -1.
QualityFactor gf_qualityFactorOf(const std::vector<Stand> &rated) {
    const bool anyEntry = std::any_of(rated.begin(), rated.end(), [](const Stand &s) { return !s.options.empty(); });
    if (!anyEntry) return {};
    double realSum = 0.0;
    double softSum = 0.0;
    for (const Stand &stand : rated) {
        realSum += static_cast<double>(lf_standScore(stand, false));
        softSum += static_cast<double>(lf_standScore(stand, true));
    }
    return {lf_rating(realSum, rated.size()), lf_rating(softSum, rated.size())};
}

// Real 32 and soft 0 give "32/ 0"; real 64 gives "64" whatever soft is.
std::string lf_qualityFactorText(QualityFactor qf) {
    if (qf.real < 0 && qf.soft < 0) return "  ";
    if (qf.real < 45) return fmt::format("{:2}/{:2}", qf.real, qf.soft);
    return fmt::format("{:2}", qf.real);
}

// The clamping comes first, as the hours and the log line are taken from the stored value, not
// from the argument.
void lf_setMaxFit(std::int32_t halfHours) {
    MAX_FIT.setClamped(halfHours);
    gf_updateMaxFitFl();
    MAX_FIT_FL.showValue();
    gf_logIndented(fmt::format("{:24}: {} (max number of half hours, is {} hrs decimal)", MAX_FIT.key, MAX_FIT.get(),
                               gf_numberText(MAX_FIT_FL.get())));
}
