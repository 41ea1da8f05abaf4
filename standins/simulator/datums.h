// Simulation variables the stand-in knows, the units it converts between and the records it encodes
// and decodes for a client's data definitions.
#pragma once

#include "standins/simulator/sim_world.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ozk::simstandin {

struct DatumSpec;

// One AddToDataDefinition item, resolved against the variable table.
struct DatumItem {
    std::string name;
    std::string unit;
    std::uint32_t type = typeFloat64;
    std::uint32_t datumId = unusedId;
    const DatumSpec *variable = nullptr;
    double factor = 1; // native unit -> requested unit
};

// An item, or the exception code and the 1-based parameter index that refuse it.
struct DatumResolution {
    std::optional<DatumItem> item;
    std::uint32_t code = 0;
    std::uint32_t index = 0;
};

DatumResolution gf_resolveDatum(std::string_view name, std::string_view unit, std::uint32_t type,
                                std::uint32_t datumId);

// The record of one object for a definition; tagged puts each item's datum id before it.
std::string gf_encodeRecord(const std::vector<DatumItem> &items, const SimObject &object, std::int64_t zuluEpoch,
                            bool tagged);

// Applies a record to the object's settable variables; false (nothing changed) when the bytes do not
// hold exactly one record of the definition.
bool gf_applyRecord(const std::vector<DatumItem> &items, std::string_view record, SimObject &object);

} // namespace ozk::simstandin
