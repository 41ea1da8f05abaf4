// A headless main window in a fresh working folder with its own log and parameters.xml, and the exit
// sequence handed down to the exit request as the program's start does.
#pragma once

#include "airports/airports_list.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/settings.h"
#include "frame/exit.h"
#include "frame/window.h"
#include "platform/ui/headless.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "tests/support/work_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace frame_test {

using ozk::test::logFileText;
using ui::headless::DrawOp;

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(userDataFolder);
        std::filesystem::remove(parametersFilePath);
        ui::headless::reset();
        resetState();
        exitStarter = lf_startExitThread;
        closePending = false;
        gf_openLog();
    }

    // The GUI state and the settings the tests change, as at program start.
    static void resetState() {
        {
            std::lock_guard lock(gui.statusMutex);
            gui.message.clear();
            gui.error.clear();
            gui.messageClock = 0;
            gui.messageShownAt = 0;
        }
        for (ozk::PanelText *text : {&gui.userAircraftTitle, &gui.parkAirportName, &gui.parkPublisher, &gui.qualityText,
                                     &gui.simText, &gui.rtStatusText, &gui.userStand})
            text->set("");
        gui.simConnected = false;
        gui.simRunningShown = false;
        gui.wingspanKnown = true;
        gui.liveryCount = -1;
        gui.parkFileOk = false;
        gui.maxPark = 0;
        rtAuthenticated = false;
        for (ozk::BoolBoxParam *box : {&SCAN_LIVERIES, &RT_PARKTRAFFIC_ONLY, &WEEK})
            box->set(box->defaultValue);
        for (ozk::IntParam *value : std::initializer_list<ozk::IntParam *>{
                 &TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS, &MAIN_WINDOW_X, &MAIN_WINDOW_Y})
            value->set(value->defaultValue);
        std::lock_guard lock(parkAirportMutex);
        parkAirport = Airport{};
    }

    void TearDown() override {
        gf_closeLog();
        ui::headless::reset();
        gui.mainWindow = nullptr;
        std::filesystem::remove(parametersFilePath);
    }

    void openWindow() {
        ASSERT_TRUE(ui::registerClass({std::string(appTitle), lf_wndProc, gui.blackBrush}));
        ASSERT_TRUE(lf_createMainWindow(nullptr, appTitle));
        ui::headless::pump();
    }

    // Repaints the whole window and returns what was drawn.
    std::vector<DrawOp> paint() {
        ui::invalidateRect(gui.mainWindow, nullptr, true);
        ui::headless::pump();
        return ui::headless::lastPaint();
    }

    // The value attribute of a setting in parameters.xml; none when the file or the entry is missing.
    static std::optional<std::string> storedValue(const std::string &key) {
        pugi::xml_document doc;
        if (!doc.load_file(parametersXmlPath.c_str())) return std::nullopt;
        for (pugi::xml_node p : doc.child("parameters").children("parameter"))
            if (key == p.attribute("name").value()) return std::string(p.attribute("value").value());
        return std::nullopt;
    }

    ozk::test::TempFolder folder_;
    ozk::test::CurrentFolder current_{folder_.path()};
};

// The status line's message as shown now.
inline std::string message() {
    std::lock_guard lock(gui.statusMutex);
    return gui.message;
}

inline std::optional<DrawOp> textAt(const std::vector<DrawOp> &ops, int x, int y) {
    for (const DrawOp &op : ops)
        if (op.kind == DrawOp::Kind::text && op.at == ui::Point{x, y}) return op;
    return std::nullopt;
}

inline bool hasFill(const std::vector<DrawOp> &ops, const ui::Rect &rect, ui::Color colour) {
    for (const DrawOp &op : ops)
        if (op.kind == DrawOp::Kind::fill && op.rect == rect && op.color == colour) return true;
    return false;
}

inline bool hasLine(const std::vector<DrawOp> &ops, ui::Point from, ui::Point to, ui::Color colour) {
    for (const DrawOp &op : ops)
        if (op.kind == DrawOp::Kind::line && op.from == from && op.to == to && op.color == colour) return true;
    return false;
}

// The last fill of a rectangle (a band painted twice shows its last colour).
inline std::optional<ui::Color> lastFill(const std::vector<DrawOp> &ops, const ui::Rect &rect) {
    std::optional<ui::Color> colour;
    for (const DrawOp &op : ops)
        if (op.kind == DrawOp::Kind::fill && op.rect == rect) colour = op.color;
    return colour;
}

} // namespace frame_test
