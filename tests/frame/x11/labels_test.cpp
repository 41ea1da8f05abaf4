// The labels of the control area measured in the real window's font (run under Xvfb): each ends
// before whatever comes next in its row, a label, a control, the separator at x 642 or the client
// area's right edge.
#include "airports/park_state.h"
#include "frame/panels.h"
#include "platform/ui/backend.h"
#include "run_state/busy.h"
#include "run_state/gui_state.h"
#include "tests/support/frame_fixture.h"

#include <algorithm>

namespace frame_test {
namespace {

// Pixels left free between a label and what follows it.
constexpr int labelGap = 3;
constexpr int clientRight = mainWindowWidth - 2 * ui::windowFrameWidth;

class LabelsFit : public FrameTest {};

// Where the next thing to the right of a label starts.
int lf_spaceEnd(const DrawOp &label, const std::vector<DrawOp> &ops, const std::vector<ui::Rect> &controls) {
    const int top = label.at.y;
    const int bottom = top + 14;
    int end = clientRight;
    for (const DrawOp &op : ops)
        if (op.kind == DrawOp::Kind::text && op.at.y == top && op.at.x > label.at.x) end = std::min(end, op.at.x);
    for (const ui::Rect &r : controls)
        if (r.left > label.at.x && r.top < bottom && r.bottom > top) end = std::min(end, r.left);
    if (label.at.x < 642 && top >= 140 && top < 336) end = std::min(end, 642);
    return end;
}

TEST_F(LabelsFit, EveryLabelFitsTheSpaceTheLayoutGivesIt) {
    openWindow();
    // Every label in its longest form.
    filesToLearnOffline = 9999;
    staticParkingActive = true;
    gui.minutesToRenewal = 19;
    for (ozk::IntParam *shift : {&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS})
        shift->set(2);
    const std::vector<ui::Rect> controls = ui::headless::controlRects();
    ASSERT_EQ(controls.size(), 41u);
    std::size_t measured = 0;
    for (const bool busy : {false, true}) {
        guiBusy = busy;
        const std::vector<DrawOp> ops = paint();
        for (const DrawOp &op : ops) {
            if (op.kind != DrawOp::Kind::text || op.at.y < controlAreaRect.top || op.at.y >= controlAreaRect.bottom)
                continue;
            const int width = ui::fltkTextWidth(op.text);
            const int space = lf_spaceEnd(op, ops, controls) - op.at.x;
            EXPECT_LE(width + labelGap, space) << '"' << op.text << "\" at " << op.at.x << ", " << op.at.y;
            ++measured;
        }
    }
    EXPECT_EQ(measured, 46u + 45u) << "every label of the layout, the countdown only while not busy";
    guiBusy = false;
    staticParkingActive = false;
    filesToLearnOffline = 0;
    gui.minutesToRenewal = 0;
}

} // namespace
} // namespace frame_test
