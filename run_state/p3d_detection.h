// Which Prepar3D the program works with: the installed versions found in the registry, and the major
// version of the install path.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// Whether the registry key of each version opens; found once when the process starts, before the
// window exists (gf_findInstalledP3d).
extern std::atomic<bool> p3dV5Installed;
extern std::atomic<bool> p3dV6Installed;

// "SOFTWARE\Lockheed Martin\Prepar3D v5" or "... v6": local machine, 64-bit view.
std::string gf_p3dRegistryKey(std::int32_t version);
// True when the key of that version (5 or 6) opens; a registry file that cannot be read gives false.
bool gf_isP3dInstalled(std::int32_t version);
// The "SetupPath" value of that version's key as Windows path text; empty when the key or the value
// cannot be read.
std::string gf_p3dSetupPath(std::int32_t version);
// p3dV5Installed and p3dV6Installed from the registry.
void gf_findInstalledP3d();

// SIM_INSTALL_PATH := text, saved and shown in its box; any thread.
void gf_showInstallPath(const std::string &text);
// With SIM_INSTALL_PATH empty: the install path of the one installed version becomes SIM_INSTALL_PATH
// (saved and shown). Throws ozk::UserErrorException 153 when both versions are installed, 151 when no
// path is found and no livery or airport folder is set.
void lf_detectP3D();

// The major version as text: "5" when SIM_INSTALL_PATH contains "v5" or "V5", else "6" when it
// contains "v6" or "V6", else the P3D_VERSION value. Any thread.
std::string gf_p3dVersion();
