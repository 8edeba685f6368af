#include "frontend/window/window_run.h"

#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "frontend/command_line.h"
#include "frontend/window/window_session.h"

namespace window {

namespace {

bool env_set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

int fail(const std::string& message) {
    std::fprintf(stderr, "ballsetup: %s\n", message.c_str());
    return frontend::EXIT_CANNOT_START;
}

}  // namespace

std::optional<int> run_in_window(const model::keyboard_layout& layout, bool asked) {
    // Signals end the run as they end it in a terminal: SDL's own handlers
    // would turn SIGINT and SIGTERM into a close of the window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A display the user sees: X (XWayland on a Wayland desktop), else
    // Wayland itself; SDL would fall back on windows nobody sees.
    if (!env_set("SDL_VIDEODRIVER")) {
        if (env_set("DISPLAY"))
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        else if (env_set("WAYLAND_DISPLAY"))
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
        else if (asked)
            return fail("no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset)");
        else
            return std::nullopt;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        if (!asked) return std::nullopt;
        return fail(std::string("no display to open a window on: ") + SDL_GetError());
    }
    std::string error;
    auto session = window_session::open(layout, error);
    if (!session) {
        SDL_Quit();
        if (!asked) return std::nullopt;
        return fail(error);
    }
    while (session->pump(std::chrono::milliseconds(250))) {
    }
    host::run_outcome outcome = *session->outcome();
    session.reset();
    SDL_Quit();
    if (!outcome.message.empty()) std::fprintf(stderr, "ballsetup: %s\n", outcome.message.c_str());
    if (outcome.how == host::run_outcome::end::interrupted) {
        std::fflush(stderr);
        host::end_by_signal(SIGINT);
    }
    return outcome.status;
}

}  // namespace window
