// The terminal's control strings from the terminfo database. (ncurses'
// term.h defines macros such as `columns` and `lines`, so it stays in the
// one file that needs it.)
#pragma once

#include <string>

namespace terminal {

// Load the description of $TERM for standard output.
bool load_terminfo();
// A string capability such as "civis", or "" where the terminal has none.
std::string terminfo_string(const char* name);
// Cursor to a 0-based row and column.
std::string terminfo_move(int row, int column);

}  // namespace terminal
