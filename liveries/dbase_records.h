// The registration records of the data base (the db elements of its dbase section): decoded chunk by
// chunk on threads of their own and the start-up worker while another thread reads the other sections,
// each into a small packed form, so that the document can be freed before the table is filled; then put
// into dbaseRecords by the worker bucket after bucket, with the outcome and the log of putting them in in
// file order.
#pragma once

#include "liveries/dbase.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <future>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <pugixml.hpp>

namespace ozk {

class DbaseRecordReader {
public:
    // Starts decoding the records of the document's dbase section (the document of the file at path);
    // dbaseRecords, which must be empty, is given room for them.
    DbaseRecordReader(pugi::xml_document &doc, std::string path);
    DbaseRecordReader(const DbaseRecordReader &) = delete;
    DbaseRecordReader &operator=(const DbaseRecordReader &) = delete;
    // Stops the decoding.
    virtual ~DbaseRecordReader() = default;

    // Helps decode, waits for linesBefore (the reading of the sections whose lines come first; its error is
    // thrown with dbaseRecords empty), frees the document, then puts every record into dbaseRecords as if
    // in file order: a repeated registration keeps its first record and logs "regcode {} already exists".
    // A record whose codes their decoder logs or refuses is decoded in its place, so that its line comes in
    // file order too; a refusal is thrown naming the record's registration and the file, with the records
    // before it in the table and none behind it.
    void putRecords(std::future<void> &linesBefore);

private:
    // One record decoded ahead: its texts (registration, airline, type, operator) one after the other in
    // its chunk's text, their sizes, and flags. A record whose codes are decoded in their place keeps its
    // stored codes as its texts instead.
    struct PackedRecord {
        std::uint32_t at = 0;
        std::uint32_t registrationSize = 0;
        std::uint32_t airlineSize = 0;
        std::uint32_t typeSize = 0;
        std::uint32_t operatorSize = 0;
        bool cargo = false;
        bool inPlace = false;
    };

    // Consecutive records from first on, decoded, with the table's bucket of each registration; a chunk
    // whose decoder failed (memory) is decoded again by the worker.
    struct Chunk {
        pugi::xml_node first;
        std::string text;
        std::vector<PackedRecord> records;
        std::vector<std::uint32_t> buckets;
        bool decoded = false;
    };

    void decode(std::stop_token stop);
    void decodeChunk(Chunk &chunk) const;
    std::string registrationAt(std::uint32_t place) const;
    DbaseRecord recordAt(std::uint32_t place) const;
    std::vector<std::uint32_t> insertDecoded(std::vector<DbaseRecord *> &inPlace);
    void decodeInPlace(const std::vector<std::uint32_t> &repeats, const std::vector<DbaseRecord *> &inPlace);
    void dropFrom(std::uint32_t place, const std::vector<std::uint32_t> &repeats);

    pugi::xml_document &doc_;
    std::string path_;
    std::vector<Chunk> chunks_;
    std::atomic<std::size_t> nextToDecode_{0};
    std::mutex mutex_;
    std::condition_variable decoded_;
    std::size_t doneCount_ = 0; // chunks a decoder is done with, under mutex_
    // Last, so that they start after the members they use and end before them.
    std::vector<std::jthread> decoders_;
};

} // namespace ozk
