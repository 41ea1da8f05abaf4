/*
 * Works out which Prepar3D to use from the registry and the install path. gf_findInstalledP3d has
 * to run before lf_detectP3D, which reads the two flags it sets and, for a single installed
 * version, stores that version's setup path. gf_p3dVersion goes by the stored path text, not by
 * the flags.
 */
#include "run_state/p3d_detection.h"

#include "core/errors.h"
#include "core/log.h"
#include "core/settings.h"
#include "platform/winreg/winreg.h"
#include "run_state/status_line.h"

#include <fmt/format.h>

std::atomic<bool> p3dV5Installed{false};
std::atomic<bool> p3dV6Installed{false};

namespace {

[[noreturn]] void lf_noPathFound() {
    // Empties the saved and shown path before the throw, so that the box is blank when the user is
    // told to type in it.
    gf_showInstallPath("");
    throw ozk::UserErrorException(151, "No P3D install path detected, type full Install Path above, and press Enter");
}

bool lf_anyFolderSet() {
    for (const auto *list : {&lfolderParams, &afolderParams})
        for (const ozk::StrParam *folder : *list)
            if (!folder->get().empty()) return true;
    return false;
}

} // namespace

std::string gf_p3dRegistryKey(std::int32_t version) {
    return fmt::format("SOFTWARE\\Lockheed Martin\\Prepar3D v{}", version);
}

bool gf_isP3dInstalled(std::int32_t version) {
    return winreg::RegKey::tryOpen(winreg::Hive::localMachine, gf_p3dRegistryKey(version)).has_value();
}

std::string gf_p3dSetupPath(std::int32_t version) {
    const auto key = winreg::RegKey::tryOpen(winreg::Hive::localMachine, gf_p3dRegistryKey(version));
    if (!key) return {};
    return key->tryGetStringValue("SetupPath").value_or(std::string());
}

void gf_findInstalledP3d() {
    p3dV5Installed = gf_isP3dInstalled(5);
    p3dV6Installed = gf_isP3dInstalled(6);
}

void gf_showInstallPath(const std::string &text) {
    SIM_INSTALL_PATH.setAndSave(text);
    SIM_INSTALL_PATH.showValue();
}

void lf_detectP3D() {
    if (p3dV5Installed && p3dV6Installed)
        throw ozk::UserErrorException(
            153, "More than one P3D version detected, type full Install Path to wanted version above and press Enter");
    if (!p3dV5Installed && !p3dV6Installed) {
        gf_showMessage("P3D not detected?", true);
        // One livery or airport folder is enough to go on without an install path;
        // SIM_INSTALL_PATH then stays as it was.
        if (lf_anyFolderSet()) return;
        lf_noPathFound();
    }
    // Exactly one flag is set here: the cases of both and of none have returned or thrown.
    const std::int32_t version = p3dV5Installed ? 5 : 6;
    gf_logText(fmt::format("P3Dv{}detected", version));
    const std::string setupPath = gf_p3dSetupPath(version);
    // The key can open without a readable SetupPath; this throws even when a folder is set.
    if (setupPath.empty()) lf_noPathFound();
    gf_showInstallPath(setupPath);
}

std::string gf_p3dVersion() {
    const std::string installPath = SIM_INSTALL_PATH.get();
    const auto contains = [&](const char *text) { return installPath.find(text) != std::string::npos; };
    // Version 5 is tested first, so a path holding both, such as D:\v6\Prepar3D v5, gives "5".
    if (contains("v5") || contains("V5")) return "5";
    if (contains("v6") || contains("V6")) return "6";
    return std::to_string(P3D_VERSION.get());
}
