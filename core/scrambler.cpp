/*
 * Scrambles and unscrambles codes with a substitution that depends on the class of a character and
 * on its position. Constant tables built at compile time map each byte to its class and indexes;
 * encoding adds a position shift to the plain index, decoding subtracts it from the table index.
 * The public functions differ in which lengths they accept and which positions they read, and
 * report bad input through the log or an exception.
 */
#include "core/scrambler.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <stdexcept>

#include <fmt/format.h>

#include "core/helpers.h"
#include "core/log.h"

namespace {

// One substitution class: the plain characters and the table they are replaced from.
struct CharClass {
    std::string_view plain;
    std::string_view table;
};

// Each table is a rearrangement of its own plain characters, with the same length and no repeats.
// Decoding relies on this: a scrambled character is still in the same class, and its table index
// is unique.
constexpr std::array<CharClass, 3> charClasses{{
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "QWMERTNYUBIOPVAXSDCFGZHJKL"},
    {"0123456789", "7392051846"},
    {"-./_", "_.-/"},
}};

// Class numbers are 0 to 2, so 0xFF cannot be mistaken for one.
constexpr std::uint8_t noClass = 0xFF;

// Per byte: its class and its index among the plain characters and in the table.
struct Lookup {
    // Bytes outside the classes keep index 0 in the two index arrays, which looks like a real
    // index, so classOf has to be checked before they are used.
    std::array<std::uint8_t, 256> classOf{};
    std::array<std::uint8_t, 256> plainIndex{};
    std::array<std::uint8_t, 256> tableIndex{};
};

constexpr Lookup lookup = [] {
    Lookup l;
    l.classOf.fill(noClass);
    for (std::uint8_t k = 0; k < charClasses.size(); ++k) {
        for (std::uint8_t i = 0; i < charClasses[k].plain.size(); ++i) {
            const auto p = static_cast<std::uint8_t>(charClasses[k].plain[i]);
            const auto t = static_cast<std::uint8_t>(charClasses[k].table[i]);
            l.classOf[p] = k;
            l.plainIndex[p] = i;
            l.tableIndex[t] = i;
        }
    }
    return l;
}();

// For letters, positions 0, 1 and 5 shift by 3, 8 and 28 % 26 = 2; for digits, position 2 shifts
// by 13 % 10 = 3.
constexpr std::size_t lf_shift(std::size_t position, std::size_t classSize) {
    return (5 * position + 3) % classSize;
}

char lf_encodeChar(char c, std::size_t position) {
    const auto b = static_cast<std::uint8_t>(c);
    const auto k = lookup.classOf[b];
    if (k == noClass) {
        return c;
    }
    const auto &cls = charClasses[k];
    // 'A' at position 0 has index 0 + 3 = 3 and becomes 'E'; at position 1 the index is 8 and it
    // becomes 'U'.
    return cls.table[(lookup.plainIndex[b] + lf_shift(position, cls.plain.size())) % cls.plain.size()];
}

constexpr char lf_decodeCharAt(char c, std::size_t position) {
    const auto b = static_cast<std::uint8_t>(c);
    const auto k = lookup.classOf[b];
    if (k == noClass) {
        return c;
    }
    const auto &cls = charClasses[k];
    const std::size_t n = cls.plain.size();
    // n is added before the subtraction because the indexes are unsigned and would wrap below 0.
    // 'Q' at position 0 has table index 0, and (0 + 26 - 3) % 26 = 23 gives 'X'.
    return cls.plain[(lookup.tableIndex[b] + n - lf_shift(position, n)) % n];
}

// Every byte decoded at each of the first positions, so that a code is decoded by table lookups alone:
// the data base holds a few hundred thousand codes.
constexpr std::size_t tabledPositions = 32;
constexpr auto decodeTable = [] {
    std::array<std::array<char, 256>, tabledPositions> table{};
    for (std::size_t position = 0; position < tabledPositions; ++position) {
        for (std::size_t b = 0; b < 256; ++b) {
            table[position][b] = lf_decodeCharAt(static_cast<char>(b), position);
        }
    }
    return table;
}();

char lf_decodeChar(char c, std::size_t position) {
    // Positions from 32 on are computed instead of looked up, with the same result, so the table
    // size limits speed and not code length.
    return position < tabledPositions ? decodeTable[position][static_cast<std::uint8_t>(c)]
                                      : lf_decodeCharAt(c, position);
}

} // namespace

std::string gf_encryptRegcode(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    if (text.size() == 1 || text.size() > 24) {
        gf_logMarked(text);
    }
    std::string result(text.size(), ' ');
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lower-case letter belongs to no class and would otherwise pass through unscrambled.
        if (std::islower(static_cast<unsigned char>(text[i]))) {
            gf_logMarked(fmt::format("lower case in regcode encryp {}", text));
            throw std::runtime_error("regcode encrypt error");
        }
        result[i] = lf_encodeChar(text[i], i);
    }
    return result;
}

std::string gf_decryptRegcode(std::string_view text) {
    std::string result(text.size(), ' ');
    for (std::size_t i = 0; i < text.size(); ++i) {
        result[i] = lf_decodeChar(text[i], i);
    }
    return result;
}

std::string gf_decryptAirline(std::string_view text) {
    switch (text.size()) {
    case 0:
        return {};
    case 3:
        gf_logMarked(fmt::format("Unencrypted airline {} in decrypt airl?", text));
        return std::string(text);
    // Each character is decoded with the position it has in the stored text, not in the result, so
    // the letter shifts are 3, 13 and 23.
    case 6:
        // The plain code stands at the even positions; the odd ones are filler.
        return {lf_decodeChar(text[0], 0), lf_decodeChar(text[2], 2), lf_decodeChar(text[4], 4)};
    default:
        throw std::runtime_error(fmt::format("decrypt airl \"{}\" error", text));
    }
}

std::string gf_decryptType(std::string_view text) {
    switch (text.size()) {
    case 0:
        return {};
    case 1:
        throw std::runtime_error(fmt::format("decrypt type \"{}\" error", text));
    case 3:
    case 4:
        return gf_decryptRegcode(text);
    // Reached by length 2 and by 5 or more; whatever follows the second character is ignored.
    default:
        return {lf_decodeChar(text[0], 0), lf_decodeChar(text[1], 1)};
    }
}

std::string gf_todayCheckToken() {
    // "Www Mmm dd hh:mm:ss yyyy"
    const std::string now = gf_utcTimeText();
    // Offsets 4, 8 and 20 of the time text hold the month, the day and the year.
    std::string token = now.substr(4, 3) + now.substr(8, 2) + now.substr(20, 4);
    // The month name comes in mixed case, and gf_encryptRegcode throws on a lower-case letter.
    for (char &c : token) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return gf_encryptRegcode(token);
}
