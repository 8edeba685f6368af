#include "frontend/terminal/terminal_run.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/command_line.h"
#include "frontend/terminal/glyphs.h"
#include "frontend/terminal/screen_painter.h"
#include "frontend/terminal/terminal.h"
#include "frontend/terminal/terminal_keyboard.h"
#include "frontend/terminal/terminfo.h"
#include "host/setup_run.h"

namespace terminal {

namespace {

int fail(const char* message) {
    std::fprintf(stderr, "ballsetup: %s\n", message);
    return frontend::EXIT_CANNOT_START;
}

// The locale says which bytes the terminal shows and sends as characters:
// UTF-8 only where it is UTF-8; elsewhere its own line drawing, or ASCII.
bool utf8_locale() {
    std::setlocale(LC_CTYPE, "");
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

}  // namespace

int run_in_terminal(const model::keyboard_layout& layout) {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
        return fail("standard input and output must be a terminal");
    if (!load_terminfo()) return fail("the terminal type is unknown (check TERM)");
    if (terminfo_string("cup").empty()) return fail("the terminal cannot place its cursor");

    terminal_size size = current_size();
    if (size.columns < MIN_COLUMNS || size.rows < MIN_ROWS) {
        std::fprintf(stderr, "ballsetup: the terminal is %dx%d; it needs at least %dx%d\n",
                     size.columns, size.rows, MIN_COLUMNS, MIN_ROWS);
        return frontend::EXIT_CANNOT_START;
    }

    session term;
    std::string reason;
    if (!term.open(reason)) return fail(reason.c_str());

    bool utf8 = utf8_locale();
    capabilities caps = terminal_capabilities(utf8 ? charset::utf8 : charset::acs);
    screen_painter painter(caps, size.rows);
    painter.cursor_hidden();
    // The way out of the dialog: the terminal's interrupt character, at a
    // prompt or typed ahead, is a break request, as Ctrl-C is on DOS.
    // During the capture it stays a key (Ctrl, then C): the capture reads
    // the keyboard, not DOS. The prompts get the characters the layout
    // types, as KEYB gives them on DOS.
    host::setup_run run(host::interactive_options(term.interrupt_character(), &layout));
    terminal_keyboard keyboard(term, painter, layout, utf8);
    run.pc().input = &keyboard;

    // The last screen is not drawn: leaving takes it away (or clears it)
    // at once, and what it says is printed below.
    host::run_outcome outcome = run.run();
    term.close();
    if (!outcome.message.empty()) std::fprintf(stderr, "ballsetup: %s\n", outcome.message.c_str());
    if (outcome.how == host::run_outcome::end::interrupted) {
        std::fflush(stderr);
        term.end_by_signal(SIGINT);
    }
    return outcome.status;
}

}  // namespace terminal
