// Size categories of aircraft types, their names and the tables that hold one value per category.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace ozk {

enum class AircraftCategory : std::int32_t {
    Light = 0,
    Buzjets = 1,
    Large = 2,
    Heavy = 3,
    HighPerf = 4,
    Rotorcraft = 5
};

// One value per category, kept in a hash map. A category outside 0..5 throws std::out_of_range
// "invalid unordered_map<K, T> key".
template <class T> class CategoryTable {
public:
    CategoryTable(std::initializer_list<std::pair<const std::int32_t, T>> rows) : values_(rows) {}

    const T &at(std::int32_t category) const {
        const auto it = values_.find(category);
        if (it == values_.end()) {
            lf_throwOutOfTable();
        }
        return it->second;
    }
    const T &at(AircraftCategory category) const { return at(static_cast<std::int32_t>(category)); }

private:
    [[noreturn]] static void lf_throwOutOfTable();
    std::unordered_map<std::int32_t, T> values_;
};

} // namespace ozk

// "Light", "Buzjets", "Large", "Heavy", "HighPerf", "Rotorcraft"; another value throws std::out_of_range.
std::string_view gf_categoryName(ozk::AircraftCategory category);
