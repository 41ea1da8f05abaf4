/*
 * Joins an airport found in scenery to its parking file in two steps that lf_processAirportRecord
 * runs in order. lf_linkAirport comes first: it sets the publisher from the scenery path and tries
 * to write a link to that publisher's archived file. Once the stands are decoded,
 * lf_compareAndGenerate weighs their number against the count of the linked file and may call
 * lf_generateApf, which picks its folder by the publisher set in the first step. Each written link
 * or generated file of these steps raises scanLinkedCount, and missing files or failed writes
 * become lines of the scan report.
 */
#include "airports/scan/archive_links.h"

#include "airports/parking_lookup.h"
#include "airports/scan/airport_scan.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/regex.h"
#include "core/text_file.h"
#include "liveries/dbase.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view orbxPublisher = "ORBX";
constexpr std::string_view unknownPublisher = "unknown";

// Two tasks may meet the same airport: each link file and generated file is written, with its folder,
// under the lock of its name, so of two writes of one file the later stands whole; files of other
// names are written side by side.
std::array<std::mutex, 64> apfWriteMutexes;

std::mutex &lf_writeLock(const fs::path &path) {
    // The file name alone is hashed, so files of one name in two folders share a lock. Two
    // different names can also fall on the same one of the 64 mutexes and then just wait for each
    // other. A task must therefore hold one such lock at a time: a second could be the very mutex
    // it already has.
    return apfWriteMutexes[std::hash<std::string>{}(path.filename().string()) % apfWriteMutexes.size()];
}

// The path as the program forms it on Windows (airports\archive\ORBX\EGLL.xml); link files hold it.
std::string lf_windowsText(const fs::path &path) {
    std::string text = path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// An ident that is no plain file name is reported and never becomes one.
bool lf_usableIcao(const AirportFile &file) {
    if (gf_isPlainIcao(file.icao)) return true;
    gf_addScanReportLine(fmt::format("{}airport ident \"{}\" cannot be a file name, skipped, in {}", logMarker,
                                     file.icao, file.bglPath));
    return false;
}

// The archived file of a folder, or none with the line of what is missing.
std::optional<fs::path> lf_archivedFile(const fs::path &folder, const AirportFile &file) {
    // The folder is tested first, so the report tells a missing archive folder from a missing
    // airport file inside it.
    if (!fs::exists(folder)) {
        gf_addScanReportLine(fmt::format("\n{} folder does not exist\n", lf_windowsText(folder)));
        return std::nullopt;
    }
    fs::path path = folder / lf_apfXmlName(file.icao);
    if (fs::exists(path)) return path;
    gf_addScanReportLine(fmt::format("{} does not exist", lf_windowsText(path)));
    return std::nullopt;
}

// Writes the link file; false when it cannot be written, so the airport is not counted as linked.
bool lf_writeLinkFile(const fs::path &folder, const AirportFile &file, const fs::path &archived) {
    const fs::path link = folder / lf_apfLinkName(file.icao);
    bool written = false;
    {
        std::lock_guard lock(lf_writeLock(link));
        written = gf_writeTextFile(lf_windowsText(archived), link, true, ozk::FileWrite::whole);
    }
    if (!written) gf_addScanReportLine(fmt::format("{}Linking {} did not succeed", logMarker, lf_windowsText(link)));
    return written;
}

} // namespace

std::string gf_publisherFromFileName(const std::string &pathText) {
    static const ozk::Regex orbxAnyCase(".*ORBX.*", true);
    // The plain search settles the usual spelling; the pattern is tried only when it fails, for
    // forms such as "Orbx".
    if (pathText.find(orbxPublisher) != std::string::npos || orbxAnyCase.fullMatch(pathText)) {
        gf_addScanReportLine(fmt::format("from filename => publisher  {}", orbxPublisher));
        return std::string(orbxPublisher);
    }
    return gf_publisherOf(pathText);
}

std::optional<fs::path> lf_archivedOrbxFile(const AirportFile &file) {
    if (!lf_usableIcao(file)) return std::nullopt;
    return lf_archivedFile(archiveOrbxFolder, file);
}

std::optional<fs::path> lf_archivedThirdPartyFile(const std::string &publisher, const AirportFile &file) {
    if (!lf_usableIcao(file)) return std::nullopt;
    // The publisher becomes a path component below, so a text that gf_publisherFolderName would
    // change is refused, not altered.
    if (gf_publisherFolderName(publisher) != publisher) {
        gf_addScanReportLine(
            fmt::format("{}publisher \"{}\" cannot be a folder name, no link for {}", logMarker, publisher, file.icao));
        return std::nullopt;
    }
    return lf_archivedFile(archiveThirdpartyFolder / publisher, file);
}

std::optional<fs::path> lf_linkArchivedOrbx(const AirportFile &file) {
    std::optional<fs::path> archived = lf_archivedOrbxFile(file);
    if (!archived || !lf_writeLinkFile(myOrbxFolder, file, *archived)) return std::nullopt;
    gf_addScanReportLine(
        fmt::format("{} airport {} linked to {}", orbxPublisher, file.icao, lf_windowsText(*archived)));
    return archived;
}

std::optional<fs::path> lf_linkArchivedThirdParty(const std::string &publisher, const AirportFile &file) {
    std::optional<fs::path> archived = lf_archivedThirdPartyFile(publisher, file);
    if (!archived || !lf_writeLinkFile(myThirdpartyFolder, file, *archived)) return std::nullopt;
    gf_addScanReportLine(fmt::format("thirdparty {} linked to {}", file.icao, lf_windowsText(*archived)));
    return archived;
}

ArchiveLink lf_linkAirport(AirportFile &file) {
    // Set before any return, because lf_generateApf needs the publisher even when no link comes
    // about.
    file.publisher = gf_publisherFromFileName(file.bglPath);
    if (file.publisher == unknownPublisher) return {};
    const std::optional<fs::path> archived =
        file.publisher == orbxPublisher ? lf_linkArchivedOrbx(file) : lf_linkArchivedThirdParty(file.publisher, file);
    // The empty result means not linked with a count of 0, which makes lf_compareAndGenerate go on
    // to lf_generateApf.
    if (!archived) return {};
    ++scanLinkedCount;
    return {true, gf_apfNumParkpos(*archived)};
}

void lf_compareAndGenerate(AirportFile &file, const ArchiveLink &link, int helipads) {
    // With 42 stands against 40 archived ones the airport is reported and a file is generated
    // beside the link; with 40 or fewer the link stands alone. Without a link the archived count
    // is 0, so a single stand is already more.
    const auto standCount = static_cast<std::int64_t>(file.stands.size());
    const bool more = standCount > link.archivedCount;
    if (more)
        gf_addScanReportLine(fmt::format("{}{} has {} parkpos while archived one has {}", logMarker, file.icao,
                                         standCount, link.archivedCount));
    if (!link.linked || more) lf_generateApf(file, helipads);
}

void lf_generateApf(AirportFile &file, int helipads) {
    // Without stands there is nothing to write, and testing this first avoids a report about the
    // ident of such an airport.
    if (file.stands.empty() || !lf_usableIcao(file)) return;
    const fs::path folder = file.publisher == orbxPublisher ? myOrbxFolder : myThirdpartyFolder;
    const fs::path name = lf_apfXmlName(file.icao);
    const std::size_t count = file.stands.size();
    std::string line = fmt::format("Generated {}: {} position{}", name.string(), count, count > 1 ? "s" : "");
    if (helipads > 0) line += fmt::format(", of which {} helipad{}", helipads, helipads == 1 ? "" : "s");
    gf_addScanReportLine(line);

    // The order is that of text, not of numbers: "g10" comes before "g2".
    std::sort(file.stands.begin(), file.stands.end(),
              [](const Stand &a, const Stand &b) { return a.parkposId < b.parkposId; });
    const fs::path path = folder / name;
    bool written = false;
    {
        std::lock_guard lock(lf_writeLock(path));
        // Tasks with other file names may get here at the same time; create_directory takes a
        // folder made in between as no error. It makes one level only, so the parent must exist.
        if (!fs::exists(folder)) fs::create_directory(folder);
        written = gf_writeApf(file, path, false);
    }
    if (written)
        ++scanLinkedCount;
    else
        gf_addScanReportLine(fmt::format("{}Generating {} did not succeed", logMarker, lf_windowsText(path)));
}
