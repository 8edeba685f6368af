// A terminal of 80x25 cells that plays back what a program sent it: the
// control strings of the terminfo entries the tests use (cursor moves by
// count, by one, absolute and by tab stops every eight columns; the clear
// and erase of the display; xterm's REP; the line-drawing set as VT100
// switches it; autowrap with the last column's pending wrap) and UTF-8
// text. Anything else is reported, not guessed at.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace scenario {

class replay_terminal {
  public:
    static constexpr int ROWS = 25, COLUMNS = 80;
    // A cell: the character as Unicode, or the byte sent in the
    // line-drawing set.
    struct cell {
        char32_t character = U' ';
        bool line_drawing = false;
        bool operator==(const cell&) const = default;
    };

    // Starts with every cell showing `fill` and the cursor at `row`, `column`.
    replay_terminal(char32_t fill, int row, int column);

    void feed(const std::string& bytes);

    const cell& at(int row, int column) const { return cells_[row][column]; }
    int row() const { return row_; }
    int column() const { return column_; }
    bool cursor_visible() const { return cursor_visible_; }
    // The last column was just written: the next character goes to the
    // next row.
    bool wrap_pending() const { return wrap_pending_; }
    // Sequences it does not know, as sent.
    const std::vector<std::string>& unknown() const { return unknown_; }

  private:
    void print(char32_t c);
    void print(char32_t c, bool line_drawing);
    void control(char c);
    void csi(const std::string& params, char final);
    void erase(int from_row, int from_column);

    std::array<std::array<cell, COLUMNS>, ROWS> cells_;
    int row_, column_;
    bool wrap_pending_ = false;
    bool cursor_visible_ = true;
    bool shifted_ = false;   // SO: G1 in use
    bool g0_lines_ = false;  // ESC ( 0
    bool g1_lines_ = false;  // ESC ) 0
    char32_t last_ = 0;
    bool last_lines_ = false;
    std::string pending_;  // an unfinished sequence or UTF-8 character
    std::vector<std::string> unknown_;
};

}  // namespace scenario
