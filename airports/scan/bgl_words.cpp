/*
 * Keeps a scenery file's bytes as 32-bit words in the machine's order and hands out typed values
 * from them. Bytes in memory and bytes from a stream go through the same byte-order step, so the
 * accessors can shift and cast alike on any machine. The record readers check the extent of their
 * structure first, then pick its fields by word offset; packed coordinates become degrees in a
 * separate step.
 */
#include "airports/scan/bgl_words.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace {

constexpr double latitudeStep = 180.0 / 536870912.0;          // 180 / 2^29
constexpr double longitudeStep = 360.0 / (3.0 * 268435456.0); // 360 / (3 x 2^28)

// The file's little-endian words in the machine's order.
void lf_toHostOrder(std::uint32_t *words, std::size_t count) {
    if constexpr (std::endian::native == std::endian::big)
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t w = words[i];
            // Reverses the four bytes: 0x11223344 becomes 0x44332211.
            words[i] = (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
        }
    else
        static_cast<void>(words), static_cast<void>(count);
}

} // namespace

void gf_bglRangeFault() {
    throw std::out_of_range("invalid vector subscript");
}

namespace ozk {

// The words start uninitialised, so the caller must fill them or shrink size_ before one is read.
BglWords::BglWords(std::size_t size) : words_(new std::uint32_t[size]), size_(size) {}

BglWords::BglWords(std::string_view bytes) : BglWords(bytes.size() / 4 + (bytes.size() % 4 != 0)) {
    // Cleared before the copy, so the missing bytes of a partial last word stay zero: 6 bytes make
    // 2 words.
    if (size_ > 0) words_[size_ - 1] = 0;
    if (!bytes.empty()) std::memcpy(words_.get(), bytes.data(), bytes.size());
    lf_toHostOrder(words_.get(), size_);
}

BglWords BglWords::read(std::istream &in, std::uintmax_t length) {
    BglWords words(static_cast<std::size_t>(length / 4 + (length % 4 != 0)));
    in.read(reinterpret_cast<char *>(words.words_.get()), static_cast<std::streamsize>(length));
    const auto got = static_cast<std::size_t>(in.gcount());
    // Shrinks to what the stream gave, which puts the unfilled words out of reach: 10 bytes got of
    // 16 asked leave 3 words.
    words.size_ = got / 4 + (got % 4 != 0);
    // The bytes missing from a last partial word read as zero.
    if (got % 4 != 0) std::memset(reinterpret_cast<char *>(words.words_.get()) + got, 0, 4 - got % 4);
    lf_toHostOrder(words.words_.get(), words.size_);
    return words;
}

void BglWords::require(std::size_t index, std::size_t count) const {
    // Written without index + count, which could wrap round; the first test keeps the subtraction
    // from doing so.
    if (index >= size_ || count > size_ - index) gf_bglRangeFault();
}

std::uint32_t BglWords::word(std::size_t index) const {
    if (index >= size_) gf_bglRangeFault();
    return words_[index];
}

char BglWords::byteOf(std::size_t index, unsigned b) const {
    return static_cast<char>(word(index) >> (8 * (b & 3u)));
}

float BglWords::floatAt(std::size_t index) const {
    return std::bit_cast<float>(word(index));
}

std::uint32_t BglWords::u32AtHalf(std::size_t index) const {
    require(index, 2);
    // The words 0xBBAA9988 and 0xFFEEDDCC give 0xDDCCBBAA.
    return (words_[index] >> 16) | (words_[index + 1] << 16);
}

} // namespace ozk

using ozk::BglWords;

ozk::BglRecordHeader gf_bglRecordHeader(const BglWords &words, std::size_t index) {
    words.require(index, 2);
    return {words.lowHalf(index), words.u32AtHalf(index)};
}

ozk::BglSectionEntry gf_bglSectionEntry(const BglWords &words, std::size_t index) {
    words.require(index, 2);
    return {words.word(index), words.word(index + 1)};
}

ozk::BglHelipad gf_bglHelipad(const BglWords &words, std::size_t index) {
    words.require(index, 9);
    return {words.word(index + 3), words.word(index + 4), words.floatAt(index + 7), words.floatAt(index + 8)};
}

ozk::BglParkingEntry gf_bglParkingEntry(const BglWords &words, std::size_t index) {
    words.require(index, 9);
    return {words.word(index), words.floatAt(index + 1), words.floatAt(index + 2), words.word(index + 7),
            words.word(index + 8)};
}

std::uint32_t gf_bglWordOf(const char *bytes) {
    std::uint32_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    lf_toHostOrder(&word, 1);
    return word;
}

double gf_bglLatitude(std::uint32_t packed) {
    // Counts southwards from the pole: 0 gives 90, 2^28 gives 0, 2^29 gives -90.
    return 90.0 - static_cast<double>(packed) * latitudeStep;
}

double gf_bglLongitude(std::uint32_t packed) {
    // Counts eastwards: 0 gives -180 and 3 x 2^27 gives 0.
    return static_cast<double>(packed) * longitudeStep - 180.0;
}
