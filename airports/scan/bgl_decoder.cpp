/*
 * Reads the airport records of BGL scenery files and turns their parking entries and helipads into
 * stands. lf_hasAirportSection is the cheap test that reads little more than the section table;
 * lf_toParkingPositions loads a whole file and hands its words to lf_decodeBglWords, which goes
 * from sections to subsections to records. Each airport record with a usable ident gets its own
 * AirportFile and AirportDecoding, which the subrecord decoders fill together. The archive link is
 * made before the stands are decoded and compared with them afterwards, and ids given twice are
 * put in order once the parking list is complete.
 */
#include "airports/scan/bgl_decoder.h"

#include "airports/scan/airport_scan.h"
#include "airports/scan/archive_links.h"
#include "core/helpers.h"
#include "core/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <numbers>

namespace fs = std::filesystem;

namespace {

// The sizes come in two units: lf_hasAirportSection counts bytes, the decoder words of four bytes.
// The 56 bytes of the header are the 14 of headerWords, and the 20 bytes of a section entry are
// the 5 of sectionEntryWords, so each pair must change together.
constexpr std::uint32_t bglHeaderSize = 56;
constexpr std::size_t minimumWords = 15;
constexpr std::size_t headerWords = 14;
constexpr std::size_t sectionEntryWords = 5;
constexpr std::size_t subsectionEntryWords = 4;
constexpr std::uint64_t sectionEntryBytes = 20;
constexpr std::uint64_t tableEntriesAtOnce = 16;
constexpr std::uint32_t airportSectionType = 3;
constexpr std::uint32_t longSubsectionEntries = 0x10000;

constexpr std::uint16_t airportKind = 0x003C;
constexpr std::uint16_t airportNewKind = 0x00AB;
constexpr std::uint16_t nameKind = 0x0019;
constexpr std::uint16_t helipadKind = 0x0026;
constexpr std::uint16_t parkingListKind = 0x003D;
constexpr std::uint16_t parkingListNewKind = 0x00AD;

constexpr std::size_t identWord = 10;
constexpr std::size_t altitudeWord = 5;
constexpr std::size_t parkingEntryWords = 9;
// Counted in bytes of the file, before the conversion to UTF-8, which can make the text longer.
constexpr int maxNameLength = 45;
constexpr double feetPerMetre = 3.2808399;
constexpr double fullTurn = 6.283185307179586;
constexpr std::string_view letterSuffixes = "abcdef";

// Windows-1252 characters 0x80..0x9F; the five codes the page leaves out keep their own code point.
constexpr std::array<char16_t, 32> windows1252High{0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// A coordinate that is not a number fails every comparison and so is refused too.
bool lf_isValidPosition(ozk::LatLon position) {
    return position.lat >= -90.0 && position.lat <= 90.0 && position.lon >= -180.0 && position.lon <= 180.0 &&
           gf_isNotNullIsland(position);
}

// Whether one of the count section table entries at the bytes is an airport section.
bool lf_listsAirport(const char *entries, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i)
        if (gf_bglWordOf(entries + sectionEntryBytes * i) == airportSectionType) return true;
    return false;
}

// Degrees of the file, radians in memory; a heading of 0 is a full turn.
double lf_headingRadians(float degrees) {
    // For example 90 degrees become about 1.5708, while 0 becomes 6.2832 and not 0.
    return degrees == 0.0f ? fullTurn : static_cast<double>(degrees) * std::numbers::pi / 180.0;
}

// A later name subrecord that differs leaves the name empty until another sets it again.
void lf_mergeName(std::string &name, const std::string &text) {
    if (name.empty())
        name = text;
    else if (name != text)
        name.clear();
}

// The records of one subsection, from word index up to end (or the end of the file, when the extent
// reaches past it), taking every airport record it meets.
void lf_walkRecords(const ozk::BglWords &words, std::size_t index, std::uint64_t end, const std::string &pathText) {
    // An extent that starts behind the file leaves index at or above end, so the loop does not
    // run.
    end = std::min<std::uint64_t>(end, words.size());
    while (index < end) {
        const ozk::BglRecordHeader record = gf_bglRecordHeader(words, index);
        if (record.kind == airportKind || record.kind == airportNewKind) {
            bool valid = false;
            const std::string ident = lf_decodeIdentifierOrRegionCode(words.word(index + identWord), valid);
            if (valid)
                lf_processAirportRecord(index, words, record.kind == airportNewKind, record.step(), ident, pathText);
        }
        // A step of zero or less would keep the loop on the same record or send it backwards, so
        // the rest of the subsection is given up.
        if (record.step() <= 0) return;
        index += static_cast<std::size_t>(record.step()); // a step below 2^29 words: no wrap
    }
}

// One parking entry; the caller steps to the next.
void lf_decodeParkingEntry(const ozk::BglParkingEntry &entry, AirportFile &file, AirportDecoding &state,
                           const std::string &pathText) {
    const float radius = entry.radius;
    // Written as a negated range so that a radius that is not a number is skipped as well; the
    // limits 1 and 200 themselves are outside.
    if (!(radius > 1.0f && radius < 200.0f)) {
        gf_addScanReportLine(fmt::format("skipped position with radius {:.1F} meters, in {}", radius, pathText));
        return;
    }
    // The id is formed here but entered into parkingIds only after the kind and the position have
    // passed, so a skipped entry uses up no id.
    std::string id = lf_standIdLetters(entry.nameCode()) + std::to_string(entry.number());
    const unsigned kind = entry.kind();
    if (kind < 1 || kind > 11) return;
    const ozk::LatLon position{gf_bglLatitude(entry.packedLat), gf_bglLongitude(entry.packedLon)};
    if (!lf_isValidPosition(position)) {
        gf_addScanReportLine(fmt::format("lat/lon: {}, incorrect (skipped) ", gf_latLonText(position)));
        return;
    }
    bool lettered = false;
    // The first stand "g5" keeps its id, the next six become "g5a" to "g5f", and an eighth finds
    // no free letter and is left out with a report line. The letters only tell the stands apart
    // for now; duplicates makes lf_processAirportRecord hand them out anew by radius.
    if (!state.parkingIds.insert(id).second) {
        state.duplicates = true;
        for (const char letter : letterSuffixes) {
            if (state.parkingIds.insert(id + letter).second) {
                id += letter;
                lettered = true;
                break;
            }
        }
        if (!lettered) {
            gf_addScanReportLine(
                fmt::format("{}{}Warning more then 6 the same ids {}, in {}", logMarker, logMarker, id, pathText));
            return;
        }
    }
    Stand &stand = file.stands.emplace_back(std::move(id), std::vector<StandOption>{},
                                            StandPosition{position.lat, position.lon, lf_headingRadians(entry.heading)},
                                            radius, kind == 5, kind <= 7, false);
    // The mark leads lf_renameDuplicateStands to the group; it relies on a marked id ending in
    // exactly one added letter.
    stand.renamePending = lettered;
}

} // namespace

bool lf_isBglFile(std::string_view extension) {
    return extension == ".BGL" || extension == ".bgl";
}

bool lf_hasAirportSection(const fs::path &path) {
    std::ifstream in = gf_openUnbuffered(path);
    // The header, the first entries of the section table and a byte behind them in one read: most files have
    // few sections.
    std::array<char, bglHeaderSize + sectionEntryBytes * tableEntriesAtOnce + 1> bytes;
    in.read(bytes.data(), bytes.size());
    // A file shorter than the buffer of 377 bytes puts the stream into a failed state, but gcount
    // still tells how many bytes came.
    const auto got = static_cast<std::uint64_t>(in.gcount());
    // A file that ends inside the header cannot hold a section table that ends before the file does.
    if (got < bglHeaderSize) return false;
    // Byte 20 is word 5, the same count of sections that lf_decodeBglWords reads.
    const std::uint64_t sections = gf_bglWordOf(bytes.data() + 20);
    if (sections == 0) return false;
    // Worked out in 64 bits, so even the largest 32-bit count cannot wrap round to a small table.
    const std::uint64_t tableEnd = bglHeaderSize + sectionEntryBytes * sections;
    if (sections <= tableEntriesAtOnce)
        return got > tableEnd && lf_listsAirport(bytes.data() + bglHeaderSize, sections);
    // A longer table is first measured against the file, then read a part at a time behind the first part.
    in.clear();
    in.seekg(0, std::ios::end);
    if (!in || static_cast<std::uint64_t>(in.tellg()) <= tableEnd) return false;
    bool airport = lf_listsAirport(bytes.data() + bglHeaderSize, tableEntriesAtOnce);
    // Back to byte 376, the start of the 17th entry, as measuring the file moved the read position
    // to its end.
    in.seekg(static_cast<std::streamoff>(bglHeaderSize + sectionEntryBytes * tableEntriesAtOnce));
    // With 40 sections the first part held 16, and this loop reads 16 and then 8. It ends early
    // once an airport section is found.
    for (std::uint64_t first = tableEntriesAtOnce; first < sections && !airport; first += tableEntriesAtOnce) {
        const std::uint64_t count = std::min(tableEntriesAtOnce, sections - first);
        if (!in.read(bytes.data(), static_cast<std::streamsize>(sectionEntryBytes * count))) return false;
        // Each part overwrites the buffer from its start, so there is no header to step over here.
        airport = lf_listsAirport(bytes.data(), count);
    }
    return airport;
}

void lf_toParkingPositions(const fs::path &path, const std::string &pathText) {
    try {
        std::ifstream in = gf_openUnbuffered(path);
        if (!in.is_open()) return;
        in.seekg(0, std::ios::end);
        const std::streamoff end = in.tellg();
        if (end < 0) return;
        in.seekg(0);
        const ozk::BglWords words = ozk::BglWords::read(in, static_cast<std::uintmax_t>(end));
        // The words are in memory by now, so the file need not stay open through the decoding and
        // the writing of parking files.
        in.close();
        lf_decodeBglWords(words, pathText);
    } catch (const std::exception &) {
        // The line names the file at fault, and the exception goes on to the caller. This covers
        // the whole decoding, including a folder that lf_generateApf cannot make.
        gf_addScanReportLine(fmt::format("{}!? Exception in lf_toParkingPositions: {}", logMarker, pathText));
        throw;
    }
}

void lf_decodeBglWords(const ozk::BglWords &words, const std::string &pathText) {
    if (words.size() < 2) gf_bglRangeFault();
    // Word 1 must hold the header size of 56; any other file is left without a report line.
    if (words.word(1) != bglHeaderSize || words.size() < minimumWords) return;
    const std::uint64_t sections = words.word(5);
    for (std::uint64_t i = 0; i < sections; ++i) {
        const std::size_t entry = headerWords + sectionEntryWords * i;
        const ozk::BglSectionEntry section = gf_bglSectionEntry(words, entry);
        // The table walk below steps by entries of four words, so sections whose flags hold the
        // longSubsectionEntries bit are passed over.
        if (section.type != airportSectionType || (section.flags & longSubsectionEntries) != 0) continue;
        // Each subsection entry gives the file offset and the size in bytes of its records.
        const std::uint64_t subsections = words.word(entry + 2);
        // Offsets in the file count bytes and the decoder counts words, hence the division by 4.
        const std::size_t table = words.word(entry + 3) / 4;
        for (std::uint64_t j = 0; j < subsections; ++j) {
            const std::size_t subsection = table + subsectionEntryWords * j;
            // Held in 64 bits so that offset plus size cannot wrap. An offset of 1000 with a size
            // of 200 gives the words from 250 up to, but not including, 300.
            const std::uint64_t records = words.word(subsection + 2);
            lf_walkRecords(words, records / 4, (records + words.word(subsection + 3)) / 4, pathText);
        }
    }
}

// The ident is a number in base 38 above the low five bits, last character in the lowest digit.
// Digits 2 to 11 give '0' to '9', 12 to 37 give 'A' to 'Z', and 0 is a blank. For example 904841
// yields 23, 23, 18 and 16, which is "LLGE", and turned round "EGLL".
std::string lf_decodeIdentifierOrRegionCode(std::uint32_t packed, bool &valid) {
    std::uint32_t value = packed >> 5;
    valid = false;
    // A single digit can never make an ident of four characters, so it is refused at once with an
    // empty text.
    if (value <= 37) return {};
    std::string ident;
    bool blank = false;
    for (; value > 0; value /= 38) {
        const auto digit = static_cast<char>(value % 38);
        if (digit == 0) {
            ident += ' ';
            blank = true;
        } else {
            ident += static_cast<char>(digit >= 2 && digit <= 11 ? digit + 46 : digit + 53);
        }
    }
    std::reverse(ident.begin(), ident.end());
    // Only four characters without a blank count as an airport ident; lf_walkRecords passes over a
    // record with any other.
    valid = ident.size() == 4 && !blank;
    return ident;
}

// For example 25000 millimetres become 82 feet. A result below -20 or above 10000 feet is replaced
// by 0, and the test comes before the cast, so the value always fits.
std::int32_t lf_altitudeFeet(std::int32_t millimetres) {
    const double feet = std::round(static_cast<double>(millimetres) * feetPerMetre / 1000.0);
    return feet < -20.0 || feet > 10000.0 ? 0 : static_cast<std::int32_t>(feet);
}

// Index and length count words, the length being the whole record. Decoding the stands is the
// middle step: lf_linkAirport must already have set the publisher and the archived count, and
// lf_compareAndGenerate needs the finished list of stands.
void lf_processAirportRecord(std::size_t index, const ozk::BglWords &words, bool newForm, std::int64_t length,
                             const std::string &ident, const std::string &pathText) {
    AirportFile file;
    file.icao = ident;
    file.bglPath = pathText;
    file.qfReal = 0;
    file.qfSoft = 0;
    const ArchiveLink link = lf_linkAirport(file);
    file.altitude = lf_altitudeFeet(static_cast<std::int32_t>(words.word(index + altitudeWord)));

    AirportDecoding state;
    const std::uint16_t listKind = newForm ? parkingListNewKind : parkingListKind;
    const auto end = static_cast<std::int64_t>(index) + length;
    // The subrecords begin one word later in the new form of the record. The index is signed and
    // 64 bits wide, like the steps added to it.
    for (auto i = static_cast<std::int64_t>(index) + (newForm ? 15 : 14); i < end;) {
        const auto at = static_cast<std::size_t>(i);
        const ozk::BglRecordHeader subrecord = gf_bglRecordHeader(words, at);
        if (subrecord.kind == nameKind) {
            lf_mergeName(file.airportName, lf_decodeAirportNAME(words, at));
        } else if (subrecord.kind == helipadKind) {
            lf_decodeHelipad(at, words, file, state);
        } else if (subrecord.kind == listKind) {
            lf_decodeParkingList(at, words, file, state, newForm, pathText);
            // Done only after the whole list is decoded, because the new ids depend on the radii
            // of all stands of a group.
            if (state.duplicates) lf_renameDuplicateStands(file);
            // The parking list ends the walk, so a name or helipad behind it in the record is not
            // taken.
            break;
        }
        if (subrecord.step() <= 0) break;
        i += subrecord.step();
    }
    // The counter holds the number the next helipad would get, so one less is the number of
    // helipads taken.
    lf_compareAndGenerate(file, link, state.helipadCounter - 1);
}

std::string lf_decodeAirportNAME(const ozk::BglWords &words, std::size_t index) {
    const int size = words.highHalf(index);
    // The size includes the 6 bytes before the text. A size of 20 gives 14 bytes of name, and a
    // longer name is cut at 45.
    const int length = std::min(size - 6, maxNameLength);
    if ((length - 2) / 4 >= static_cast<std::int64_t>(words.size())) {
        gf_logText(fmt::format("! o3: {} of d out of range nrDWORDS: {}", index, words.size()));
        return {};
    }
    std::string text;
    try {
        // The bytes from byte 6 of the subrecord; the first two are taken even for a shorter name.
        for (int k = 0; k < std::max(length, 2); ++k) {
            // Byte 6 lies in the word after the first, at byte 2 of it; the division and remainder
            // by 4 find this place for each k.
            const auto byte = static_cast<std::size_t>(6 + k);
            text += words.byteOf(index + byte / 4, static_cast<unsigned>(byte % 4));
        }
    } catch (const std::out_of_range &) {
        gf_logText("lf_decodeAirportNAMEEXCEPTION");
        // When the file ends inside the name, the characters read so far are kept.
        return gf_windows1252ToUtf8(text);
    }
    // Zero bytes that fill up the end of the subrecord are no part of the name.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return gf_windows1252ToUtf8(text);
}

void lf_decodeHelipad(std::size_t index, const ozk::BglWords &words, AirportFile &file, AirportDecoding &state) {
    const ozk::BglHelipad helipad = gf_bglHelipad(words, index);
    const ozk::LatLon position{gf_bglLatitude(helipad.packedLat), gf_bglLongitude(helipad.packedLon)};
    if (!lf_isValidPosition(position)) {
        gf_addScanReportLine("lat/lon helipad incorrect (skipped): " + gf_latLonText(position));
        return;
    }
    // Exact comparison is enough here: the same packed values always unpack to the same
    // coordinates.
    const bool repeated = std::any_of(state.helipadPositions.begin(), state.helipadPositions.end(),
                                      [&](ozk::LatLon p) { return p.lat == position.lat && p.lon == position.lon; });
    if (repeated) {
        gf_addScanReportLine("double helipad " + file.airportName + " (skipped) " + gf_latLonText(position));
        return;
    }
    state.helipadPositions.push_back(position);
    // The number moves on only when a helipad is taken, so skipped ones leave no gap in the ids. A
    // helipad has a width where a parking entry has a radius, hence the half.
    file.stands.emplace_back(fmt::format("helipad{}", state.helipadCounter), std::vector<StandOption>{},
                             StandPosition{position.lat, position.lon, lf_headingRadians(helipad.heading)},
                             static_cast<double>(helipad.width) * 0.5, false, false, true);
    ++state.helipadCounter;
}

void lf_decodeParkingList(std::size_t index, const ozk::BglWords &words, AirportFile &file, AirportDecoding &state,
                          bool newForm, const std::string &pathText) {
    // The count is the high half of the list's second word, and the entries follow directly behind
    // that word.
    const unsigned count = words.highHalf(index + 1);
    std::size_t at = index + 2;
    for (unsigned n = 0; n < count; ++n) {
        const ozk::BglParkingEntry entry = gf_bglParkingEntry(words, at);
        lf_decodeParkingEntry(entry, file, state, pathText);
        // Entries differ in length: 9 words, one more for each airline code, and one more in the
        // new form, so 3 codes make 12 or 13 words. The step is taken for skipped entries too,
        // otherwise all later ones would be read from the wrong place.
        at += parkingEntryWords + entry.airlineCodes() + (newForm ? 1 : 0);
    }
}

// Codes 0 to 11 come from the table, where 0 and 11 have no letters; from 12 on the code gives the
// character itself, 12 being 'A' and 37 'Z'. Above 63 there are none either, and the id is then
// the bare number.
std::string lf_standIdLetters(unsigned code) {
    static constexpr std::array<std::string_view, 12> named{"",   "r",   "p",  "np",  "ep", "sep",
                                                            "sp", "swp", "wp", "nwp", "g",  ""};
    if (code < named.size()) return std::string(named[code]);
    if (code <= 63) return std::string(1, static_cast<char>(code + 53));
    return {};
}

// Each round takes one marked stand and renames its whole group. The loop ends because
// lf_renameStandGroup clears the mark of every stand in the group, which includes the one found
// here.
void lf_renameDuplicateStands(AirportFile &file) {
    for (;;) {
        const auto marked = std::find_if(file.stands.begin(), file.stands.end(),
                                         [](const Stand &stand) { return stand.renamePending; });
        if (marked == file.stands.end()) return;
        const std::string &id = marked->parkposId;
        // The substring is a copy, which matters because the id it is cut from is overwritten
        // during the renaming.
        lf_renameStandGroup(file, id.substr(0, id.size() - 1));
    }
}

// Gives the ids of one group out again by size, the plain id to the largest radius. If "g5", "g5a"
// and "g5b" have radii of 20, 35 and 28, the one of 35 becomes "g5", the one of 28 "g5a" and the
// one of 20 "g5b".
void lf_renameStandGroup(AirportFile &file, const std::string &base) {
    struct Note {
        std::string newId;
        std::string temporaryId;
        double radius;
    };
    const auto inGroup = [&](const std::string &id) {
        // The extra character must be one of the letters, so "g51" does not count as a member of
        // the group "g5".
        return id == base || (id.size() == base.size() + 1 && id.starts_with(base) &&
                              letterSuffixes.find(id.back()) != std::string_view::npos);
    };
    std::vector<Note> notes;
    for (Stand &stand : file.stands) {
        if (!inGroup(stand.parkposId)) continue;
        stand.renamePending = false;
        // The temporary id ties each stand to its note while the notes are sorted. Numbering can
        // start at 1 for every group, as none of these ids is left when the function ends.
        stand.parkposId = fmt::format("tamul{}", notes.size() + 1);
        notes.push_back({{}, stand.parkposId, stand.radius});
    }
    // The sort is stable, so stands of equal radius keep their order in the list.
    std::stable_sort(notes.begin(), notes.end(), [](const Note &a, const Note &b) { return a.radius > b.radius; });
    // A group holds the plain id and at most its six lettered forms, as the id set gave them out.
    for (std::size_t i = 0; i < notes.size() && i <= letterSuffixes.size(); ++i)
        notes[i].newId = i == 0 ? base : base + letterSuffixes[i - 1];
    for (Stand &stand : file.stands)
        for (const Note &note : notes)
            if (stand.parkposId == note.temporaryId && !note.newId.empty()) {
                stand.parkposId = note.newId;
                // The stand has its final id now and must not be compared with further notes.
                break;
            }
}

// The byte 0xE9 becomes the two bytes C3 A9, and 0x80 goes through the table to 0x20AC and becomes
// E2 82 AC. Three bytes are enough, since the table holds no code point above 0xFFFF.
std::string gf_windows1252ToUtf8(std::string_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    for (const char c : text) {
        // A plain char may be signed, and bytes from 0x80 on would then compare as negative
        // numbers and miss the table.
        const auto byte = static_cast<unsigned char>(c);
        const char32_t point = byte >= 0x80 && byte <= 0x9F ? windows1252High[byte - 0x80] : byte;
        if (point < 0x80) {
            utf8 += static_cast<char>(point);
        } else if (point < 0x800) {
            utf8 += static_cast<char>(0xC0 | (point >> 6));
            utf8 += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (point >> 12));
            utf8 += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (point & 0x3F));
        }
    }
    return utf8;
}
