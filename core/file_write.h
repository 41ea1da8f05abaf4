// Writing a file so that a failure or a crash part-way never leaves half of it: the bytes go to a
// temporary file beside it, which replaces the file only once it is complete.
#pragma once

#include <filesystem>
#include <functional>

namespace ozk {

enum class FileWrite {
    inPlace,     // truncated and written where it stands
    whole,       // written to "{path}.N.tmp" and renamed over the path once complete
    wholeToDisk, // whole, with the file flushed to the disk before the rename and its folder after it, so a
                 // power loss leaves the old file or the new one: the user's own files
};

} // namespace ozk

// Writes the file the given way. write(target) writes the bytes to target (the path itself in place,
// else the temporary file) and says whether every byte was written. A whole write first removes the
// temporary files that earlier writes of the path left behind (a crash), and on any failure leaves the
// file as it was. True when the file holds the new bytes.
bool gf_writeFile(const std::filesystem::path &path, ozk::FileWrite how,
                  const std::function<bool(const std::filesystem::path &target)> &write);
