#include "frame/window.h"

#include "core/folders.h"
#include "core/log.h"
#include "core/settings.h"
#include "frame/controls.h"
#include "frame/exit.h"
#include "frame/panels.h"
#include "frame/startup.h"
#include "platform/clock.h"
#include "platform/instance/instance.h"
#include "run_state/exit_request.h"
#include "run_state/gui_state.h"
#include "run_state/p3d_detection.h"
#include "run_state/status_line.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <iostream>
#include <pugixml.hpp>

std::atomic<ui::Window> dialogParent{nullptr};

namespace {

constexpr int readyWaitSleeps = 18;
constexpr auto readyWaitStep = std::chrono::milliseconds(50);
constexpr auto endWait = std::chrono::seconds(2);
constexpr auto endWaitStep = std::chrono::milliseconds(10);

// A value at its limit is replaced by the fallback clamped to the limits, and saved.
void lf_replaceLimitValue(ozk::IntParam &param, std::int32_t fallback) {
    if (param.get() == param.minimum || param.get() == param.maximum) {
        param.setClamped(fallback);
        param.save();
    }
}

void lf_saveWindowPosition(ui::Window window) {
    const std::int32_t previousX = gui.mainWindowXParam.get();
    const std::int32_t previousY = gui.mainWindowYParam.get();
    const ui::Rect rect = ui::windowRect(window);
    gui.mainWindowXParam.setClamped(rect.left);
    gui.mainWindowXParam.save();
    gui.mainWindowYParam.setClamped(rect.top);
    gui.mainWindowYParam.save();
    lf_restoreWindowPosition(previousX, previousY);
}

// A fresh Wine prefix has none of the folders above the data folder yet: they are made with it.
void lf_ensureUserDataFolder() {
    std::error_code error;
    const auto status = std::filesystem::status(userDataFolder, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        std::filesystem::create_directories(userDataFolder);
        return;
    }
    if (error) throw std::filesystem::filesystem_error("exists", userDataFolder, error);
}

// One instance per data folder: the lock lies in the folder the instance writes its data to, made here
// already. False when another instance holds it or it cannot be taken. A folder that cannot be made holds
// no other instance's lock: initInstance reports why, once the log is open.
bool lf_takeInstanceLock() {
    try {
        lf_ensureUserDataFolder();
    } catch (const std::filesystem::filesystem_error &) {
        return true;
    }
    switch (instance::createMutex(singleInstanceMutexName, userDataFolder)) {
    case instance::MutexResult::created:
        return true;
    case instance::MutexResult::alreadyExists:
        return false;
    case instance::MutexResult::failed:
        break;
    }
    std::cerr << appTitle << ": the instance lock in " << userDataFolder.string() << " cannot be taken\n";
    return false;
}

} // namespace

void lf_restoreWindowPosition(std::int32_t previousX, std::int32_t previousY) {
    lf_replaceLimitValue(gui.mainWindowXParam, previousX);
    lf_replaceLimitValue(gui.mainWindowYParam, previousY);
}

bool lf_programThreadsEnded() {
    return gf_pollUntil([] { return liveThreadCount <= 0; }, std::min(gf_steadyNow() + endWait, exitDeadline.load()),
                        endWaitStep);
}

bool lf_createMainWindow(ProgramInstance, std::string_view className) {
    for (int sleeps = 0; !gui.ready; ++sleeps) {
        if (sleeps == readyWaitSleeps) return false;
        gf_sleepFor(readyWaitStep);
    }

    pugi::xml_document doc;
    if (doc.load_file(parametersXmlPath.c_str())) {
        for (ozk::IntParam *param : {&gui.mainWindowXParam, &gui.mainWindowYParam}) {
            param->readXml(doc, false);
            lf_replaceLimitValue(*param, param->defaultValue);
        }
    }

    const ui::Window window = ui::createWindow(className, className, gui.mainWindowXParam.get(),
                                               gui.mainWindowYParam.get(), mainWindowWidth, mainWindowHeight);
    gui.mainWindow = window;
    if (!window) return false;
    ui::showWindow(window);
    return ui::updateWindow(window);
}

ui::LResult lf_wndProc(ui::Window window, unsigned message, ui::WParam wParam, ui::LParam lParam) {
    dialogParent = window;
    switch (message) {
    case ui::WM_CREATE:
        lf_createControls(window);
        return 0;
    case ui::WM_PAINT:
        if (ui::PaintDevice *dc = ui::beginPaint(window)) {
            lf_paintWindow(*dc);
            ui::endPaint(window);
        }
        return 0;
    case ui::WM_COMMAND:
        if (lf_onCommand(window, static_cast<int>(wParam & 0xFFFF))) return 0;
        return ui::defWindowProc(window, message, wParam, lParam);
    case ui::WM_CLOSE:
        gf_showMessage(fmt::format("Close window button clicked, closing {} ...", appTitle), false);
        // The exit sequence stops the run and then posts WM_APP_QUIT.
        gf_requestClose();
        return 0;
    case WM_APP_START:
        gf_startRun();
        return 0;
    case WM_APP_QUIT:
        gf_endVersionCheck();
        lf_saveWindowPosition(window);
        gf_closeLog();
        ui::postQuitMessage(0);
        return 0;
    case ui::WM_DESTROY:
        ui::postQuitMessage(0);
        return 0;
    default:
        return ui::defWindowProc(window, message, wParam, lParam);
    }
}

int initInstance(ProgramInstance instance) {
    const std::string className(appTitle);
    if (!ui::registerClass({className, lf_wndProc, gui.blackBrush}) || !lf_createMainWindow(instance, className)) {
        gf_logText("initInstance failed");
        return 0;
    }
    try {
        lf_ensureUserDataFolder();
    } catch (const std::filesystem::filesystem_error &e) {
        // The entry point shows it on standard error and ends the process.
        gf_logMarked(fmt::format("The user data folder cannot be made: {}", e.what()));
        throw;
    }
    if (const ui::Window window = gui.mainWindow) ui::postMessage(window, WM_APP_START);

    ui::Message message;
    while (ui::getMessage(message))
        ui::dispatchMessage(message);
    return static_cast<int>(message.wParam);
}

int wWinMain(ProgramInstance instance, ProgramInstance, const wchar_t *, int) {
    if (!lf_takeInstanceLock()) return -1;
    try {
        gf_openLog();
    } catch (const std::exception &e) {
        std::cerr << appTitle << ": " << e.what() << '\n';
        return 1;
    }
    gf_findInstalledP3d();
    exitStarter = lf_startExitThread;
    const int code = initInstance(instance);
    // No thread of the program may run on while its globals are destroyed. One that outlived the exit's
    // wait is not waited for any longer: everything is saved by now, so the process ends without them.
    if (!lf_programThreadsEnded()) std::_Exit(code);
    return code;
}
