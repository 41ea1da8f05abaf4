// The main window: its controls, check-box clicks, the close button and the kept window position.
#include "tests/support/frame_fixture.h"

#include "core/xml.h"
#include "frame/controls.h"
#include "run_state/gui_state.h"

#include <thread>

namespace frame_test {
namespace {

using WindowTest = FrameTest;

// The file holds just these two values, so it must be written before openWindow reads it. A failed
// ASSERT_TRUE returns from this helper alone; the calling test goes on.
void writePosition(int x, int y) {
    pugi::xml_document doc;
    auto parameters = doc.append_child("parameters");
    gf_addXmlIntParameter(parameters, "MAIN_WINDOW_X", x);
    gf_addXmlIntParameter(parameters, "MAIN_WINDOW_Y", y);
    ASSERT_TRUE(gf_writeXmlFile(doc, parametersFilePath));
}

// The two settings get opposite values before the window opens, so boxes that ignored them would
// fail one of the two checks below.
TEST_F(WindowTest, OpensTitledWithEveryControlInItsState) {
    SCAN_LIVERIES.set(true);
    LIG_PRIORITIZE.set(false);
    openWindow();
    EXPECT_EQ(ui::headless::windowTitle(), "VLMR_P3D");
    EXPECT_TRUE(ui::headless::windowVisible());
    EXPECT_EQ(ui::windowRect(gui.mainWindow), (ui::Rect{400, 20, 1280, 508}));

    EXPECT_TRUE(ui::isChecked(SCAN_LIVERIES.controlId));
    EXPECT_FALSE(ui::isChecked(LIG_PRIORITIZE.controlId));
    EXPECT_TRUE(ui::isControlEnabled(SCAN_LIVERIES.controlId));
    // No run is started here, so the edit boxes exist but are still empty and locked.
    for (const ozk::ParamControl *edit : std::initializer_list<const ozk::ParamControl *>{
             &SIM_INSTALL_PATH, &MATCHING_DEPTH, &MAX_LIVE, &parking_percentage, &MAX_FIT_FL}) {
        EXPECT_TRUE(ui::controlExists(edit->controlId));
        EXPECT_FALSE(ui::isControlEnabled(edit->controlId));
        EXPECT_EQ(ui::controlText(edit->controlId), "");
    }
    EXPECT_FALSE(ui::isControlEnabled(checkVersionButton.controlId));
    EXPECT_EQ(ui::controlText(checkVersionButton.controlId), "Check version");
    EXPECT_FALSE(ui::controlExists(MAX_FIT.controlId)) << "MAX_FIT has an id but no control";
    EXPECT_GE(ui::headless::paintCount(), 1);
}

TEST_F(WindowTest, CheckBoxClickSavesItsSettingAndRepaints) {
    openWindow();
    // Opening the window has painted already, so the click's repaint shows only as a rise above
    // this count.
    const int paints = ui::headless::paintCount();
    ui::headless::click(SCAN_LIVERIES.controlId);
    ui::headless::pump();
    EXPECT_FALSE(SCAN_LIVERIES.get());
    EXPECT_FALSE(ui::isChecked(SCAN_LIVERIES.controlId));
    EXPECT_EQ(storedValue("SCAN_LIVERIES"), "false");
    EXPECT_GT(ui::headless::paintCount(), paints);
    EXPECT_EQ(textAt(ui::headless::lastPaint(), 25, 147)->color, blackColor) << "the label follows the box";

    // The box started checked: the first click gave false, and this one must bring back true in
    // the setting and in the file.
    ui::headless::click(SCAN_LIVERIES.controlId);
    ui::headless::pump();
    EXPECT_TRUE(SCAN_LIVERIES.get());
    EXPECT_EQ(storedValue("SCAN_LIVERIES"), "true");
}

TEST_F(WindowTest, ClickOnAnotherIdChangesNoBox) {
    openWindow();
    const bool before = SCAN_LIVERIES.get();
    // Called directly instead of through a click, so that the return value can be checked: false
    // for an id that belongs to no check box.
    EXPECT_FALSE(lf_onCommand(gui.mainWindow, 12345));
    EXPECT_EQ(SCAN_LIVERIES.get(), before);
    // Checks that nothing was stored at all. A stored "false" would fail here, because the result
    // would then hold a value.
    EXPECT_FALSE(storedValue("SCAN_LIVERIES"));
}

// The close button's way through the exit sequence is tested with the exit (exit_test.cpp).
TEST_F(WindowTest, QuitSavesThePositionAndEndsTheProcess) {
    openWindow();
    // Posting only queues the message. The window handles it in the pump below, which is why it is
    // still visible in between.
    ui::postMessage(gui.mainWindow, WM_APP_QUIT);
    EXPECT_TRUE(ui::headless::windowVisible()) << "the window stays until the quit";
    EXPECT_FALSE(ui::headless::takeQuit());

    ui::headless::pump(); // the posted WM_APP_QUIT
    // Before the pump takeQuit returned nothing; now it holds exit code 0. The two differ,
    // although 0 alone would also count as false.
    EXPECT_EQ(ui::headless::takeQuit(), 0);
    EXPECT_EQ(storedValue("MAIN_WINDOW_X"), "400");
    EXPECT_EQ(storedValue("MAIN_WINDOW_Y"), "20");
    // The log's last line is the time of the quit.
    const std::string log = logFileText();
    // The log ends with a line break at size - 2. Searching back from size - 3 skips it and finds
    // the break before the last line; adding 2 steps over that one. Only the length is compared,
    // 24 characters plus the break, as the time itself varies.
    EXPECT_EQ(log.substr(log.rfind("\r\n", log.size() - 3) + 2).size(),
              std::string("Mon Dec 14 18:14:47 2026\r\n").size());
}

// No quit is posted in this test, so the default position must reach the file while the window
// opens.
TEST_F(WindowTest, PositionAtItsLimitOpensAtDefaultAndIsSaved) {
    writePosition(-30000, 30000);
    openWindow();
    EXPECT_EQ(ui::windowRect(gui.mainWindow).left, 400);
    EXPECT_EQ(ui::windowRect(gui.mainWindow).top, 20);
    EXPECT_EQ(storedValue("MAIN_WINDOW_X"), "400");
    EXPECT_EQ(storedValue("MAIN_WINDOW_Y"), "20");
}

// The stored left edge of 120 shows that the file was read; after the move, the quit must write
// 300 and 150 over the old values.
TEST_F(WindowTest, StoredPositionIsUsedAndTheMovedOneKept) {
    writePosition(120, 80);
    openWindow();
    EXPECT_EQ(ui::windowRect(gui.mainWindow).left, 120);
    ui::headless::moveWindow(300, 150);
    ui::postMessage(gui.mainWindow, WM_APP_QUIT);
    ui::headless::pump();
    EXPECT_EQ(storedValue("MAIN_WINDOW_X"), "300");
    EXPECT_EQ(storedValue("MAIN_WINDOW_Y"), "150");
}

// Windows places a minimised window far off the screen, so saving its current position would lose
// the usable one. The file and the setting in memory must both keep 120.
TEST_F(WindowTest, MinimisedWindowKeepsThePreviousPosition) {
    writePosition(120, 80);
    openWindow();
    ui::headless::setMinimized(true);
    ui::postMessage(gui.mainWindow, WM_APP_QUIT);
    ui::headless::pump();
    EXPECT_EQ(storedValue("MAIN_WINDOW_X"), "120");
    EXPECT_EQ(storedValue("MAIN_WINDOW_Y"), "80");
    EXPECT_EQ(MAIN_WINDOW_X.get(), 120);
}

// Control calls made off the UI thread are queued and take effect when that thread pumps. Joining
// the worker first ensures that its whole sequence is queued before the checks begin.
TEST_F(WindowTest, OtherThreadsPostControlChangesInOrder) {
    openWindow();
    std::thread worker([] {
        ui::setControlText(MAX_LIVE.controlId, "1");
        ui::enableControl(MAX_LIVE.controlId, true);
        // The second text for the same box proves the order: if the calls ran in reverse, the box
        // would end with "1".
        ui::setControlText(MAX_LIVE.controlId, "2");
        ui::setCheck(LOG.controlId, false);
        ui::setControlText(4242, "unknown id"); // ignored
        gf_invalidateBand(bottomPanelRect);
    });
    worker.join();
    EXPECT_EQ(ui::controlText(MAX_LIVE.controlId), "") << "nothing happens before the UI thread runs";
    const int paints = ui::headless::paintCount();
    ui::headless::pump();
    EXPECT_EQ(ui::controlText(MAX_LIVE.controlId), "2");
    EXPECT_TRUE(ui::isControlEnabled(MAX_LIVE.controlId));
    EXPECT_FALSE(ui::isChecked(LOG.controlId));
    EXPECT_GT(ui::headless::paintCount(), paints);
}

TEST_F(WindowTest, EditBoxKeysGoThroughTheHookFirst) {
    openWindow();
    std::vector<int> seen;
    // A true result from the hook consumes the key, and false lets it reach the box. Here Enter
    // and 'x' are consumed.
    ui::setKeyHook(BLOCK_CALLSIGN.controlId, [&](int id, int key) {
        seen.push_back(key);
        EXPECT_EQ(id, BLOCK_CALLSIGN.controlId);
        return key == ui::VK_RETURN || key == 'x';
    });
    ui::headless::type(BLOCK_CALLSIGN.controlId, "AB");
    ui::headless::pump();
    EXPECT_EQ(ui::controlText(BLOCK_CALLSIGN.controlId), "") << "a disabled box takes no input";
    ui::enableControl(BLOCK_CALLSIGN.controlId, true);
    // 'A' and 'B' pass, 'x' and Enter are held back, so the text becomes "AB" while the hook sees
    // four keys. The exact list also proves that the keys typed into the disabled box never
    // reached the hook.
    ui::headless::type(BLOCK_CALLSIGN.controlId, "AxB");
    ui::headless::pressEnter(BLOCK_CALLSIGN.controlId);
    ui::headless::pump();
    EXPECT_EQ(ui::controlText(BLOCK_CALLSIGN.controlId), "AB");
    EXPECT_EQ(seen, (std::vector<int>{'A', 'x', 'B', ui::VK_RETURN}));
}

} // namespace
} // namespace frame_test
