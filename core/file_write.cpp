#include "core/file_write.h"

#include "platform/disk_sync.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The temporary files being written now; a left-over search never takes them.
std::mutex inFlightMutex;
std::set<fs::path> inFlight;

// "{name}.N.tmp", N a decimal number: a temporary file of the file named name.
bool lf_isTempOf(const std::string &entry, const std::string &name) {
    constexpr std::string_view tail = ".tmp";
    if (entry.size() <= name.size() + 1 + tail.size() || !entry.starts_with(name) || entry[name.size()] != '.' ||
        !entry.ends_with(tail))
        return false;
    const std::string_view number =
        std::string_view(entry).substr(name.size() + 1, entry.size() - name.size() - 1 - tail.size());
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What cannot be listed or removed stays; the write goes on all the same.
void lf_removeLeftOvers(const fs::path &path) {
    const fs::path folder = path.parent_path();
    const std::string name = path.filename().string();
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!lf_isTempOf(it->path().filename().string(), name)) continue;
        const fs::path candidate = folder / it->path().filename();
        std::lock_guard lock(inFlightMutex);
        std::error_code removeError;
        if (!inFlight.contains(candidate)) fs::remove(candidate, removeError);
    }
}

// A temporary file beside the path, of a name no other write uses; removed again unless it was renamed.
class TempFile {
public:
    explicit TempFile(const fs::path &path) {
        static std::atomic<unsigned> writeCount{0};
        path_ = path;
        path_ += fmt::format(".{}.tmp", writeCount.fetch_add(1));
        {
            std::lock_guard lock(inFlightMutex);
            inFlight.insert(path_);
        }
        lf_removeLeftOvers(path);
    }
    ~TempFile() {
        std::error_code ec;
        if (!renamed_) fs::remove(path_, ec);
        std::lock_guard lock(inFlightMutex);
        inFlight.erase(path_);
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    const fs::path &path() const { return path_; }
    bool renameTo(const fs::path &path) {
        std::error_code ec;
        fs::rename(path_, path, ec);
        renamed_ = !ec;
        return renamed_;
    }

private:
    fs::path path_;
    bool renamed_ = false;
};

} // namespace

bool gf_writeFile(const fs::path &path, ozk::FileWrite how, const std::function<bool(const fs::path &)> &write) {
    if (how == ozk::FileWrite::inPlace) return write(path);
    const bool toDisk = how == ozk::FileWrite::wholeToDisk;
    TempFile temp(path);
    if (!write(temp.path())) return false;
    if (toDisk && !disk::syncFile(temp.path())) return false;
    if (!temp.renameTo(path)) return false;
    // The new file is in place either way; a folder that cannot be flushed only leaves the rename to the
    // system's own time.
    if (toDisk) disk::syncFolder(path.parent_path());
    return true;
}
