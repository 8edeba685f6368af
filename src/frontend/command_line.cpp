/*
 * Turns the program's arguments into a command_line value, and supplies the help and version
 * texts. Parsing only records what was asked: it prints nothing and changes no directory, and a
 * mistake comes back as a request of its own with a one-line message. The directories gathered
 * there are meant for enter_directories, which does change the process's working directory.
 * Parsing runs on getopt's global variables, so two parses must not overlap.
 */
#include "frontend/command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/setup_run.h"

namespace frontend {

namespace {

// A name as it can stand in a one-line message: a newline or another
// control character in a directory's name would break the line.
std::string shown(const std::string& text) {
    std::string out = "'";
    // The bytes are taken as unsigned so that those from 0x80 up, as in UTF-8 names, do not
    // compare as below 0x20; they pass through unchanged.
    for (unsigned char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            // An escape byte becomes \x1B: four characters and the terminating zero, which fit in
            // the eight.
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

command_line wrong(const std::string& what) {
    // Starts from a fresh command_line, so the options read before the mistake are dropped.
    command_line line;
    line.what = command_line::request::wrong;
    line.error = what + "; try 'ballsetup --help'";
    return line;
}

// The last field is what getopt_long returns for the long form, and what it leaves in optopt when
// that option's value is missing or unwanted. The messages below depend on these letters. The row
// of nulls ends the table.
const struct option long_options[] = {
    {"directory", required_argument, nullptr, 'C'}, {"layout", required_argument, nullptr, 'L'},
    {"window", no_argument, nullptr, 'W'},          {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},         {nullptr, 0, nullptr, 0},
};

}  // namespace

command_line parse_command_line(int argc, char* argv[]) {
    command_line line;
    // "+": options end at the first word that is not one, so that word is
    // reported in its place; ":": a missing directory is told apart.
    // getopt keeps its place in globals; 0 starts it afresh.
    optind = 0;
    // Keeps getopt from printing its own messages to stderr; the caller gets the text in
    // line.error instead.
    opterr = 0;
    for (;;) {
        int option = getopt_long(argc, argv, "+:C:hV", long_options, nullptr);
        if (option == -1) break;
        // The word getopt has just finished with, for a long option.
        std::string word = argv[optind - 1];
        // Tells --directory from -C when the value is missing, so that the message names the form
        // that was typed.
        bool long_form = word.rfind("--", 0) == 0;
        switch (option) {
            case 'C':
                // Every -C is kept, in the order given, whereas a second --layout replaces the
                // first.
                line.directories.push_back(optarg);
                break;
            case 'L':
                line.layout = optarg;
                break;
            case 'W':
                line.window = true;
                break;
            case 'h':
                line.what = command_line::request::help;
                // Returns at once, so what follows is not checked: --help --bogus shows the help,
                // but --bogus --help is an error.
                return line;
            case 'V':
                line.what = command_line::request::version;
                return line;
            case ':':
                if (optopt == 'L') return wrong("option '--layout' needs a keyboard layout");
                // Only two options require a value, so once the layout is ruled out the directory
                // is what is missing.
                return wrong("option " + shown(long_form ? word : "-C") + " needs a directory");
            default:
                // -h and -V themselves cannot be wrong: this is --help or
                // --version given a value.
                if (optopt == 'h') return wrong("option '--help' takes no value");
                if (optopt == 'V') return wrong("option '--version' takes no value");
                if (optopt == 'W') return wrong("option '--window' takes no value");
                // For an unknown short option optopt holds its letter. The word would not do here:
                // inside a group such as -xh, getopt has not yet moved past it.
                if (optopt != 0)
                    return wrong("unknown option " + shown(std::string("-") + char(optopt)));
                // An unknown long option leaves optopt at 0. The value is cut off, so --colour=red
                // is reported as '--colour'; without an equals sign the whole word stands.
                return wrong("unknown option " + shown(word.substr(0, word.find('='))));
        }
    }
    // Options end at the first plain word or after --, and no operands are accepted, so a word
    // left over is an error.
    if (optind < argc) return wrong("unexpected argument " + shown(argv[optind]));
    return line;
}

std::string help_text() {
    // Nothing ties this text to the option table and the short option string: an option added or
    // changed there must be changed here too.
    return "Usage: ballsetup [-C DIR] [--layout=LAYOUT[:VARIANT]] [--window]\n"
           "Set up the ball game: the number of players, each player's input device\n"
           "(keyboard or joystick) and the five keys of each keyboard player, in a\n"
           "dialog in this terminal or in a window. The answers go to ball.cfg in\n"
           "the current directory, or in DIR with -C. A file of that name in other\n"
           "letter case (BALL.CFG, as DOS makes it) is the game's file and is written\n"
           "under its own name; with several (BALL.CFG and ball.cfg), nothing is\n"
           "written. Ctrl-C at a question, or closing the window, leaves without\n"
           "writing anything.\n"
           "\n"
           "Options:\n"
           "  -C, --directory=DIR  work in DIR (the game's folder): ball.cfg goes there\n"
           "      --layout=LAYOUT[:VARIANT]\n"
           "                       the XKB keyboard layout typed with (de, fr, us:dvorak)\n"
           "      --window         the dialog in a window of its own, which sees every\n"
           "                       key (Shift, Ctrl, Alt and AltGr alone too); so too when\n"
           "                       started without a terminal where a display is\n"
           "  -h, --help           show this help and exit\n"
           "  -V, --version        show the version and exit\n"
           "\n"
           "Exit status:\n"
           "  0    ball.cfg was written\n"
           "  1    ball.cfg was not written: it could not be (the reason is shown)\n"
           "  2    the dialog did not start: a wrong command line, a DIR that cannot\n"
           "       be entered, a layout XKB does not know, no terminal, or a terminal\n"
           "       that cannot show the dialog\n"
           "  130  Ctrl-C at a question stopped the run (as SIGINT): nothing written\n"
           "Ended by SIGTERM, SIGHUP, SIGINT, SIGQUIT or a terminal that went away,\n"
           "it writes nothing and ends as killed by that signal (status 128+N in a\n"
           "shell); a signal that comes once ball.cfg is being changed waits for the\n"
           "write to end, and the write's status stands.\n"
           "\n"
           "The game reads physical keys, so each key is learned as the key that types\n"
           "its character in the keyboard layout: the one --layout names, else\n"
           "XKB_DEFAULT_LAYOUT and XKB_DEFAULT_VARIANT, else the X display's layout\n"
           "(DISPLAY), else XKBLAYOUT and XKBVARIANT in /etc/default/keyboard, else us.\n"
           "\n"
           "The terminal must be at least 80x24. Which keys each kind of terminal can\n"
           "send is in ballsetup(1). In PuTTY, set TERM=putty: under TERM=xterm its\n"
           "keypad's Num Lock, /, * and - cannot be told from F1 to F4.\n";
}

std::string version_text() {
    // The version is joined to its neighbours by the compiler, so the macro must expand to a
    // string literal.
    return "ballsetup " BALLSETUP_VERSION
           "\n"
           "Copyright (C) 2026 The ballsetup authors.\n"
           "License MIT: <https://opensource.org/license/mit>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

bool enter_directories(const std::vector<std::string>& directories, std::string& error) {
    // Each relative directory is taken from the one before: -C a -C b ends in a/b. An empty list
    // leaves the process where it is. After a failure the earlier changes stay in force.
    for (const std::string& directory : directories) {
        if (::chdir(directory.c_str()) == 0) continue;
        error = "cannot work in " + shown(directory) + ": " + host::error_reason(errno);
        return false;
    }
    return true;
}

}  // namespace frontend
