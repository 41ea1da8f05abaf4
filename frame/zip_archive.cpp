/*
 * Wraps a libzip archive so that entries are read in pieces and libzip's handles are released on
 * every path out. The text reader is built on the piecewise one: its sink collects the bytes and
 * stops the read at the limit. Failures come back as codes or text rather than exceptions.
 */
#include "frame/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <vector>

namespace ozk {

// Defined here to keep zip.h out of the header; the archive's destructor is defaulted in this file
// because it needs this complete type.
struct ZipArchive::Handle {
    zip_t *zip = nullptr;
    ~Handle() {
        if (zip) zip_discard(zip); // read-only: nothing to write back
    }
};

namespace {

struct FileCloser {
    void operator()(zip_file_t *file) const noexcept { zip_fclose(file); }
};

} // namespace

std::unique_ptr<ZipArchive> ZipArchive::open(const std::filesystem::path &path, std::string &error) {
    int code = 0;
    zip_t *zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!zip) {
        // zip_open leaves only a number, so a temporary error object turns it into text. The text
        // is copied before zip_error_fini frees what the object holds.
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, code);
        error = zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        return nullptr;
    }
    auto handle = std::make_unique<Handle>();
    handle->zip = zip;
    return std::unique_ptr<ZipArchive>(new ZipArchive(std::move(handle), path.filename().string()));
}

ZipArchive::ZipArchive(std::unique_ptr<Handle> handle, std::string fileName)
    : handle_(std::move(handle)), fileName_(std::move(fileName)) {}

ZipArchive::~ZipArchive() = default;

// libzip's negative result becomes 0, so a loop over the entries simply does not run.
std::uint64_t ZipArchive::entryCount() const {
    const zip_int64_t n = zip_get_num_entries(handle_->zip, 0);
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

// The raw flag returns the stored bytes without converting their encoding. An index without a name
// gives an empty string.
std::string ZipArchive::entryName(std::uint64_t index) const {
    const char *name = zip_get_name(handle_->zip, index, ZIP_FL_ENC_RAW);
    return name ? std::string(name) : std::string();
}

ZipArchive::ReadResult ZipArchive::readContent(std::uint64_t index, std::size_t chunkSize,
                                               const std::function<bool(std::string_view)> &sink) const {
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(handle_->zip, index, 0));
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(handle_->zip));
        // A failed open without a code of its own must not look like success, since ZIP_ER_OK
        // means fully read.
        return code == ZIP_ER_OK ? ZIP_ER_READ : code;
    }
    // chunkSize must be above 0: a read into an empty buffer returns 0, which counts as the end of
    // the entry.
    std::vector<char> buffer(chunkSize);
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
        if (n < 0) {
            const int code = zip_error_code_zip(zip_file_get_error(file.get()));
            return code == ZIP_ER_OK ? ZIP_ER_READ : code;
        }
        if (n == 0) return ZIP_ER_OK;
        if (!sink(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return ZIP_ER_WRITE;
    }
}

std::optional<std::string> ZipArchive::readAsText(std::uint64_t index, std::size_t maxBytes, ReadResult &code) const {
    std::string text;
    zip_stat_t stat;
    if (zip_stat_index(handle_->zip, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
        text.reserve(static_cast<std::size_t>(std::min<zip_uint64_t>(stat.size, maxBytes)));
    // The size an entry states is not trusted: the bytes as they inflate are counted.
    bool tooLarge = false;
    // text never grows past maxBytes, so the subtraction cannot wrap. With a limit of 100000, a
    // first piece of 65536 bytes leaves 34464, and a second piece of 65536 ends the read without
    // being appended.
    code = readContent(index, 1u << 16, [&](std::string_view piece) {
        tooLarge = piece.size() > maxBytes - text.size();
        if (!tooLarge) text.append(piece);
        return !tooLarge;
    });
    // Replaces the ZIP_ER_WRITE that the refusing sink caused, so that callers can tell the limit
    // from a read error.
    if (tooLarge) code = entryTooLarge;
    if (code != ZIP_ER_OK) return std::nullopt;
    return text;
}

} // namespace ozk
