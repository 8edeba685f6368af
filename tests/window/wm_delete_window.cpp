// What a window manager sends a window when its user clicks the close
// button: a WM_PROTOCOLS client message naming WM_DELETE_WINDOW (ICCCM
// 4.2.8.1). A test's Xvfb runs no window manager, and xdotool's
// windowclose destroys the window instead, which no user can do.
//
//   wm_delete_window WINDOW    (the id as xdotool prints it; DISPLAY set)
//
// Status 0 once the server has taken the message; 1 with one line where
// there is no display, or the window does not take WM_DELETE_WINDOW (a
// window manager would not send it then).
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wm_delete_window WINDOW\n");
        return 2;
    }
    char* end = nullptr;
    const unsigned long id = std::strtoul(argv[1], &end, 0);
    if (end == argv[1] || *end != '\0' || id == 0) {
        std::fprintf(stderr, "wm_delete_window: not a window id: %s\n", argv[1]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "wm_delete_window: cannot open the display\n");
        return 1;
    }
    const Window window = id;
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);

    Atom* taken = nullptr;
    int count = 0;
    bool takes_delete = false;
    if (XGetWMProtocols(display, window, &taken, &count) != 0) {
        for (int i = 0; i < count; ++i) takes_delete = takes_delete || taken[i] == delete_window;
        XFree(taken);
    }
    if (!takes_delete) {
        std::fprintf(stderr, "wm_delete_window: window %s does not take WM_DELETE_WINDOW\n",
                     argv[1]);
        XCloseDisplay(display);
        return 1;
    }

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(delete_window);
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    if (sent == 0) {
        std::fprintf(stderr, "wm_delete_window: the server refused the message\n");
        return 1;
    }
    return 0;
}
