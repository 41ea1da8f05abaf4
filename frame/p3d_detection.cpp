/*
 * Finds the major version from marks in the install path, v5 before v6, with the P3D_VERSION
 * setting as the fallback.
 */
#include "frame/p3d_detection.h"

#include "core/settings.h"

std::string gf_p3dVersion() {
    const std::string installPath = SIM_INSTALL_PATH.get();
    const auto contains = [&](const char *text) { return installPath.find(text) != std::string::npos; };
    if (contains("v5") || contains("V5")) return "5";
    if (contains("v6") || contains("V6")) return "6";
    return std::to_string(P3D_VERSION.get());
}
