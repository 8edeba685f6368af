// ballsetup on the host: the setup dialog on a modeled PC, shown and typed
// in the user's terminal.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "frontend/terminal/screen_painter.h"
#include "frontend/terminal/terminal.h"
#include "frontend/terminal/terminal_keyboard.h"
#include "frontend/terminal/terminfo.h"
#include "platform/model/cp437.h"
#include "platform/model/machine.h"
#include "setup/dialog.h"

namespace {

constexpr int EXIT_CANNOT_START = 2;

int fail(const char* message) {
    std::fprintf(stderr, "ballsetup: %s\n", message);
    return EXIT_CANNOT_START;
}

// What the program left on its screen (a reason why ball.cfg could not be
// written) stays readable after the alternate screen is gone.
void print_left_on_screen(const model::text_screen& screen) {
    for (int row = 0; row < model::text_screen::ROWS; ++row) {
        std::string text = screen.row_text(row);
        if (!text.empty()) std::fprintf(stderr, "%s\n", model::cp437_to_utf8(text).c_str());
    }
}

}  // namespace

int main() {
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

    terminal::capabilities caps{&terminal::terminfo_move, terminal::terminfo_string("civis"),
                                terminal::terminfo_string("cnorm"),
                                terminal::terminfo_string("clear")};
    terminal::screen_painter painter(caps, size.rows);
    model::machine pc;
    terminal::terminal_keyboard keyboard(term, painter);
    pc.input = &keyboard;

    int status = 1;
    try {
        status = run_setup();
        keyboard.repaint(pc);
    } catch (const std::exception& e) {
        term.close();
        std::fprintf(stderr, "ballsetup: %s; ball.cfg was not written\n", e.what());
        return 1;
    }
    term.close();
    print_left_on_screen(pc.screen);
    return status;
}
