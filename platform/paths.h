// Windows path texts and local paths, in one place. Drive letters resolve through the Wine prefix:
// X: is $WINEPREFIX/dosdevices/x: (Wine's links), and C: falls back to $WINEPREFIX/drive_c.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace paths {

// $WINEPREFIX, else $HOME/.wine.
std::filesystem::path winePrefix();

// The local path of a Windows path text. Backslashes become slashes; a component that does not exist
// in that exact case is looked up case-blind (ASCII letters), as Windows would; from the first
// component found neither way on, the rest is kept as written. A text without a drive letter stays
// relative.
std::filesystem::path localPath(std::string_view windowsPath);

// What a Windows name text names below a local folder, found as Windows finds it: backslashes and
// slashes both separate, trailing dots of the last component are dropped ("model." is the folder model),
// and every component is looked up case-blind; a text with a drive letter stands alone, as localPath
// takes it. Links are followed; not_found when nothing is there, also for a name that cannot be a file
// name (too long for a name or a path). Throws std::filesystem::filesystem_error ("status") when the
// status cannot be had for another reason (a link loop, no access).
std::filesystem::file_type entryType(const std::filesystem::path &folder, std::string_view windowsName);

// One entry of a folder listing: its name and its own type (symlink for a link; none when it could not be
// had).
struct FolderEntry {
    std::string name;
    std::filesystem::file_type type = std::filesystem::file_type::none;
};

// A folder's entries in name order (letters case-blind, as Windows orders them, then byte by byte), so that
// what is done with them does not depend on the order the file system keeps. The listing keeps its folder
// open: its subfolders are listed from it, and a name is looked up in it without asking the file system
// unless the entry is a link.
class FolderListing {
public:
    // Throws the listing's filesystem_error ("directory iterator cannot open directory").
    explicit FolderListing(const std::filesystem::path &folder);
    FolderListing(FolderListing &&other) noexcept;
    FolderListing &operator=(FolderListing &&) = delete;
    virtual ~FolderListing();

    // The listing of the entry of that name, a folder.
    FolderListing subfolder(const FolderEntry &entry) const;
    // The entry's type with links followed. Throws filesystem_error ("status") when a link cannot be
    // followed for another reason than a missing target (or one that cannot be a file name).
    std::filesystem::file_type followedType(const FolderEntry &entry) const;

    const std::filesystem::path &folder() const { return folder_; }
    const std::vector<FolderEntry> &entries() const { return entries_; }

private:
    FolderListing(int parent, const std::filesystem::path &folder, const std::string &name);
    void read(int parent, const std::string &name);

    std::filesystem::path folder_;
    std::vector<FolderEntry> entries_;
    int handle_ = -1; // the open folder
};

// entryType below the listed folder: a name of one component is looked up in the listing (as written,
// else case-blind), any other name as entryType(listing.folder(), name).
std::filesystem::file_type entryType(const FolderListing &listing, std::string_view windowsName);

// The Windows path text of a local file: the drive whose folder holds it (the deepest one when drive
// folders nest), else Z:, which Wine maps to the root of the local file system. An empty path gives an
// empty text.
std::string windowsPath(const std::filesystem::path &local);

// Two Windows path texts joined as Windows joins them: one backslash between them unless base ends in a
// separator or is a bare drive; a relative text with a drive stands alone, one that starts with a
// separator keeps only base's drive.
std::string joinWindowsPath(std::string_view base, std::string_view relative);

} // namespace paths
