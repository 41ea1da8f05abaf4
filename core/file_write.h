// Writing a file so that a failure or a crash part-way never leaves half of it: the bytes go to a
// temporary file beside it, which replaces the file only once it is complete.
#pragma once

#include <filesystem>
#include <functional>
#include <system_error>

namespace ozk {

enum class FileWrite {
    inPlace,     // truncated and written where it stands
    whole,       // written to "{path}.N.tmp" and renamed over the path once complete
    wholeToDisk, // whole, with the file flushed to the disk before the rename and its folder after it, so a
                 // power loss leaves the old file or the new one: the user's own files
};

// While it lives, whole writes of files in the folder leave out their own search for left-overs: it removes
// the left-overs of every file of the folder at its start, and while the program runs only a crash leaves
// new ones. One listing of the folder instead of one per write, for a folder that many writes fill at once.
class LeftOversSwept {
public:
    explicit LeftOversSwept(std::filesystem::path folder);
    LeftOversSwept(const LeftOversSwept &) = delete;
    LeftOversSwept &operator=(const LeftOversSwept &) = delete;
    virtual ~LeftOversSwept();

private:
    std::filesystem::path folder_;
};

} // namespace ozk

// Writes the file the given way. write(target) writes the bytes to target (the path itself in place,
// else the temporary file) and says whether every byte was written. A whole write first removes the
// temporary files that earlier writes of the path left behind (a crash; left to the sweep of its folder
// while one lives), and on any failure leaves the file as it was. It writes through a symbolic link to
// the file the link names, and the new file keeps the mode of the one it replaces. True when the file
// holds the new bytes.
bool gf_writeFile(const std::filesystem::path &path, ozk::FileWrite how,
                  const std::function<bool(const std::filesystem::path &target)> &write);

// Copies from over to as a whole write to disk, so to holds the whole copy or stays as it was; error
// tells why not.
bool gf_replaceFile(const std::filesystem::path &from, const std::filesystem::path &to, std::error_code &error);

// The first of nameOf(1), nameOf(2), ... nameOf(999) where nothing is, not even a link that leads nowhere:
// a copy made there writes over no earlier file. Empty when none is free.
std::filesystem::path gf_firstFreeName(const std::function<std::filesystem::path(int n)> &nameOf);
