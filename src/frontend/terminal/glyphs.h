// How a code page 437 character reaches a terminal that cannot take
// Unicode: a line-drawing character of the terminal's alternate character
// set where one has the shape, otherwise a plain ASCII stand-in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace terminal {

enum class charset {
    utf8,   // the locale is UTF-8: every character as Unicode
    acs,    // the terminal's alternate character set for lines and shades, ASCII for the rest
    ascii,  // nothing but printable ASCII
};

// The VT100 alternate-character-set letter for the character's shape
// ('q' for a horizontal line...), or 0 where there is none. Double lines
// come out single, every shade as the checkerboard.
char acs_letter(uint8_t cp437);

// A printable ASCII character that stands in for the character.
char ascii_stand_in(uint8_t cp437);

// `acsc` read as a table: the byte the terminal wants, in its alternate
// set, for each VT100 letter; 0 where it has none.
class acs_table {
  public:
    acs_table() = default;
    explicit acs_table(std::string_view acsc);
    char operator[](char letter) const { return map_[static_cast<uint8_t>(letter) & 0x7F]; }

  private:
    char map_[128] = {};
};

// Text in code page 437 for a terminal with only ASCII: what is left on
// the screen, printed after the run.
std::string cp437_to_ascii(std::string_view bytes);

}  // namespace terminal
