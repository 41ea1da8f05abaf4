/*
 * Turns tables of sections and airports into the bytes of a scenery file, with its numbers in
 * little endian, and writes them to disk. bglBytes first appends the records of every section to
 * one string while noting each subsection's offset and size, then lays out the header, the section
 * table and the subsection tables, and puts the records after them. A size, count or packed ident
 * given in a table changes only the field written and not the bytes around it, so a record can
 * declare something else than it holds.
 */
#include "tests/support/bgl_builder.h"

#include "tests/support/temp_folder.h"

#include <bit>
#include <cmath>
#include <stdexcept>

namespace ozk::test {

namespace {

constexpr std::uint32_t headerBytes = 56;
constexpr std::uint32_t sectionEntryBytes = 20;
constexpr std::uint32_t subsectionEntryBytes = 16;

void lf_put16(std::string &out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void lf_put32(std::string &out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void lf_putFloat(std::string &out, float v) {
    lf_put32(out, std::bit_cast<std::uint32_t>(v));
}

// Overwrites four bytes already there; at + 4 must not pass the end of the string, as nothing
// checks it.
void lf_set32(std::string &out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A record of kind and size: the header, then zeros up to the size, at least two whole words.
std::string lf_blankRecord(std::uint16_t kind, std::uint32_t size) {
    std::string out;
    lf_put16(out, kind);
    lf_put32(out, size);
    // The size field keeps the value given and only the length is padded: size 10 takes 12 bytes,
    // size 0 still takes 8.
    out.resize((std::max<std::size_t>(size, 8) + 3) / 4 * 4, '\0');
    return out;
}

std::string lf_nameRecord(const BglName &name) {
    std::string out;
    // Six header bytes plus the text, rounded up to a multiple of 4: eight characters give 14, so
    // 16 bytes with two NULs at the end.
    const auto natural = static_cast<std::uint32_t>((6 + name.text.size() + 3) / 4 * 4);
    lf_put16(out, 0x0019);
    lf_put32(out, name.size.value_or(natural));
    out += name.text;
    out.resize(natural, '\0');
    return out;
}

std::string lf_helipadRecord(const BglHelipadRow &row) {
    std::string out = lf_blankRecord(0x0026, 36);
    lf_set32(out, 12, bglPackedLongitude(row.lon));
    lf_set32(out, 16, bglPackedLatitude(row.lat));
    lf_set32(out, 28, std::bit_cast<std::uint32_t>(row.widthM));
    lf_set32(out, 32, std::bit_cast<std::uint32_t>(row.headingDeg));
    return out;
}

std::string lf_parkingEntry(const BglParkingRow &row, bool longEntries) {
    std::string out;
    // The masks keep a large value out of its neighbour's bits: name in 0 to 5, kind in 8 to 11,
    // number in 12 to 23, code count in 24 to 31. The default row gives 0xA + 0x100 + 0x1000 =
    // 0x110A.
    lf_put32(out, (row.nameCode & 0x3F) | (row.kind & 0xF) << 8 | (row.number & 0xFFF) << 12 |
                      (row.airlineCodes & 0xFF) << 24);
    lf_putFloat(out, row.radiusM);
    lf_putFloat(out, row.headingDeg);
    out.append(16, '\0');
    lf_put32(out, bglPackedLongitude(row.lon));
    lf_put32(out, bglPackedLatitude(row.lat));
    for (unsigned i = 0; i < row.airlineCodes; ++i)
        lf_put32(out, 0x4C4D4B00); // "KLM"
    // Up to here an entry is 36 bytes plus four per airline code.
    if (longEntries) lf_put32(out, 0);
    return out;
}

std::string lf_parkingListRecord(const BglParkingList &list, bool newForm) {
    const std::uint16_t kind = list.kind.value_or(newForm ? 0x00AD : 0x003D);
    std::string entries;
    // The kind finally written picks the entry length, not the airport's form, so kind 0x00AD
    // brings long entries in a 0x003C airport too.
    for (const BglParkingRow &row : list.rows)
        entries += lf_parkingEntry(row, kind == 0x00AD);
    std::string out;
    lf_put16(out, kind);
    lf_put32(out, static_cast<std::uint32_t>(8 + entries.size()));
    lf_put16(out, list.declaredCount.value_or(static_cast<std::uint16_t>(list.rows.size())));
    return out + entries;
}

std::string lf_airportRecord(const BglAirport &airport) {
    std::string subrecords;
    for (const BglSubrecord &subrecord : airport.subrecords) {
        if (const auto *name = std::get_if<BglName>(&subrecord))
            subrecords += lf_nameRecord(*name);
        else if (const auto *helipad = std::get_if<BglHelipadRow>(&subrecord))
            subrecords += lf_helipadRecord(*helipad);
        else if (const auto *list = std::get_if<BglParkingList>(&subrecord))
            subrecords += lf_parkingListRecord(*list, airport.newForm);
        else
            subrecords +=
                lf_blankRecord(std::get<BglOtherRecord>(subrecord).kind, std::get<BglOtherRecord>(subrecord).size);
    }
    const std::uint32_t fixed = airport.newForm ? 60 : 56;
    std::string out = lf_blankRecord(airport.newForm ? 0x00AB : 0x003C, fixed);
    // Replaces the fixed size from lf_blankRecord, now that the length of the subrecords is known.
    lf_set32(out, 2, airport.size.value_or(static_cast<std::uint32_t>(fixed + subrecords.size())));
    lf_set32(out, 20, static_cast<std::uint32_t>(airport.altitudeMm));
    lf_set32(out, 40, airport.packedIdent.value_or(bglPackedIdent(airport.ident)));
    return out + subrecords;
}

} // namespace

std::uint32_t bglPackedLatitude(double lat) {
    // Counts down from the north pole: 90 gives 0, the equator 268435456 (2^28) and -90 gives
    // 2^29.
    return static_cast<std::uint32_t>(std::llround((90.0 - lat) * 536870912.0 / 180.0));
}

std::uint32_t bglPackedLongitude(double lon) {
    // Counts east from -180, with 3 * 2^28 steps to the full turn, so longitude 0 gives 402653184.
    return static_cast<std::uint32_t>(std::llround((lon + 180.0) * 3.0 * 268435456.0 / 360.0));
}

std::uint32_t bglPackedIdent(std::string_view ident) {
    std::uint32_t value = 0;
    for (const char c : ident) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0') + 2;
        else if (c >= 'A' && c <= 'Z')
            digit = static_cast<std::uint32_t>(c - 'A') + 12;
        else if (c != ' ')
            throw std::invalid_argument("no ident character");
        // "EHAM" has the digits 16, 19, 12, 24 and runs through 16, 627, 23838 to 905868; the
        // shift makes it 28987776. Five characters still fit into 32 bits.
        value = value * 38 + digit;
    }
    return value << 5;
}

std::string bglBytes(const BglFileTable &table) {
    struct Subsection {
        std::uint32_t records = 0;
        std::uint32_t offset = 0; // from the start of the records
        std::uint32_t size = 0;
    };
    // One inner list per section, in table order. Offsets stay relative because the start of the
    // records depends on the number of subsections, known only after this loop.
    std::vector<std::vector<Subsection>> subsections;
    std::string records;
    for (const BglSection &section : table.sections) {
        std::vector<Subsection> &parts = subsections.emplace_back();
        const auto open = [&](std::uint32_t count) {
            parts.push_back({count, static_cast<std::uint32_t>(records.size()), 0});
        };
        // A section without airports still gets one subsection, with count 0, so that parts.back()
        // exists for the filler.
        if (!section.subsectionPerAirport || section.airports.empty())
            open(static_cast<std::uint32_t>(section.airports.size()));
        for (const BglAirport &airport : section.airports) {
            if (section.subsectionPerAirport) open(1);
            records += lf_airportRecord(airport);
            parts.back().size = static_cast<std::uint32_t>(records.size()) - parts.back().offset;
        }
        if (section.fillerBytes > 0) {
            // The filler adds to the last subsection's size but not to its record count.
            records += lf_blankRecord(0x0022, section.fillerBytes);
            parts.back().size = static_cast<std::uint32_t>(records.size()) - parts.back().offset;
        }
    }
    std::uint32_t subsectionCount = 0;
    for (const std::vector<Subsection> &parts : subsections)
        subsectionCount += static_cast<std::uint32_t>(parts.size());

    const auto sections = static_cast<std::uint32_t>(table.sections.size());
    const std::uint32_t tablesStart = headerBytes + sections * sectionEntryBytes;
    // Two sections of one subsection each put the tables at 56 + 40 = 96 and the records at 96 +
    // 32 = 128.
    const std::uint32_t recordsStart = tablesStart + subsectionCount * subsectionEntryBytes;
    std::string out(headerBytes, '\0');
    lf_set32(out, 0, 0x19920201);
    lf_set32(out, 4, table.headerSize);
    lf_set32(out, 20, sections);
    std::uint32_t tableAt = tablesStart;
    for (std::uint32_t i = 0; i < sections; ++i) {
        const BglSection &section = table.sections[i];
        const auto count = static_cast<std::uint32_t>(subsections[i].size());
        lf_put32(out, section.type);
        lf_put32(out, section.flags);
        lf_put32(out, count);
        lf_put32(out, tableAt);
        lf_put32(out, count * subsectionEntryBytes);
        tableAt += count * subsectionEntryBytes;
    }
    // Must follow the same section order as the loop above, which worked out each tableAt from it.
    for (const std::vector<Subsection> &parts : subsections)
        for (const Subsection &part : parts) {
            lf_put32(out, 0);
            lf_put32(out, part.records);
            lf_put32(out, recordsStart + part.offset);
            lf_put32(out, part.size);
        }
    return out + records;
}

void writeBglFile(const std::filesystem::path &path, const BglFileTable &table) {
    writeFileText(path, bglBytes(table));
}

void writeBglFile(const std::filesystem::path &path, std::string_view bytes) {
    writeFileText(path, bytes);
}

} // namespace ozk::test
