// Finds a top-level window by its title on the X display, prints its size as WIDTHxHEIGHT and, with
// --close, asks it to close as the title bar's close button does (WM_DELETE_WINDOW).
// Usage: frame_probe TITLE [--close] [--timeout SECONDS]. Exit code 0 when the window was found.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

::Window findWindow(Display *display, ::Window parent, const std::string &title) {
    ::Window root = 0, parentOut = 0;
    ::Window *children = nullptr;
    unsigned count = 0;
    // XQueryTree gives zero when it fails, and the 0 returned then is the same value the caller
    // gets when nothing matches.
    if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) return 0;
    ::Window found = 0;
    // Depth first: a child's own title is tested before the windows below it, and the first match
    // ends the loop.
    for (unsigned i = 0; i < count && !found; ++i) {
        char *name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (title == name) {
                XWindowAttributes attributes;
                // IsViewable means that the window and all its ancestors are mapped, so a window
                // that exists but is not yet shown does not count and main keeps polling.
                if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
                    found = children[i];
            }
            XFree(name);
        }
        // A window manager may put a top-level window inside a frame of its own, so the title can
        // sit deeper than the root's direct children.
        if (!found) found = findWindow(display, children[i], title);
    }
    // Xlib allocates the list and leaves it null when the window has no children.
    if (children) XFree(children);
    return found;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TITLE [--close] [--timeout SECONDS]\n", argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    bool close = false;
    int timeout = 20;
    // Unknown words are skipped, and so is a --timeout without a value after it, which leaves the
    // 20 seconds.
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--close") == 0)
            close = true;
        else if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc)
            timeout = std::atoi(argv[++i]);
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    ::Window window = 0;
    // The search comes before the time check, so even --timeout 0 looks at least once.
    while (!(window = findWindow(display, DefaultRootWindow(display), title))) {
        if (std::chrono::steady_clock::now() > until) {
            std::fprintf(stderr, "no window titled %s\n", title.c_str());
            XCloseDisplay(display);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    std::printf("%dx%d\n", attributes.width, attributes.height);
    if (close) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        // A WM_DELETE_WINDOW message only asks: the program handles it in its own event loop and
        // can shut down in order, unlike with XKillClient.
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the event goes to the client that created the window.
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }
    XCloseDisplay(display);
    return 0;
}
