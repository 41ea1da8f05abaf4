/*
 * Writes fixture archives through libzip, spoils single bytes in them on purpose, and makes
 * content that deflate cannot shrink. The spoiling works on the raw file and searches for the
 * content as plain text, so the entry has to be written with compress off first.
 */
#include "tests/support/zip_builder.h"

#include "tests/support/temp_folder.h"

#include <zip.h>

#include <random>
#include <stdexcept>

namespace ozk::test {

void writeZip(const std::filesystem::path &path, const std::vector<ZipEntry> &entries) {
    int error = 0;
    zip_t *zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) throw std::runtime_error("zip_open failed for " + path.string());
    for (const ZipEntry &entry : entries) {
        zip_int64_t index = -1;
        if (entry.name.ends_with('/')) {
            index = zip_dir_add(zip, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip reads the buffer when the archive is closed: the entries outlive the calls.
            zip_source_t *source = zip_source_buffer(zip, entry.content.data(), entry.content.size(), 0);
            if (source) index = zip_file_add(zip, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            // The archive owns the source only once zip_file_add succeeds, so a refused source is
            // freed here.
            if (index < 0 && source) zip_source_free(source);
            if (index >= 0 && !entry.compress) zip_set_file_compression(zip, index, ZIP_CM_STORE, 0);
        }
        if (index < 0) {
            zip_discard(zip);
            throw std::runtime_error("zip entry failed: " + entry.name);
        }
    }
    if (zip_close(zip) != 0) {
        // A failed zip_close leaves the archive open, so it must be discarded.
        zip_discard(zip);
        throw std::runtime_error("zip_close failed for " + path.string());
    }
}

void corruptStoredEntry(const std::filesystem::path &path, const std::string &content) {
    std::string bytes = readFileText(path);
    const std::size_t at = bytes.find(content);
    // An empty content would be found at offset 0 and the flip would hit the archive's first
    // header.
    if (content.empty() || at == std::string::npos) throw std::runtime_error("entry content not found");
    // XOR with a nonzero value surely changes the byte and keeps the file's length, so the offsets
    // stay valid.
    bytes[at + content.size() / 2] ^= 0x5A;
    writeFileText(path, bytes);
}

std::string noiseBytes(std::size_t length, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(length, '\0');
    for (char &byte : bytes)
        byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

} // namespace ozk::test
