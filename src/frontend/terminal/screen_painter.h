// Draws the modeled PC's text screen in a terminal: only the cells that
// changed since the last paint (or the terminal's clear and what is left,
// where that costs less), code page 437 in the character set the terminal
// takes, the cursor moved the cheapest way, and the terminal's cursor shown
// exactly while the modeled CRT controller has it on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "frontend/terminal/glyphs.h"
#include "platform/model/text_screen.h"

namespace terminal {

// The terminal's control strings, from terminfo in the program and fixed
// in tests. Every string but `cup` may be empty: the terminal lacks it.
struct capabilities {
    // Fills in the parameters of a parameterized string (tiparm).
    std::string (*expand)(const std::string& format, int first, int second) = nullptr;
    std::string cup;                     // to a 0-based row and column
    std::string home, cr;                // to row 0 column 0; to column 0
    std::string hpa, vpa;                // to a column; to a row
    std::string cuf, cub, cud, cuu;      // right, left, down, up by a count
    std::string cuf1, cub1, cud1, cuu1;  // by one
    std::string ht;                      // to the next tab stop
    int tab_width = 0;                   // the stops' spacing, 0: no tabs to use
    std::string hide_cursor, show_cursor, clear;
    // A clear that leaves the cursor where it stands (ECMA-48's erase of
    // the whole display), or empty: taken from `clear` where that is home
    // and this erase, so that a move that follows need not pay for home.
    std::string erase;
    charset chars = charset::utf8;
    std::string acs_on, acs_off, acs_map;  // smacs, rmacs, acsc
    std::string rep;                       // a character, then how many times
};

class screen_painter {
  public:
    screen_painter(capabilities caps, int visible_rows);

    // Forget what the terminal shows, the cursor's state included: the next
    // paint draws everything.
    void invalidate() { valid_ = cursor_known_ = false; }

    // The terminal now has `visible_rows` rows; the next paint draws
    // everything. The cursor's state stays as known: a resize leaves it.
    void resize(int visible_rows);

    // The terminal's screen is known blank (entering the alternate screen
    // cleared it), the cursor's place not known: the next paint draws
    // what is not blank, without a clear.
    void screen_blank();

    // The terminal's cursor is known to be off (the session hid it when it
    // took the terminal), so the first paint need not hide it again.
    void cursor_hidden() {
        cursor_known_ = true;
        cursor_shown_ = false;
    }

    // What to send to bring the terminal up to date.
    std::string paint(const model::text_screen& screen, bool cursor_visible);

  private:
    using cells =
        std::array<std::array<uint8_t, model::text_screen::COLUMNS>, model::text_screen::ROWS>;
    // What the terminal shows and where its cursor stands (-1: not known).
    struct view {
        cells shown{};
        int row = -1, column = -1;
        bool acs = false;  // in the alternate character set
    };

    std::string draw(view& v, const model::text_screen& screen) const;
    std::string move(view& v, int row, int column) const;
    // Moves the terminal cannot make are nullopt.
    std::optional<std::string> horizontal(view& v, int row, int from, int to) const;
    // Rightwards on `row` by the counted move, one-step moves or the cells
    // written out again, whichever is cheapest; no tabs.
    std::optional<std::string> forward(view& v, int row, int from, int to) const;
    std::optional<std::string> vertical(int from, int to) const;
    void put(std::string& out, view& v, uint8_t character) const;
    std::string repeat(const std::string& text, int times) const;
    // What makes the terminal print the character just sent `more` times
    // again, or nothing where it cannot.
    std::string repeat_last(int more) const;

    capabilities caps_;
    acs_table acs_;
    int rows_;
    bool valid_ = false;
    view view_;
    bool cursor_known_ = false;
    bool cursor_shown_ = true;
};

}  // namespace terminal
