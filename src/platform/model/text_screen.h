// The colour text screen: 80x25 cells of code page 437 character and
// attribute, and the BIOS cursor position.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace model {

class text_screen {
  public:
    static constexpr int COLUMNS = 80;
    static constexpr int ROWS = 25;

    struct cell {
        uint8_t character = ' ';
        uint8_t attribute = 0x07;
        bool operator==(const cell&) const = default;
    };

    const cell& at(int row, int column) const { return cells_[row][column]; }
    void put(int row, int column, cell value) {
        cells_[row][column] = value;
        ++changes_;
    }
    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }

    void set_cursor(int row, int column);
    void clear(uint8_t attribute);
    // Teletype output as DOS's console gives it: CR, LF, BS and BEL act,
    // everything else is written at the cursor, wrapping and scrolling.
    void teletype(uint8_t byte);

    // Row `row` (0-based) as code page 437 bytes, trailing spaces dropped.
    std::string row_text(int row) const;

    // Counts every change of cells or cursor, so that a display can tell
    // at once that nothing changed since it last looked.
    uint64_t changes() const { return changes_; }

    bool operator==(const text_screen& other) const {
        return cells_ == other.cells_ && row_ == other.row_ && column_ == other.column_;
    }

  private:
    void new_line();

    std::array<std::array<cell, COLUMNS>, ROWS> cells_{};
    int row_ = 0;
    int column_ = 0;
    uint64_t changes_ = 0;
};

}  // namespace model
