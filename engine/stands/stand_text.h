// How the engine's log lines name a stand.
#pragma once

#include <cstdint>
#include <string>

// The name of the stand with the sid; "sid==0?" for 0, "unknown" when no stand has it.
std::string gf_standText(std::int32_t sid);
