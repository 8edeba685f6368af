// What the benches share to run ballsetup (or its curses yardstick) as a
// player would: on an 80x25 pseudo-terminal, from a directory of their own.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/pty_run.h"

namespace bench {

// The program named on the command line, as an absolute path, so that the
// child can change directory before it starts; false, with the reason
// printed, if there is no such file.
inline bool absolute_program(const char* name, char (&path)[4096]) {
    if (::realpath(name, path) != nullptr) return true;
    std::perror(name);
    return false;
}

// Starts `program` in `dir` on a new 80x25 pseudo-terminal; returns the child's
// pid (or -1) and the master side in `master`. `locale`, when given, is set as
// LC_ALL so the output does not depend on the caller's locale; `term` is the
// TERM the child sees.
inline pid_t spawn_on_pty(const char* program, const char* dir, int& master,
                          const char* locale = nullptr, const char* term = "xterm-256color") {
    pid_t pid = scenario::fork_on_pty(master);
    if (pid == 0) scenario::run_on_pty(program, term, locale, dir);
    return pid;
}

}  // namespace bench
