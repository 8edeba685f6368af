// What the benches share to run ballsetup (or its curses yardstick) as a
// player would: on an 80x25 pseudo-terminal, from a directory of their own.
#pragma once

#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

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
    struct winsize size = {25, 80, 0, 0};
    master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        ::setenv("TERM", term, 1);
        if (locale != nullptr) ::setenv("LC_ALL", locale, 1);
        if (::chdir(dir) != 0) _exit(127);
        ::execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

}  // namespace bench
