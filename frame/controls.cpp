#include "frame/controls.h"

#include "core/settings.h"
#include "frame/gui_state.h"
#include "frame/setting_controls.h"

#include <array>

std::atomic<bool> guiBusy{false};
std::atomic<std::int32_t> userMaxLive{300};

namespace {

// One control in its order of creation: a check box, an edit box or a push button, with its x and
// (edit boxes and buttons) its width.
struct ControlPlace {
    ozk::BoolBoxParam *box;
    ozk::ParamControl *edit;
    ozk::ButtonParam *button;
    int x;
    int width;
};

constexpr ControlPlace box(ozk::BoolBoxParam &p, int x) {
    return {&p, nullptr, nullptr, x, 0};
}
constexpr ControlPlace edit(ozk::ParamControl &p, int x, int width) {
    return {nullptr, &p, nullptr, x, width};
}
constexpr ControlPlace button(ozk::ButtonParam &p, int x, int width) {
    return {nullptr, nullptr, &p, x, width};
}

const std::array<ControlPlace, 41> controlPlaces{{
    edit(SIM_INSTALL_PATH, 126, 1200),
    box(SCAN_LIVERIES, 5),
    box(LIG_AUTOMATIC, 217),
    box(LIG_PRIORITIZE, 323),
    box(SUPPRESS_STUB, 430),
    box(LOG, 652),
    box(ALWAYS_ON_TOP, 748),
    box(SCAN_AIRPORTS, 5),
    box(AFG_AUTOMATIC, 217),
    box(NAV_LIGHTS_WHILE_PARKED, 652),
    box(LEARN_SOFT, 748),
    edit(MATCHING_DEPTH, 217, 24),
    box(LIGHT_AIRCRAFT, 323),
    box(HELICOPTERS, 430),
    box(HIGH_PERF_AIRCRAFT, 536),
    box(GUID_CHANGES, 748),
    edit(LATERAL_RANGE, 217, 34),
    box(AUTO_RANGE, 323),
    edit(MAX_LIVE, 576, 34),
    button(checkVersionButton, 692, 120),
    edit(TIME_SHIFT_DAYS, 748, 30),
    box(COLLISION_USER_GND, 217),
    box(COLLISION_USER_AIR, 323),
    box(COLLISION_LIVE_PARKED_GND, 430),
    box(SIM_TIME, 652),
    edit(TIME_SHIFT_HOURS, 748, 30),
    edit(BLOCK_CALLSIGN, 217, 100),
    button(unblockButton, 323, 70),
    box(KEEP_SIM_TIME_PAR, 652),
    edit(TIME_SHIFT_MINS, 748, 30),
    edit(AIRPORT_RANGE, 343, 34),
    edit(AIRPORT_HEIGHT, 586, 50),
    box(PARK_FAKE, 5),
    box(WEEK, 71),
    box(PARK_SOFT, 151),
    edit(parking_percentage, 217, 34),
    box(INITIAL_LOAD_ONLY, 323),
    edit(MAX_FIT_FL, 460, 24),
    box(RT_PARKTRAFFIC_ONLY, 536),
    button(flushStaticButton, 642, 90),
    button(reReadButton, 758, 90),
}};

} // namespace

void lf_createControls(ui::Window parent) {
    for (const ControlPlace &place : controlPlaces) {
        if (place.box)
            gf_createCheckBox(*place.box, parent, place.x);
        else if (place.edit)
            gf_createEdit(*place.edit, parent, place.x, place.width, {});
        else
            gf_createButton(*place.button, parent, place.x, place.width);
    }
    gf_invalidateBand(controlAreaRect);
}

bool lf_onCommand(ui::Window, int controlId) {
    bool handled = false;
    for (const ControlPlace &place : controlPlaces)
        if (place.box && !handled) handled = gf_handleBoxClick(*place.box, controlId);
    gf_invalidateBand(controlAreaRect);
    return handled;
}
