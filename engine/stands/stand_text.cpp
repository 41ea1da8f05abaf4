/*
 * Turns a sid into printable text, with fixed words where no stand is found.
 */
#include "engine/stands/stand_text.h"

#include "engine/stands/stand_options.h"

std::string gf_standText(std::int32_t sid) {
    if (sid == 0) return "sid==0?";
    const Stand *stand = gf_standBySid(sid);
    return stand == nullptr ? "unknown" : stand->parkposId;
}
