#include "frame/scans.h"

#include "core/helpers.h"
#include "core/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t xmlFilesReserved = 512;
constexpr std::size_t icaoLength = 4;

} // namespace

std::string stockAirportsFolder;

std::string gf_p3dVersion() {
    const std::string installPath = SIM_INSTALL_PATH.get();
    const auto contains = [&](const char *text) { return installPath.find(text) != std::string::npos; };
    if (contains("v5") || contains("V5")) return "5";
    if (contains("v6") || contains("V6")) return "6";
    return std::to_string(P3D_VERSION.get());
}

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
