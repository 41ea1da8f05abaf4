// The registration records of the data base (the db elements of its dbase section): decoded chunk by
// chunk on threads of their own and the start-up worker while another thread reads the other sections,
// then put into dbaseRecords by the worker bucket after bucket, with the outcome and the log of putting
// them in in file order.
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
#include <utility>
#include <vector>

#include <pugixml.hpp>

namespace ozk {

class DbaseRecordReader {
public:
    // Starts decoding the section's records; dbaseRecords, which must be empty, is given room for them.
    explicit DbaseRecordReader(pugi::xml_node section);
    DbaseRecordReader(const DbaseRecordReader &) = delete;
    DbaseRecordReader &operator=(const DbaseRecordReader &) = delete;
    // Stops the decoding.
    virtual ~DbaseRecordReader() = default;

    // Helps decode, then puts every record into dbaseRecords as if in file order: a repeated registration
    // keeps its first record and logs "regcode {} already exists". A record whose codes their decoder
    // logs or refuses is decoded here, in its place, so that its line comes in file order too, and a
    // refusal is thrown with the records before it in the table. No line is logged before linesBefore
    // (the reading of the sections whose lines come first) has ended; its error is thrown with
    // dbaseRecords emptied again.
    void putRecords(std::future<void> &linesBefore);

private:
    using Record = std::pair<std::string, DbaseRecord>;

    // Consecutive records from first on, decoded up to rest when decoding rest would log or throw, with
    // the table's bucket of each.
    struct Chunk {
        pugi::xml_node first;
        std::vector<Record> records;
        std::vector<std::uint32_t> buckets;
        pugi::xml_node rest; // null when the whole chunk was decoded
        bool decoded = false;
    };

    void decode(std::stop_token stop);
    std::vector<std::uint32_t> insertDecoded(std::size_t chunkCount);
    Record &recordAt(std::uint32_t place);

    std::vector<Chunk> chunks_;
    std::atomic<std::size_t> nextToDecode_{0};
    std::mutex mutex_;
    std::condition_variable decoded_;
    // Last, so that they start after the members they use and end before them.
    std::vector<std::jthread> decoders_;
};

} // namespace ozk
