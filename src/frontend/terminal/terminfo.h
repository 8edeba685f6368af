// The terminal's control strings from the terminfo database. (ncurses'
// term.h defines macros such as `columns` and `lines`, so it stays in the
// one file that needs it.)
//
// Delays written into the strings ("$<5>", "$<50/>") are dropped: they were
// for real serial terminals without flow control, and every terminal this
// runs on is an emulator or has XON/XOFF; sent as text they would show.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "frontend/terminal/glyphs.h"
#include "frontend/terminal/screen_painter.h"

namespace terminal {

// Load the description of `name` ($TERM when null) for standard output.
bool load_terminfo(const char* name = nullptr);
// Let the loaded description go.
void unload_terminfo();
// A numeric capability such as "lines" as the description gives it; -1
// where it has none (or no description is loaded).
int terminfo_number(const char* name);
// A string capability such as "civis", or "" where the terminal has none.
std::string terminfo_string(const char* name);
// A parameterized string with its parameters filled in.
std::string terminfo_expand(const std::string& format, int first, int second);
// `text` without its "$<...>" delays.
std::string drop_padding(std::string_view text);
// What the screen painter needs, for the given character set; a terminal
// without the alternate character set gets ASCII in its place, and so does
// one whose description says it ignores that set's switch in UTF-8 mode
// (terminfo's U8, or NCURSES_NO_UTF8_ACS, which overrides it as in
// ncurses): a locale that is not UTF-8 does not keep the terminal out of
// that mode (PuTTY's pterm is in it under LC_ALL=C).
capabilities terminal_capabilities(charset chars);
// The sequences the terminal sends for F1-F12 (kf1-kf12), empty where its
// description names none.
std::array<std::string, 12> function_key_strings();

}  // namespace terminal
