// The major version of the simulator: from the install path first, the setting otherwise.
#include "frame/p3d_detection.h"

#include "core/settings.h"

#include <gtest/gtest.h>

namespace {

TEST(P3dVersion, InstallPathBeforeSetting) {
    const struct {
        const char *installPath;
        int setting;
        const char *version;
    } cases[] = {
        {"D:\\Sims\\Prepar3D v5 Academic", 6, "5"},
        {"C:\\P3D V6", 5, "6"},
        {"C:\\P3D V5 and v6", 6, "5"},
        {"C:\\Sims\\Prepar3D", 6, "6"},
        {"", 5, "5"},
    };
    for (const auto &c : cases) {
        SIM_INSTALL_PATH.set(c.installPath);
        P3D_VERSION.set(c.setting);
        EXPECT_EQ(gf_p3dVersion(), c.version) << c.installPath;
    }
    SIM_INSTALL_PATH.set("");
    P3D_VERSION.set(P3D_VERSION.defaultValue);
}

} // namespace
