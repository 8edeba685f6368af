// ballsetup on the host: the setup dialog on a modeled PC, shown and typed
// in the user's terminal or in a window of its own.
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/command_line.h"
#include "frontend/terminal/terminal_run.h"
#include "frontend/window/window_run.h"
#include "host/layout_choice.h"
#include "host/setup_run.h"

namespace {

using frontend::EXIT_CANNOT_START;

int fail(const char* message) {
    std::fprintf(stderr, "ballsetup: %s\n", message);
    return EXIT_CANNOT_START;
}

// --help and --version answer on standard output; a full disk or a
// closed standard output is a failure, not a silent success.
int answer(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        return fail(("cannot write to standard output: " + host::error_reason(errno)).c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    frontend::command_line line = frontend::parse_command_line(argc, argv);
    switch (line.what) {
        case frontend::command_line::request::help:
            return answer(frontend::help_text());
        case frontend::command_line::request::version:
            return answer(frontend::version_text());
        case frontend::command_line::request::wrong:
            return fail(line.error.c_str());
        case frontend::command_line::request::run:
            break;
    }
    std::string error;
    host::layout_names layout_option;
    if (!line.layout.empty() && !host::parse_layout_option(line.layout, layout_option, error))
        return fail((error + "; try 'ballsetup --help'").c_str());
    host::chosen_layout layout;
    if (!host::choose_layout(layout_option, "/etc/default/keyboard", layout, error))
        return fail(error.c_str());
    if (!frontend::enter_directories(line.directories, error)) return fail(error.c_str());
    // As the end of the run would refuse it, and with its status.
    std::string refusal = host::refusal_before_run();
    if (!refusal.empty()) {
        std::fprintf(stderr, "ballsetup: %s\n", refusal.c_str());
        return 1;
    }

    // A window where one is asked for, or where the program was started
    // with no terminal while a display is there (from a desktop launcher).
    if (line.window || !::isatty(STDIN_FILENO))
        if (auto status = window::run_in_window(*layout.layout, line.window)) return *status;
    return terminal::run_in_terminal(*layout.layout);
}
