#include "liveries/dbase_records.h"

#include "core/log.h"
#include "core/scrambler.h"
#include "core/xml.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace {

// Records are decoded ahead and put in by chunks of this many.
constexpr std::size_t chunkSize = 512;
// Room for the texts of a record: a registration and three codes.
constexpr std::size_t textPerRecord = 24;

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

// Whether decoding the record's codes neither logs nor throws: its airline codes empty or in their stored
// form of 6 characters, its type not of a single character.
bool lf_decodesQuietly(const RecordTexts &texts) {
    const auto [reg, airl, type, opr, cargo] = texts;
    const auto stored = [](std::string_view airline) { return airline.empty() || airline.size() == 6; };
    return stored(airl) && stored(opr) && type.size() != 1;
}

ozk::DbaseRecord lf_decodeCodes(std::string_view airline, std::string_view type, std::string_view operatorAirline,
                                bool cargo) {
    return {lf_decodeAirline(airline), gf_decryptType(type), lf_decodeAirline(operatorAirline), cargo};
}

void lf_logRepeat(const std::string &registration) {
    gf_logMarked(fmt::format("regcode {} already exists", registration));
}

} // namespace

namespace ozk {

DbaseRecordReader::DbaseRecordReader(pugi::xml_document &doc, std::string path) : doc_(doc), path_(std::move(path)) {
    std::size_t count = 0;
    for (const auto node : doc_.child("dbase").children("db")) {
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
// worker.
void DbaseRecordReader::decode(std::stop_token stop) {
    for (std::size_t c = nextToDecode_++; c < chunks_.size() && !stop.stop_requested(); c = nextToDecode_++) {
        Chunk &chunk = chunks_[c];
        Chunk decodedChunk{chunk.first, {}, {}, {}, false};
        try {
            decodeChunk(decodedChunk);
            decodedChunk.decoded = true;
        } catch (...) {
            decodedChunk = Chunk{chunk.first, {}, {}, {}, false};
        }
        {
            std::lock_guard lock(mutex_);
            chunk = std::move(decodedChunk);
            ++doneCount_;
        }
        decoded_.notify_one();
    }
}

// The registration of every record, and the codes of those whose decoding neither logs nor throws; the
// stored codes of the others, for their decoding in their place.
void DbaseRecordReader::decodeChunk(Chunk &chunk) const {
    chunk.records.reserve(chunkSize);
    chunk.buckets.reserve(chunkSize);
    chunk.text.reserve(chunkSize * textPerRecord);
    auto node = chunk.first;
    for (std::size_t k = 0; k < chunkSize && node; ++k, node = node.next_sibling("db")) {
        const auto [reg, airl, type, opr, cargo] = lf_registrationTexts(node);
        const std::string registration = gf_decryptRegcode(reg);
        chunk.buckets.push_back(static_cast<std::uint32_t>(dbaseRecords.bucket(registration)));
        PackedRecord &record = chunk.records.emplace_back();
        record.at = static_cast<std::uint32_t>(chunk.text.size());
        record.registrationSize = static_cast<std::uint32_t>(registration.size());
        record.cargo = gf_isYesText(cargo);
        record.inPlace = !lf_decodesQuietly({reg, airl, type, opr, cargo});
        chunk.text += registration;
        const auto add = [&chunk](std::string_view text) {
            chunk.text += text;
            return static_cast<std::uint32_t>(text.size());
        };
        if (record.inPlace) {
            record.airlineSize = add(airl);
            record.typeSize = add(type);
            record.operatorSize = add(opr);
        } else {
            const DbaseRecord codes = lf_decodeCodes(airl, type, opr, false);
            record.airlineSize = add(codes.airline);
            record.typeSize = add(codes.type);
            record.operatorSize = add(codes.operatorAirline);
        }
    }
}

std::string DbaseRecordReader::registrationAt(std::uint32_t place) const {
    const Chunk &chunk = chunks_[place / chunkSize];
    const PackedRecord &record = chunk.records[place % chunkSize];
    return chunk.text.substr(record.at, record.registrationSize);
}

// The record's codes as they go into the table; the stored codes, decoded, of a record decoded in its place.
DbaseRecord DbaseRecordReader::recordAt(std::uint32_t place) const {
    const Chunk &chunk = chunks_[place / chunkSize];
    const PackedRecord &record = chunk.records[place % chunkSize];
    const std::string_view text(chunk.text);
    std::size_t at = record.at + record.registrationSize;
    const auto next = [&](std::uint32_t size) {
        const std::string_view part = text.substr(at, size);
        at += size;
        return part;
    };
    const std::string_view airline = next(record.airlineSize);
    const std::string_view type = next(record.typeSize);
    const std::string_view operatorAirline = next(record.operatorSize);
    if (record.inPlace) return lf_decodeCodes(airline, type, operatorAirline, record.cargo);
    return {std::string(airline), std::string(type), std::string(operatorAirline), record.cargo};
}

// Every record into the table bucket after bucket (a stable counting sort): put in in file order they
// would touch the table's buckets and nodes at random, the largest cost of the reading. A record decoded
// in its place goes in empty, and inPlace gets its place in the table (null for a repeat), in file order.
// Returns the places of the repeats, ascending.
std::vector<std::uint32_t> DbaseRecordReader::insertDecoded(std::vector<DbaseRecord *> &inPlace) {
    std::vector<std::uint32_t> next(dbaseRecords.bucket_count() + 1, 0);
    std::size_t count = 0;
    for (const Chunk &chunk : chunks_) {
        for (const std::uint32_t bucket : chunk.buckets)
            ++next[bucket + 1];
        count += chunk.records.size();
    }
    std::partial_sum(next.begin(), next.end(), next.begin());
    std::vector<std::uint32_t> order(count);
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
        for (std::size_t k = 0; k < chunks_[c].buckets.size(); ++k)
            order[next[chunks_[c].buckets[k]]++] = static_cast<std::uint32_t>(c * chunkSize + k);
    }
    // The records are fetched a few places ahead of the one going in.
    constexpr std::size_t ahead = 8;
    std::vector<std::uint32_t> repeats;
    std::vector<std::pair<std::uint32_t, DbaseRecord *>> placed;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k + ahead < order.size()) {
            const Chunk &chunk = chunks_[order[k + ahead] / chunkSize];
            const PackedRecord &record = chunk.records[order[k + ahead] % chunkSize];
            __builtin_prefetch(&record);
            __builtin_prefetch(chunk.text.data() + record.at);
        }
        const std::uint32_t place = order[k];
        const bool decodedLater = chunks_[place / chunkSize].records[place % chunkSize].inPlace;
        auto [entry, inserted] =
            dbaseRecords.try_emplace(registrationAt(place), decodedLater ? DbaseRecord{} : recordAt(place));
        if (!inserted) repeats.push_back(place);
        if (decodedLater) placed.emplace_back(place, inserted ? &entry->second : nullptr);
    }
    std::sort(repeats.begin(), repeats.end());
    std::sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[place, entry] : placed)
        inPlace.push_back(entry);
    return repeats;
}

// The records decoded in their place, and the repeats' lines, in file order. A refusal takes the records
// from its place on out of the table again.
void DbaseRecordReader::decodeInPlace(const std::vector<std::uint32_t> &repeats,
                                      const std::vector<DbaseRecord *> &inPlace) {
    auto repeat = repeats.begin();
    auto entry = inPlace.begin();
    for (std::uint32_t place = 0; place / chunkSize < chunks_.size(); ++place) {
        const Chunk &chunk = chunks_[place / chunkSize];
        if (place % chunkSize >= chunk.records.size()) break;
        if (chunk.records[place % chunkSize].inPlace) {
            try {
                DbaseRecord record = recordAt(place);
                if (*entry != nullptr) **entry = std::move(record);
                ++entry;
            } catch (const std::runtime_error &e) {
                dropFrom(place, repeats);
                throw std::runtime_error(fmt::format("{} in reading the db record of \"{}\" from \"{}\"", e.what(),
                                                     registrationAt(place), path_));
            } catch (...) {
                dropFrom(place, repeats);
                throw;
            }
        }
        if (repeat != repeats.end() && *repeat == place) {
            lf_logRepeat(registrationAt(place));
            ++repeat;
        }
    }
}

// Takes the records from the place on out of the table again, but for the repeats, whose registration a
// record before them holds.
void DbaseRecordReader::dropFrom(std::uint32_t place, const std::vector<std::uint32_t> &repeats) {
    auto repeat = std::lower_bound(repeats.begin(), repeats.end(), place);
    for (std::size_t c = place / chunkSize; c < chunks_.size(); ++c) {
        for (std::size_t k = c == place / chunkSize ? place % chunkSize : 0; k < chunks_[c].records.size(); ++k) {
            const auto at = static_cast<std::uint32_t>(c * chunkSize + k);
            if (repeat != repeats.end() && *repeat == at)
                ++repeat;
            else
                dbaseRecords.erase(registrationAt(at));
        }
    }
}

void DbaseRecordReader::putRecords(std::future<void> &linesBefore) {
    // The worker takes the chunks still waiting, every chunk when no decoder started.
    decode({});
    {
        std::unique_lock lock(mutex_);
        decoded_.wait(lock, [this] { return doneCount_ == chunks_.size(); });
    }
    decoders_.clear();
    for (Chunk &chunk : chunks_) {
        if (!chunk.decoded) decodeChunk(chunk);
    }
    try {
        linesBefore.get();
    } catch (...) {
        dbaseRecords.clear();
        throw;
    }
    // Every record is decoded: the document's memory goes before the table's comes.
    for (Chunk &chunk : chunks_)
        chunk.first = {};
    doc_.reset();
    std::vector<DbaseRecord *> inPlace;
    const std::vector<std::uint32_t> repeats = insertDecoded(inPlace);
    decodeInPlace(repeats, inPlace);
    chunks_.clear();
}

} // namespace ozk
