// Which Prepar3D the program works with.
#pragma once

#include <string>

// The major version as text: "5" when SIM_INSTALL_PATH contains "v5" or "V5", else "6" when it
// contains "v6" or "V6", else the P3D_VERSION value. Any thread.
std::string gf_p3dVersion();
