// ballsetup on the host: the setup dialog on a modeled PC, shown and typed
// in the user's terminal.
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/terminal/command_line.h"
#include "frontend/terminal/glyphs.h"
#include "frontend/terminal/screen_painter.h"
#include "frontend/terminal/terminal.h"
#include "frontend/terminal/terminal_keyboard.h"
#include "frontend/terminal/terminfo.h"
#include "host/layout_choice.h"
#include "host/setup_run.h"

namespace {

using terminal::EXIT_CANNOT_START;

int fail(const char* message) {
    std::fprintf(stderr, "ballsetup: %s\n", message);
    return EXIT_CANNOT_START;
}

// The locale says which bytes the terminal shows and sends as characters:
// UTF-8 only where it is UTF-8; elsewhere its own line drawing, or ASCII.
bool utf8_locale() {
    std::setlocale(LC_CTYPE, "");
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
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
    terminal::command_line line = terminal::parse_command_line(argc, argv);
    switch (line.what) {
        case terminal::command_line::request::help:
            return answer(terminal::help_text());
        case terminal::command_line::request::version:
            return answer(terminal::version_text());
        case terminal::command_line::request::wrong:
            return fail(line.error.c_str());
        case terminal::command_line::request::run:
            break;
    }
    std::string error;
    host::layout_names layout_option;
    if (!line.layout.empty() && !host::parse_layout_option(line.layout, layout_option, error))
        return fail((error + "; try 'ballsetup --help'").c_str());
    host::chosen_layout layout;
    if (!host::choose_layout(layout_option, "/etc/default/keyboard", layout, error))
        return fail(error.c_str());
    if (!terminal::enter_directories(line.directories, error)) return fail(error.c_str());

    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
        return fail("standard input and output must be a terminal");
    if (!terminal::load_terminfo()) return fail("the terminal type is unknown (check TERM)");
    if (terminal::terminfo_string("cup").empty())
        return fail("the terminal cannot place its cursor");

    terminal::terminal_size size = terminal::current_size();
    if (size.columns < terminal::MIN_COLUMNS || size.rows < terminal::MIN_ROWS) {
        std::fprintf(stderr, "ballsetup: the terminal is %dx%d; it needs at least %dx%d\n",
                     size.columns, size.rows, terminal::MIN_COLUMNS, terminal::MIN_ROWS);
        return EXIT_CANNOT_START;
    }

    terminal::session term;
    std::string reason;
    if (!term.open(reason)) return fail(reason.c_str());

    bool utf8 = utf8_locale();
    terminal::capabilities caps =
        terminal::terminal_capabilities(utf8 ? terminal::charset::utf8 : terminal::charset::acs);
    terminal::screen_painter painter(caps, size.rows);
    painter.cursor_hidden();
    // The way out of the dialog: the terminal's interrupt character, at a
    // prompt or typed ahead, is a break request, as Ctrl-C is on DOS.
    // During the capture it stays a key (Ctrl, then C): the capture reads
    // the keyboard, not DOS. The prompts get the characters the layout
    // types, as KEYB gives them on DOS.
    host::setup_run run(host::interactive_options(term.interrupt_character(), layout.layout.get()));
    terminal::terminal_keyboard keyboard(term, painter, *layout.layout, utf8);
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
