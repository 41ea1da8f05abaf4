#include "platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace paths {

namespace {

char lf_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool lf_equalsCaseBlind(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lf_lower(a[i]) != lf_lower(b[i])) return false;
    return true;
}

bool lf_isDriveLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The name of the entry in folder that equals name case-blind, if there is one.
std::optional<std::string> lf_findCaseBlind(const fs::path &folder, std::string_view name) {
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (lf_equalsCaseBlind(entry, name)) return entry;
    }
    return std::nullopt;
}

// The part of full below root, or nothing when full does not lie in root.
std::optional<fs::path> lf_below(const fs::path &full, const fs::path &root) {
    auto f = full.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++f) {
        if (r->empty()) continue; // the empty last element of a root with a trailing slash
        if (f == full.end() || *f != *r) return std::nullopt;
    }
    fs::path rest;
    for (; f != full.end(); ++f)
        rest /= *f;
    return rest;
}

bool lf_hasDrive(std::string_view text) {
    return text.size() >= 2 && lf_isDriveLetter(text[0]) && text[1] == ':';
}

char lf_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// a before b with their letters upper-cased, as Windows orders names.
bool lf_upperLess(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(lf_upper(x)) < static_cast<unsigned char>(lf_upper(y));
    });
}

// Names in Windows order, names equal but for letter case byte by byte.
bool lf_nameBefore(std::string_view a, std::string_view b) {
    if (lf_upperLess(a, b)) return true;
    if (lf_upperLess(b, a)) return false;
    return a < b;
}

// Backslashes as slashes, and the trailing dots of the last component dropped, as Windows drops them; a
// component of dots alone ("." or "..") keeps them.
std::string lf_windowsName(std::string_view name) {
    std::string text(name);
    std::replace(text.begin(), text.end(), '\\', '/');
    const std::size_t slash = text.find_last_of('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::size_t end = text.size();
    while (end > start && text[end - 1] == '.')
        --end;
    if (end > start) text.erase(end);
    return text;
}

// The components of rest (separated by slashes) below result, each looked up case-blind when it does
// not exist as written; from the first component found neither way on, the rest is kept as written.
fs::path lf_resolveBelow(fs::path result, std::string_view rest) {
    bool lookUp = true;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (component.empty() || component == ".") continue;
        if (lookUp && component != "..") {
            std::error_code ec;
            if (!fs::exists(result / component, ec)) {
                if (const auto found = lf_findCaseBlind(result, component)) {
                    result /= *found;
                    continue;
                }
                lookUp = false;
            }
        }
        result /= component;
    }
    return result;
}

fs::file_type lf_listedType(unsigned char type) {
    switch (type) {
    case DT_REG:
        return fs::file_type::regular;
    case DT_DIR:
        return fs::file_type::directory;
    case DT_LNK:
        return fs::file_type::symlink;
    case DT_FIFO:
        return fs::file_type::fifo;
    case DT_SOCK:
        return fs::file_type::socket;
    case DT_CHR:
        return fs::file_type::character;
    case DT_BLK:
        return fs::file_type::block;
    default:
        return fs::file_type::none;
    }
}

// The errors that say nothing can be there: a missing entry, a component that is no folder, and a name
// that cannot be a file name at all (longer than a name or path may be, or not a valid name).
bool lf_nothingThere(int error) {
    return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG || error == EILSEQ;
}

// The type of what the path names, links followed; throws filesystem_error ("status") when the status
// cannot be had for another reason than nothing being there.
fs::file_type lf_typeAt(const fs::path &path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() != fs::file_type::none) return status.type();
    if (lf_nothingThere(ec.value())) return fs::file_type::not_found;
    throw fs::filesystem_error("status", path, ec);
}

fs::file_type lf_statType(mode_t mode) {
    if (S_ISREG(mode)) return fs::file_type::regular;
    if (S_ISDIR(mode)) return fs::file_type::directory;
    if (S_ISFIFO(mode)) return fs::file_type::fifo;
    if (S_ISSOCK(mode)) return fs::file_type::socket;
    if (S_ISCHR(mode)) return fs::file_type::character;
    if (S_ISBLK(mode)) return fs::file_type::block;
    return fs::file_type::unknown;
}

} // namespace

fs::path winePrefix() {
    if (const char *prefix = std::getenv("WINEPREFIX"); prefix && *prefix) return prefix;
    if (const char *home = std::getenv("HOME"); home && *home) return fs::path(home) / ".wine";
    passwd entry{};
    passwd *user = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &user) != 0 || !user) return ".wine";
    return fs::path(user->pw_dir) / ".wine";
}

fs::path localPath(std::string_view windowsPath) {
    std::string text(windowsPath);
    for (char &c : text)
        if (c == '\\') c = '/';

    fs::path result;
    std::string_view rest = text;
    if (lf_hasDrive(text)) {
        const fs::path prefix = winePrefix();
        const std::string drive{lf_lower(text[0]), ':'};
        result = prefix / "dosdevices" / drive;
        std::error_code ec;
        if (!fs::exists(result, ec) && drive == "c:") result = prefix / "drive_c";
        rest.remove_prefix(2);
    } else if (!rest.empty() && rest.front() == '/') {
        result = "/";
    }

    return lf_resolveBelow(std::move(result), rest);
}

fs::file_type entryType(const fs::path &folder, std::string_view windowsName) {
    const std::string name = lf_windowsName(windowsName);
    if (lf_hasDrive(name)) return lf_typeAt(localPath(name));
    // The name as written first: one status query in the usual case.
    const fs::path direct = folder / std::string_view(name).substr(std::min(name.find_first_not_of('/'), name.size()));
    if (const fs::file_type type = lf_typeAt(direct); type != fs::file_type::not_found) return type;
    return lf_typeAt(lf_resolveBelow(folder, name));
}

FolderListing::FolderListing(const fs::path &folder) : folder_(folder) {
    read(AT_FDCWD, folder.empty() ? std::string(".") : folder.string());
}

FolderListing::FolderListing(int parent, const fs::path &folder, const std::string &name) : folder_(folder) {
    read(parent, name);
}

FolderListing::FolderListing(FolderListing &&other) noexcept
    : folder_(std::move(other.folder_)), entries_(std::move(other.entries_)), handle_(other.handle_) {
    other.handle_ = -1;
}

FolderListing::~FolderListing() {
    if (handle_ >= 0) ::close(handle_);
}

// Opened relative to the parent folder's handle, so the system does not walk the whole path again; the
// folder stays open for its subfolders and links.
void FolderListing::read(int parent, const std::string &name) {
    const auto fail = [&](int error) {
        if (handle_ >= 0) ::close(handle_);
        handle_ = -1;
        throw fs::filesystem_error("directory iterator cannot open directory", folder_,
                                   std::error_code(error, std::generic_category()));
    };
    handle_ = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle_ < 0) fail(errno);
    alignas(dirent64) char buffer[32768];
    for (;;) {
        const ssize_t size = ::getdents64(handle_, buffer, sizeof buffer);
        if (size < 0) fail(errno);
        if (size == 0) break;
        for (ssize_t at = 0; at < size;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + at);
            at += entry->d_reclen;
            const std::string_view entryName = entry->d_name;
            if (entryName == "." || entryName == "..") continue;
            fs::file_type type = lf_listedType(entry->d_type);
            struct stat status {};
            if (type == fs::file_type::none && ::fstatat(handle_, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISLNK(status.st_mode) ? fs::file_type::symlink : lf_statType(status.st_mode);
            entries_.push_back({std::string(entryName), type});
        }
    }
    std::sort(entries_.begin(), entries_.end(),
              [](const FolderEntry &a, const FolderEntry &b) { return lf_nameBefore(a.name, b.name); });
}

FolderListing FolderListing::subfolder(const FolderEntry &entry) const {
    return FolderListing(handle_, folder_ / entry.name, entry.name);
}

fs::file_type FolderListing::followedType(const FolderEntry &entry) const {
    if (entry.type != fs::file_type::symlink && entry.type != fs::file_type::none) return entry.type;
    struct stat status {};
    if (::fstatat(handle_, entry.name.c_str(), &status, 0) == 0) return lf_statType(status.st_mode);
    const int error = errno;
    if (lf_nothingThere(error)) return fs::file_type::not_found;
    throw fs::filesystem_error("status", folder_ / entry.name, std::error_code(error, std::generic_category()));
}

fs::file_type entryType(const FolderListing &listing, std::string_view windowsName) {
    const std::string name = lf_windowsName(windowsName);
    if (name.empty() || name.find('/') != std::string::npos || lf_hasDrive(name) || name == "." || name == "..")
        return entryType(listing.folder(), name);
    const auto &entries = listing.entries();
    // Names equal but for letter case stand together in name order.
    const auto first =
        std::lower_bound(entries.begin(), entries.end(), name, [](const FolderEntry &entry, const std::string &wanted) {
            return lf_upperLess(entry.name, wanted);
        });
    auto last = first;
    while (last != entries.end() && !lf_upperLess(name, last->name))
        ++last;
    if (first == last) return fs::file_type::not_found;
    const auto exact = std::find_if(first, last, [&](const FolderEntry &entry) { return entry.name == name; });
    return listing.followedType(exact != last ? *exact : *first);
}

std::string windowsPath(const fs::path &local) {
    if (local.empty()) return {}; // fs::absolute throws for an empty path
    std::error_code ec;
    fs::path full = fs::weakly_canonical(fs::absolute(local), ec);
    if (ec) full = fs::absolute(local).lexically_normal();

    const fs::path prefix = winePrefix();
    char bestDrive = 'z';
    fs::path bestRest = lf_below(full, "/").value_or(full);
    std::size_t bestDepth = 0;
    auto consider = [&](char drive, const fs::path &folder) {
        std::error_code canonicalError;
        const fs::path root = fs::weakly_canonical(folder, canonicalError);
        if (canonicalError) return;
        const auto depth = static_cast<std::size_t>(std::distance(root.begin(), root.end()));
        if (depth <= bestDepth) return;
        if (auto rest = lf_below(full, root)) {
            bestDrive = drive;
            bestRest = *rest;
            bestDepth = depth;
        }
    };
    bool haveC = false;
    for (fs::directory_iterator it(prefix / "dosdevices", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() == 2 && lf_isDriveLetter(name[0]) && name[1] == ':') {
            consider(lf_lower(name[0]), it->path());
            haveC = haveC || lf_lower(name[0]) == 'c';
        }
    }
    if (!haveC) consider('c', prefix / "drive_c");

    std::string text{static_cast<char>(bestDrive - 'a' + 'A'), ':', '\\'};
    bool first = true;
    for (const auto &component : bestRest) {
        if (component.empty()) continue;
        if (!first) text += '\\';
        text += component.string();
        first = false;
    }
    return text;
}

std::string joinWindowsPath(std::string_view base, std::string_view relative) {
    const auto hasDrive = [](std::string_view text) {
        return text.size() >= 2 && lf_isDriveLetter(text[0]) && text[1] == ':';
    };
    const auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
    if (hasDrive(relative)) return std::string(relative);
    if (!relative.empty() && isSeparator(relative.front()))
        return std::string(hasDrive(base) ? base.substr(0, 2) : std::string_view{}) + std::string(relative);
    std::string joined(base);
    if (!joined.empty() && !isSeparator(joined.back()) && !(joined.size() == 2 && hasDrive(joined))) joined += '\\';
    return joined + std::string(relative);
}

} // namespace paths
