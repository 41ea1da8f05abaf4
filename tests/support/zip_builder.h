// Writes zip archives for fixtures and benchmarks: the parking archive and installer packages.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ozk::test {

struct ZipEntry {
    std::string name; // a name ending with "/" is a folder entry, content unused
    std::string content;
    bool compress = true; // deflate, else stored
};

// Writes the archive, replacing the file; throws std::runtime_error when libzip fails.
void writeZip(const std::filesystem::path &path, const std::vector<ZipEntry> &entries);

// Flips one byte of a stored entry's data inside the archive file, found by its content, so reading it
// fails its checksum while the archive still opens.
void corruptStoredEntry(const std::filesystem::path &path, const std::string &content);

// Bytes that do not compress: a fixed pseudo-random sequence of the length.
std::string noiseBytes(std::size_t length, unsigned seed);

} // namespace ozk::test
