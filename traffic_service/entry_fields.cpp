/*
 * Reads the elements of a JSON array entry through one lookup with a bounds check, so that a short
 * entry or an element of another kind gives an empty value instead of a JSON error. The position
 * check reports by throwing, and the decoders catch that to drop the entry.
 */
#include "traffic_service/entry_fields.h"

#include "core/errors.h"
#include "core/geodesy.h"

#include <fmt/format.h>

namespace {

const ozk::Json *lf_element(const ozk::Json &entry, std::size_t index) {
    // The pointer leads into entry, so it is valid only while entry lives unchanged.
    return index < entry.size() ? &entry[index] : nullptr;
}

} // namespace

std::string gf_entryText(const ozk::Json &entry, std::size_t index) {
    const ozk::Json *element = lf_element(entry, index);
    return element != nullptr && element->is_string() ? element->get<std::string>() : std::string();
}

double gf_entryNumber(const ozk::Json &entry, std::size_t index, double fallback) {
    const ozk::Json *element = lf_element(entry, index);
    return element != nullptr && element->is_number() ? element->get<double>() : fallback;
}

double gf_entryFloat(const ozk::Json &entry, std::size_t index) {
    const ozk::Json *element = lf_element(entry, index);
    return element != nullptr && element->is_number_float() ? element->get<double>() : 0.0;
}

bool gf_entryIsNumber(const ozk::Json &entry, std::size_t index) {
    const ozk::Json *element = lf_element(entry, index);
    return element != nullptr && element->is_number();
}

void gf_checkEntryPosition(double lat, double lon) {
    if (lat < -90 || lat > 90 || lon < -180 || lon > 180 || !gf_isNotNullIsland({lat, lon}))
        throw ozk::SysErrorException(744, fmt::format("lalo:{},{}", lat, lon));
}
