// The program's entry: the window program's entry point, with no arguments.
#include "frame/window.h"
#include "run_state/gui_state.h"

#include <exception>
#include <iostream>

int main() {
    try {
        return wWinMain(nullptr, nullptr, L"", 0);
    } catch (const std::exception &e) {
        std::cerr << appTitle << ": " << e.what() << '\n';
        return 1;
    }
}
