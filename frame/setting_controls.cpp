/*
 * Creates the child controls from settings records and handles check box clicks. The control id
 * links the two: it is given at creation and compared when a command arrives.
 */
#include "frame/setting_controls.h"

void gf_createCheckBox(ozk::BoolBoxParam &param, ui::Window parent, int x) {
    const int y = param.row + 2;
    ui::createControl(parent, ui::ControlKind::checkBox, param.controlId, {x, y, x + 12, y + 12}, "");
    ui::setCheck(param.controlId, param.get());
    ui::enableControl(param.controlId, true);
}

void gf_createButton(ozk::ButtonParam &param, ui::Window parent, int x, int width) {
    ui::createControl(parent, ui::ControlKind::pushButton, param.controlId, {x, param.row, x + width, param.row + 20},
                      param.key);
    ui::enableControl(param.controlId, false);
}

void gf_createEdit(ozk::ParamControl &param, ui::Window parent, int x, int width, ui::KeyHook hook) {
    ui::createControl(parent, ui::ControlKind::edit, param.controlId, {x, param.row, x + width, param.row + 16}, "");
    ui::setKeyHook(param.controlId, std::move(hook));
    ui::enableControl(param.controlId, false);
}

bool gf_handleBoxClick(ozk::BoolBoxParam &param, int commandId) {
    // The low 16 bits of the command word carry the control id, the high ones the notification:
    // 0x000103E9 gives 0x03E9, which is 1001.
    if ((commandId & 0xFFFF) != param.controlId) return false;
    // The new state is the opposite of the visible mark, not of the stored value.
    const bool on = !ui::isChecked(param.controlId);
    ui::setCheck(param.controlId, on);
    param.set(on);
    param.save();
    return true;
}
