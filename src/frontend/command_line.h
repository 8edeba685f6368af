// ballsetup's command line. The dialog takes nothing from it: the options
// only say where it runs (-C, as make -C and git -C; in a window), how the
// user's keyboard is laid out, or ask for a text instead of the dialog.
#pragma once

#include <string>
#include <vector>

namespace frontend {

// Exit statuses of ballsetup. The dialog's own are 0 (ball.cfg written)
// and 1 (not written: the reason is shown, or a break request stopped it).
constexpr int EXIT_CANNOT_START = 2;  // a wrong command line, or no dialog possible

struct command_line {
    enum class request { run, help, version, wrong };
    request what = request::run;
    // -C directories in the order given, each entered from the one before.
    std::vector<std::string> directories;
    // --layout's LAYOUT[:VARIANT], as given; empty for none.
    std::string layout;
    // --window: the dialog in a window of its own.
    bool window = false;
    // For `wrong`: one line naming the bad argument (no program name).
    std::string error;
};

// Options are read in order up to the first that asks for a text or is
// wrong; that one decides.
command_line parse_command_line(int argc, char* argv[]);

std::string help_text();
std::string version_text();

// Enters each directory in turn. On failure returns false with one line
// naming the directory and the reason.
bool enter_directories(const std::vector<std::string>& directories, std::string& error);

}  // namespace frontend
