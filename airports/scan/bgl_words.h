// A compiled scenery file (BGL) as little-endian 32-bit words with one checked read for every word, and
// the fixed parts of its structures read through it. Structures start on whole words; a read that
// reaches past the last word raises the range fault, std::out_of_range "invalid vector subscript".
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string_view>

namespace ozk {

class BglWords {
public:
    BglWords() = default;
    // Word i holds bytes 4i to 4i+3; the bytes missing from a last partial word read as zero.
    explicit BglWords(std::string_view bytes);
    // Up to length bytes of the stream, fewer when it ends first.
    static BglWords read(std::istream &in, std::uintmax_t length);

    std::size_t size() const { return size_; }
    std::uint32_t word(std::size_t index) const;
    // Byte b (0..3) of word index.
    char byteOf(std::size_t index, unsigned b) const;
    float floatAt(std::size_t index) const;
    std::uint16_t lowHalf(std::size_t index) const { return static_cast<std::uint16_t>(word(index)); }
    // The u16 at byte 2 of word index.
    std::uint16_t highHalf(std::size_t index) const { return static_cast<std::uint16_t>(word(index) >> 16); }
    // The u32 at byte 2 of word index, across two words.
    std::uint32_t u32AtHalf(std::size_t index) const;
    // Raises the range fault unless the words index .. index + count - 1 exist.
    void require(std::size_t index, std::size_t count) const;

private:
    // Allocated without clearing: a whole file read fills it at once.
    explicit BglWords(std::size_t size);

    std::unique_ptr<std::uint32_t[]> words_;
    std::size_t size_ = 0;
};

// The header of every record and subrecord: its kind and the size in bytes of the whole record.
struct BglRecordHeader {
    std::uint16_t kind = 0;
    std::uint32_t size = 0;
    // The step to the next record in words: size / 4 as a signed 32-bit division (may be 0 or less).
    std::int64_t step() const { return static_cast<std::int32_t>(size) / 4; }
};

// The type and flags that open a 20-byte entry of the section table.
struct BglSectionEntry {
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
};

// A helipad subrecord's position, width and heading.
struct BglHelipad {
    std::uint32_t packedLon = 0;
    std::uint32_t packedLat = 0;
    float width = 0;   // metres
    float heading = 0; // degrees
};

// The fixed part of one parking entry (its airline codes follow it).
struct BglParkingEntry {
    std::uint32_t packed = 0; // name code, kind, number, airline code count
    float radius = 0;         // metres
    float heading = 0;        // degrees
    std::uint32_t packedLon = 0;
    std::uint32_t packedLat = 0;

    unsigned nameCode() const { return packed & 0x3Fu; }
    unsigned kind() const { return (packed >> 8) & 0xFu; }
    unsigned number() const { return (packed >> 12) & 0xFFFu; }
    unsigned airlineCodes() const { return packed >> 24; }
};

} // namespace ozk

[[noreturn]] void gf_bglRangeFault();

ozk::BglRecordHeader gf_bglRecordHeader(const ozk::BglWords &words, std::size_t index);
ozk::BglSectionEntry gf_bglSectionEntry(const ozk::BglWords &words, std::size_t index);
ozk::BglHelipad gf_bglHelipad(const ozk::BglWords &words, std::size_t index);
ozk::BglParkingEntry gf_bglParkingEntry(const ozk::BglWords &words, std::size_t index);

// The little-endian word of the four bytes.
std::uint32_t gf_bglWordOf(const char *bytes);

// Packed coordinates in degrees.
double gf_bglLatitude(std::uint32_t packed);
double gf_bglLongitude(std::uint32_t packed);
