// A zip archive opened read-only through libzip, closed when its scope ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ozk {

class ZipArchive {
public:
    // No password and no consistency check. Null with libzip's text in error when it is no readable zip.
    static std::unique_ptr<ZipArchive> open(const std::filesystem::path &path, std::string &error);
    virtual ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    // The archive's file name, without its folder.
    const std::string &fileName() const { return fileName_; }
    std::uint64_t entryCount() const;
    // Forward slashes as stored; a folder entry ends with "/".
    std::string entryName(std::uint64_t index) const;

    // libzip's error code of a failed read (ZIP_ER_CRC, ZIP_ER_READ, ...); 0 when the whole entry was read.
    using ReadResult = int;
    // Hands the content to the sink in pieces of at most chunkSize bytes; a sink that returns false
    // ends the read with ZIP_ER_WRITE.
    ReadResult readContent(std::uint64_t index, std::size_t chunkSize,
                           const std::function<bool(std::string_view)> &sink) const;
    // The code of a read that stopped because the entry holds more bytes than the reader takes.
    static constexpr ReadResult entryTooLarge = -1;
    // The whole content as bytes; nullopt with the code when it cannot be read, or with entryTooLarge as
    // soon as it inflates to more than maxBytes.
    std::optional<std::string> readAsText(std::uint64_t index, std::size_t maxBytes, ReadResult &code) const;

private:
    struct Handle;
    ZipArchive(std::unique_ptr<Handle> handle, std::string fileName);
    std::unique_ptr<Handle> handle_;
    std::string fileName_;
};

} // namespace ozk
