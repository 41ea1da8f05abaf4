#include "core/file_write.h"

#include "platform/disk_sync.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The temporary files being written now; a left-over search never takes them.
std::mutex inFlightMutex;
std::set<fs::path> inFlight;
// Folders whose left-overs a living LeftOversSwept has removed, with the number of those sweeps; under
// inFlightMutex.
std::map<fs::path, int> sweptFolders;

// The name of the file whose temporary file the entry is ("{name}.N.tmp", N a decimal number), else empty.
std::string_view lf_tempFileOwner(std::string_view entry) {
    constexpr std::string_view tail = ".tmp";
    if (!entry.ends_with(tail)) return {};
    const std::string_view stem = entry.substr(0, entry.size() - tail.size());
    const std::size_t dot = stem.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == stem.size()) return {};
    const std::string_view number = stem.substr(dot + 1);
    if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) return {};
    return stem.substr(0, dot);
}

// Removes the temporary files of the folder whose owner the test takes, except those being written now.
// What cannot be listed or removed stays; the write goes on all the same.
void lf_removeLeftOvers(const fs::path &folder, const std::function<bool(std::string_view owner)> &taken) {
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        const std::string_view owner = lf_tempFileOwner(entry);
        if (owner.empty() || !taken(owner)) continue;
        const fs::path candidate = folder / entry;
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
        bool swept = false;
        {
            std::lock_guard lock(inFlightMutex);
            inFlight.insert(path_);
            swept = sweptFolders.contains(path.parent_path());
        }
        const std::string name = path.filename().string();
        if (!swept) lf_removeLeftOvers(path.parent_path(), [&](std::string_view owner) { return owner == name; });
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

// The file a write of the path replaces: the end of its chain of symbolic links, so that the link stays
// and its target takes the new bytes. A chain that does not end within the system's own limit of 40
// steps is left where it stands.
fs::path lf_writtenFile(const fs::path &path) {
    fs::path file = path;
    std::error_code ec;
    for (int step = 0; step < 40 && fs::is_symlink(file, ec); ++step) {
        const fs::path target = fs::read_symlink(file, ec);
        if (ec) break;
        file = file.parent_path() / target;
    }
    return file;
}

// The new file takes the permissions of the file it replaces. A system that cannot set them leaves the
// new file as it was made; the write goes on all the same.
void lf_keepMode(const fs::path &file, const fs::path &temp) {
    std::error_code ec;
    const fs::file_status old = fs::status(file, ec);
    if (!ec && fs::exists(old)) fs::permissions(temp, old.permissions(), ec);
}

} // namespace

namespace ozk {

LeftOversSwept::LeftOversSwept(fs::path folder) : folder_(std::move(folder)) {
    lf_removeLeftOvers(folder_, [](std::string_view) { return true; });
    std::lock_guard lock(inFlightMutex);
    ++sweptFolders[folder_];
}

LeftOversSwept::~LeftOversSwept() {
    std::lock_guard lock(inFlightMutex);
    if (--sweptFolders[folder_] == 0) sweptFolders.erase(folder_);
}

} // namespace ozk

bool gf_writeFile(const fs::path &path, ozk::FileWrite how, const std::function<bool(const fs::path &)> &write) {
    if (how == ozk::FileWrite::inPlace) return write(path);
    const bool toDisk = how == ozk::FileWrite::wholeToDisk;
    const fs::path file = lf_writtenFile(path);
    TempFile temp(file);
    if (!write(temp.path())) return false;
    lf_keepMode(file, temp.path());
    if (toDisk && !disk::syncFile(temp.path())) return false;
    if (!temp.renameTo(file)) return false;
    // The new file is in place either way; a folder that cannot be flushed only leaves the rename to the
    // system's own time.
    if (toDisk) disk::syncFolder(file.parent_path());
    return true;
}

bool gf_replaceFile(const fs::path &from, const fs::path &to, std::error_code &error) {
    error.clear();
    const bool copied = gf_writeFile(to, ozk::FileWrite::wholeToDisk,
                                     [&](const fs::path &target) { return fs::copy_file(from, target, error); });
    // The copy's own error, else the flush or the rename failed, which give no reason of their own.
    if (!copied && !error) error = std::make_error_code(std::errc::io_error);
    return copied;
}

fs::path gf_firstFreeName(const std::function<fs::path(int n)> &nameOf) {
    for (int n = 1; n <= 999; ++n) {
        const fs::path name = nameOf(n);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(name, ec))) return name;
    }
    return {};
}
