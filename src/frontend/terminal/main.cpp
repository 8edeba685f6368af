// ballsetup on the host: the setup dialog on a modeled PC, shown and typed
// in the user's terminal.
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "frontend/terminal/command_line.h"
#include "frontend/terminal/glyphs.h"
#include "frontend/terminal/screen_painter.h"
#include "frontend/terminal/terminal.h"
#include "frontend/terminal/terminal_keyboard.h"
#include "frontend/terminal/terminfo.h"
#include "host/layout_choice.h"
#include "platform/model/machine.h"
#include "platform/model/program_run.h"
#include "setup/config_file.h"
#include "setup/dialog.h"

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

// Why ball.cfg was not written, as one line on standard error. The
// dialog's own line on the modeled screen is SETUP.COM's, in DOS's words
// and for DOS's one name; this one names the file that was meant.
void report_file_failure(const model::host_files::outcome& outcome) {
    using platform::file_status;
    if (outcome.status == file_status::name_in_several_cases) {
        std::string names;
        for (std::size_t i = 0; i < outcome.names.size(); ++i) {
            if (i > 0) names += i + 1 == outcome.names.size() ? " and " : ", ";
            names += outcome.names[i];
        }
        std::fprintf(stderr,
                     "ballsetup: cannot write %s: %s are %s here, and a DOS program sees only "
                     "one of them\n",
                     CONFIG_FILE_NAME, names.c_str(), outcome.names.size() == 2 ? "both" : "all");
        return;
    }
    const std::string name = outcome.names.empty() ? CONFIG_FILE_NAME : outcome.names.front();
    // "The disk reported an error" is EIO's; any other error is named.
    std::string reason =
        outcome.status == file_status::io_error && outcome.error != 0 && outcome.error != EIO
            ? terminal::error_reason(outcome.error)
            : file_status_text(outcome.status);
    std::fprintf(stderr, "ballsetup: cannot write %s: %s\n", name.c_str(), reason.c_str());
}

// --help and --version answer on standard output; a full disk or a
// closed standard output is a failure, not a silent success.
int answer(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        return fail(("cannot write to standard output: " + terminal::error_reason(errno)).c_str());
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
    model::machine pc;
    model::program_run run(pc);
    pc.files.hold_ending_signals = true;
    // KEYB's part: the prompts get the characters the layout types.
    pc.bios.set_layout(layout.layout.get());
    terminal::terminal_keyboard keyboard(term, painter, *layout.layout, utf8);
    pc.input = &keyboard;
    // The way out of the dialog: the terminal's interrupt character, at a
    // prompt or typed ahead, is a break request, as Ctrl-C is on DOS.
    // During the capture it stays a key (Ctrl, then C): the capture reads
    // the keyboard, not DOS.
    pc.break_character = term.interrupt_character();
    pc.key_reads_check_break = true;

    int status = 1;
    try {
        // The last screen is not drawn: leaving takes it away (or clears
        // it) at once, and what it says is printed below.
        status = run_setup();
    } catch (const model::program_stopped&) {
        term.close();
        std::fprintf(stderr, "ballsetup: interrupted; nothing was written\n");
        std::fflush(stderr);
        term.end_by_signal(SIGINT);
    } catch (const std::exception& e) {
        term.close();
        std::fprintf(stderr, "ballsetup: %s; ball.cfg was not written\n", e.what());
        return 1;
    }
    term.close();
    if (status != 0) report_file_failure(pc.files.last_store());
    return status;
}
