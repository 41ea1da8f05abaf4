#include "frame/scans.h"

#include "core/helpers.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t xmlFilesReserved = 512;
constexpr std::size_t icaoLength = 4;

} // namespace

std::string stockAirportsFolder;

std::vector<fs::path> gf_listXmlFiles(const fs::path &folder) {
    std::vector<fs::path> files;
    files.reserve(xmlFilesReserved);
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
        if (!fs::is_regular_file(entry.status())) continue;
        const fs::path &path = entry.path();
        if (gf_matchesUpperCase(".XML", path.extension().string()) && path.stem().string().size() == icaoLength)
            files.push_back(path);
    }
    return files;
}
