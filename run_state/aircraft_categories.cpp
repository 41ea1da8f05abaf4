/*
 * Supplies the failure path of the category tables and looks up category names in one constant
 * table.
 */
#include "run_state/aircraft_categories.h"

#include <stdexcept>

namespace ozk {

template <class T> void CategoryTable<T>::lf_throwOutOfTable() {
    throw std::out_of_range("invalid unordered_map<K, T> key");
}

// The throwing member's body is visible only here, so a table with another value type needs its
// own line or fails to link.
template class CategoryTable<double>;
template class CategoryTable<std::int32_t>;
template class CategoryTable<std::string_view>;

} // namespace ozk

namespace {

const ozk::CategoryTable<std::string_view> categoryNames{{0, "Light"}, {1, "Buzjets"},  {2, "Large"},
                                                         {3, "Heavy"}, {4, "HighPerf"}, {5, "Rotorcraft"}};

} // namespace

std::string_view gf_categoryName(ozk::AircraftCategory category) {
    return categoryNames.at(category);
}
