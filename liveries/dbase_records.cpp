#include "liveries/dbase_records.h"

#include "core/log.h"
#include "core/scrambler.h"
#include "core/xml.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

namespace {

// Records are decoded ahead and put in by chunks of this many.
constexpr std::size_t chunkSize = 512;

// The attributes of a db element that the reader takes, by name: 0 reg, 1 airl, 2 type, 3 opr, 4 cargo;
// 5 for any other name.
std::size_t lf_registrationAttribute(const char *name) {
    const auto is = [name](const char *wanted) { return std::strcmp(name, wanted) == 0; };
    switch (name[0]) {
    case 'r':
        return is("reg") ? 0 : 5;
    case 'a':
        return is("airl") ? 1 : 5;
    case 't':
        return is("type") ? 2 : 5;
    case 'o':
        return is("opr") ? 3 : 5;
    case 'c':
        return is("cargo") ? 4 : 5;
    default:
        return 5;
    }
}

using RecordTexts = std::array<std::string_view, 5>;

// The texts of the attributes reg, airl, type, opr and cargo of a db element, each from the first
// attribute of its name (empty when missing), in one pass over the attributes instead of a search for
// each name: the section holds a record for every registration.
RecordTexts lf_registrationTexts(pugi::xml_node node) {
    std::array<const char *, 6> values{};
    for (auto attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        const char *&value = values[lf_registrationAttribute(attribute.name())];
        if (value == nullptr) value = attribute.value();
    }
    RecordTexts texts;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        if (values[k] != nullptr) texts[k] = values[k];
    }
    return texts;
}

std::string lf_decodeAirline(std::string_view stored) {
    return stored.empty() ? std::string{} : gf_decryptAirline(stored);
}

// Whether decoding the record neither logs nor throws: its airline codes empty or in their stored form
// of 6 characters, its type not of a single character.
bool lf_decodesQuietly(const RecordTexts &texts) {
    const auto [reg, airl, type, opr, cargo] = texts;
    const auto stored = [](std::string_view airline) { return airline.empty() || airline.size() == 6; };
    return stored(airl) && stored(opr) && type.size() != 1;
}

std::pair<std::string, ozk::DbaseRecord> lf_decodeRecord(const RecordTexts &texts) {
    const auto [reg, airl, type, opr, cargo] = texts;
    std::string registration = gf_decryptRegcode(reg);
    return {std::move(registration),
            ozk::DbaseRecord{lf_decodeAirline(airl), gf_decryptType(type), lf_decodeAirline(opr), gf_isYesText(cargo)}};
}

void lf_logRepeat(const std::string &registration) {
    gf_logMarked(fmt::format("regcode {} already exists", registration));
}

} // namespace

namespace ozk {

DbaseRecordReader::DbaseRecordReader(pugi::xml_node section) {
    std::size_t count = 0;
    for (const auto node : section.children("db")) {
        if (count % chunkSize == 0) chunks_.emplace_back().first = node;
        ++count;
    }
    dbaseRecords.reserve(count);
    // Decoders on all hardware threads but two, for the start-up worker and the thread that reads the
    // other sections meanwhile, and at most six.
    const unsigned decoders = std::clamp(std::thread::hardware_concurrency(), 3u, 8u) - 2;
    try {
        decoders_.reserve(decoders);
        for (unsigned k = 0; k < decoders; ++k)
            decoders_.emplace_back([this](std::stop_token stop) { decode(stop); });
    } catch (const std::system_error &) {
        // The decoders that started and the worker take every chunk.
    }
}

// Chunk after chunk, in the order they are taken; a fault of its own (memory) leaves the chunk to the
// worker's reading in file order.
void DbaseRecordReader::decode(std::stop_token stop) {
    for (std::size_t c = nextToDecode_++; c < chunks_.size() && !stop.stop_requested(); c = nextToDecode_++) {
        Chunk &chunk = chunks_[c];
        std::vector<Record> records;
        std::vector<std::uint32_t> buckets;
        pugi::xml_node rest;
        try {
            records.reserve(chunkSize);
            buckets.reserve(chunkSize);
            auto node = chunk.first;
            for (std::size_t k = 0; k < chunkSize && node; ++k, node = node.next_sibling("db")) {
                const RecordTexts texts = lf_registrationTexts(node);
                if (!lf_decodesQuietly(texts)) {
                    rest = node;
                    break;
                }
                records.push_back(lf_decodeRecord(texts));
                buckets.push_back(static_cast<std::uint32_t>(dbaseRecords.bucket(records.back().first)));
            }
        } catch (...) {
            records.clear();
            buckets.clear();
            rest = chunk.first;
        }
        {
            std::lock_guard lock(mutex_);
            chunk.records = std::move(records);
            chunk.buckets = std::move(buckets);
            chunk.rest = rest;
            chunk.decoded = true;
        }
        decoded_.notify_one();
    }
}

// The records of the first chunks, all decoded, into the table bucket after bucket (a stable counting
// sort): put in in file order they would touch the table's buckets and nodes at random, the largest cost
// of the reading. The chunks are full but for the last. Returns the places of the repeats, ascending.
std::vector<std::uint32_t> DbaseRecordReader::insertDecoded(std::size_t chunkCount) {
    std::vector<std::uint32_t> next(dbaseRecords.bucket_count() + 1, 0);
    std::size_t count = 0;
    for (std::size_t c = 0; c < chunkCount; ++c) {
        for (const std::uint32_t bucket : chunks_[c].buckets)
            ++next[bucket + 1];
        count += chunks_[c].records.size();
    }
    std::partial_sum(next.begin(), next.end(), next.begin());
    std::vector<std::uint32_t> order(count);
    for (std::size_t c = 0; c < chunkCount; ++c) {
        for (std::size_t k = 0; k < chunks_[c].buckets.size(); ++k)
            order[next[chunks_[c].buckets[k]]++] = static_cast<std::uint32_t>(c * chunkSize + k);
    }
    // The records are fetched a few places ahead of the one going in.
    constexpr std::size_t ahead = 8;
    std::vector<std::uint32_t> repeats;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k + ahead < order.size()) {
            const char *record = reinterpret_cast<const char *>(&recordAt(order[k + ahead]));
            for (std::size_t line = 0; line < sizeof(Record); line += 64)
                __builtin_prefetch(record + line);
        }
        auto &[registration, record] = recordAt(order[k]);
        // try_emplace leaves the key unmoved when the registration is in the table already.
        if (!dbaseRecords.try_emplace(std::move(registration), std::move(record)).second) repeats.push_back(order[k]);
    }
    std::sort(repeats.begin(), repeats.end());
    return repeats;
}

void DbaseRecordReader::putRecords(std::future<void> &linesBefore) {
    // The worker takes the chunks still waiting, every chunk when no decoder started.
    decode({});
    std::size_t decoded = 0;
    pugi::xml_node rest;
    while (decoded < chunks_.size()) {
        Chunk &chunk = chunks_[decoded];
        {
            std::unique_lock lock(mutex_);
            decoded_.wait(lock, [&chunk] { return chunk.decoded; });
        }
        ++decoded;
        if (chunk.rest) {
            rest = chunk.rest;
            break;
        }
    }
    // The decoders of chunks behind the rest still ask the table for buckets.
    decoders_.clear();
    const std::vector<std::uint32_t> repeats = insertDecoded(decoded);
    try {
        linesBefore.get();
    } catch (...) {
        dbaseRecords.clear();
        throw;
    }
    for (const std::uint32_t i : repeats)
        lf_logRepeat(recordAt(i).first);
    chunks_.clear();
    for (auto node = rest; node; node = node.next_sibling("db")) {
        auto [registration, record] = lf_decodeRecord(lf_registrationTexts(node));
        if (!dbaseRecords.try_emplace(std::move(registration), std::move(record)).second) lf_logRepeat(registration);
    }
}

DbaseRecordReader::Record &DbaseRecordReader::recordAt(std::uint32_t place) {
    return chunks_[place / chunkSize].records[place % chunkSize];
}

} // namespace ozk
