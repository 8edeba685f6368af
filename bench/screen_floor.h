// The floor of a screen change: the fewest bytes that take a terminal from
// one screen to another with the strings the screen painter may use there
// (cup and home, the relative moves by count and by one, hpa and vpa, the
// carriage return, ht to the tab stops terminfo gives, rep, el, the clear
// and the erase of the display) and the characters themselves, and that
// leave the cursor shown or hidden as wanted and, where shown, in its place.
//
// The cells are drawn row by row, left to right; within a row each cell
// that is wrong is written, or written with the cells after it that show
// the same character by rep, or blanked with the rest of the row by el;
// cells that are right are written again or passed by a move, whichever
// costs less. After the last column the cursor's place is not known (the
// terminals differ on the pending wrap), as the painter takes it.
//
// For terminals that take UTF-8 or ASCII: a character costs its UTF-8
// bytes. The line-drawing set's switches are not counted.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "frontend/terminal/screen_painter.h"

namespace bench {

struct screen_state {
    static constexpr int ROWS = 25, COLUMNS = 80;
    // Unicode; 0 is a cell whose content is not known.
    std::array<std::array<char32_t, COLUMNS>, ROWS> cells{};
    int row = -1, column = -1;  // the cursor; -1: not known
    bool cursor_visible = true;
};

// `el`: the terminal's erase to the end of the line, which the painter's
// capabilities do not carry.
std::size_t screen_floor(const terminal::capabilities& caps, const std::string& el,
                         const screen_state& before, const screen_state& after);

}  // namespace bench
