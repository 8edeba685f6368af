// Draws the modeled PC's text screen in a terminal: only the cells that
// changed since the last paint, code page 437 as Unicode, and the
// terminal's cursor shown exactly while the modeled CRT controller has it on.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/model/text_screen.h"

namespace terminal {

// The terminal's control strings, from terminfo in the program and fixed
// in tests.
struct capabilities {
    std::string (*move)(int row, int column);  // 0-based
    std::string hide_cursor;
    std::string show_cursor;
    std::string clear;
};

class screen_painter {
  public:
    screen_painter(capabilities caps, int visible_rows)
        : caps_(std::move(caps)), rows_(std::min(visible_rows, model::text_screen::ROWS)) {}

    // Forget what the terminal shows: the next paint draws everything.
    void invalidate() { valid_ = false; }

    // The terminal now has `visible_rows` rows; the next paint draws everything.
    void resize(int visible_rows) {
        rows_ = std::min(visible_rows, model::text_screen::ROWS);
        valid_ = false;
    }

    // What to send to bring the terminal up to date.
    std::string paint(const model::text_screen& screen, bool cursor_visible);

  private:
    capabilities caps_;
    int rows_;
    bool valid_ = false;
    std::array<std::array<uint8_t, model::text_screen::COLUMNS>, model::text_screen::ROWS> shown_{};
    bool cursor_shown_ = true;
    int cursor_row_ = -1, cursor_column_ = -1;  // where the terminal's cursor stands
};

}  // namespace terminal
