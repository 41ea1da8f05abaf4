// The process on the UI thread: entry, single instance, the main window, its procedure and the
// message loop whose end is the end of the process.
#pragma once

#include "platform/ui/ui.h"

#include <atomic>
#include <cstdint>
#include <string_view>

// The program's own messages, posted from any thread; no parameters.
inline constexpr unsigned WM_APP_START = ui::WM_APP + 1; // start or restart a run
inline constexpr unsigned WM_APP_QUIT = ui::WM_APP + 2;  // end the process

inline constexpr std::string_view singleInstanceMutexName = "Local\\$Velmora_P3D$";

// The window the window procedure was last called with; the edit boxes look controls up through it.
extern std::atomic<ui::Window> dialogParent;

using ProgramInstance = void *;

// The exit code of the process: the quit message's code, -1 when another instance on the same data folder
// runs or the instance lock in that folder cannot be taken. Hands the exit sequence's starter down to the
// exit request before the window exists.
int wWinMain(ProgramInstance instance, ProgramInstance previous, const wchar_t *commandLine, int showCommand);
// Registers the class, creates the window, makes sure the per-user data folder and the folders above
// it exist, posts WM_APP_START and runs the message loop; returns the exit code. Throws the file-system
// error of the data folder, after logging it.
int initInstance(ProgramInstance instance);
// After the message loop: true once no counted thread of the program runs any more (the exit thread ends
// just after it posted WM_APP_QUIT); false when one still runs after about 2 s, or at the exit's deadline
// when that comes first.
bool lf_programThreadsEnded();
// True when the window exists and its first update succeeded.
bool lf_createMainWindow(ProgramInstance instance, std::string_view className);
// A coordinate saved at its limit (a minimised window) goes back to its value before, and is saved.
void lf_restoreWindowPosition(std::int32_t previousX, std::int32_t previousY);
ui::LResult lf_wndProc(ui::Window window, unsigned message, ui::WParam wParam, ui::LParam lParam);
