// Writes synthetic compiled scenery files (BGL) from plain tables: the header, the section table, one
// subsection table per section and airport records with their name, helipad and parking list
// subrecords in either form, so that tests and benchmarks need no real scenery. The bytes are laid out
// independently of the program's decoder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ozk::test {

// The packed forms of the file (rounded to the nearest step).
std::uint32_t bglPackedLatitude(double lat);
std::uint32_t bglPackedLongitude(double lon);
// Base 38 above bit 5: blank 0, "0".."9" 2..11, "A".."Z" 12..37.
std::uint32_t bglPackedIdent(std::string_view ident);

// A name subrecord of the bytes as they stand (Windows-1252); size defaults to 6 + the text, rounded up
// to whole words with NUL bytes.
struct BglName {
    std::string text;
    std::optional<std::uint32_t> size;
};

struct BglHelipadRow {
    double lat = 52.3;
    double lon = 4.76;
    float widthM = 30.0f;
    float headingDeg = 0.0f;
};

struct BglParkingRow {
    unsigned nameCode = 10; // "g"
    unsigned number = 1;
    unsigned kind = 1;
    float radiusM = 20.0f;
    float headingDeg = 90.0f;
    double lat = 52.3;
    double lon = 4.76;
    unsigned airlineCodes = 0;
};

// A parking list: the kind defaults to the airport's form (0x003D, or 0x00AD for a 0x00AB airport),
// whose entries are one word longer.
struct BglParkingList {
    std::vector<BglParkingRow> rows;
    std::optional<std::uint16_t> kind;
    std::optional<std::uint16_t> declaredCount; // the count written, rows.size() by default
};

// Any other subrecord: kind, size and zero bytes up to the size (at least two words, whole words).
struct BglOtherRecord {
    std::uint16_t kind = 0x0055;
    std::uint32_t size = 8;
};

using BglSubrecord = std::variant<BglName, BglHelipadRow, BglParkingList, BglOtherRecord>;

struct BglAirport {
    std::string ident = "EHAM";
    std::optional<std::uint32_t> packedIdent; // written in place of the ident's packed form
    bool newForm = false;                     // kind 0x00AB, else 0x003C
    std::int32_t altitudeMm = 0;
    std::vector<BglSubrecord> subrecords;
    std::optional<std::uint32_t> size; // the record size written, else the real one
};

// A section and the records its subsections point at: airports, then an optional filler record. The
// records lie one after the other, section after section; each subsection entry gives the offset and size
// of its own part.
struct BglSection {
    std::uint32_t type = 3;
    std::uint32_t flags = 0;
    std::vector<BglAirport> airports;
    std::uint32_t fillerBytes = 0;     // one record of another kind this long (a multiple of 4, at least 8)
    bool subsectionPerAirport = false; // each airport in a subsection of its own (the filler in the last), else one
};

struct BglFileTable {
    std::uint32_t headerSize = 56;
    std::vector<BglSection> sections;
};

std::string bglBytes(const BglFileTable &table);
// Writes the bytes, making the folder first.
void writeBglFile(const std::filesystem::path &path, const BglFileTable &table);
void writeBglFile(const std::filesystem::path &path, std::string_view bytes);

} // namespace ozk::test
