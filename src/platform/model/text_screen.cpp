/*
 * Moves the cursor and fills cells as a console does, keeping row_ and column_ inside the grid
 * because cells_ is indexed with them unchecked.
 */
#include "platform/model/text_screen.h"

namespace model {

void text_screen::set_cursor(int row, int column) {
    ++changes_;
    if (row < 0 || row >= ROWS || column < 0 || column >= COLUMNS) return;
    row_ = row;
    column_ = column;
}

void text_screen::clear(uint8_t attribute) {
    ++changes_;
    for (auto& line : cells_)
        for (auto& c : line) c = {' ', attribute};
}

void text_screen::new_line() {
    if (row_ + 1 < ROWS) {
        ++row_;
        return;
    }
    // Read before the rows move up, so the blank bottom row takes the colour found at the cursor.
    uint8_t attribute = cells_[row_][column_].attribute;
    for (int r = 1; r < ROWS; ++r) cells_[r - 1] = cells_[r];
    for (auto& c : cells_[ROWS - 1]) c = {' ', attribute};
}

void text_screen::teletype(uint8_t byte) {
    ++changes_;
    switch (byte) {
        case '\r':
            column_ = 0;
            break;
        case '\n':
            new_line();
            break;
        case '\b':
            if (column_ > 0) --column_;
            break;
        case 0x07:
            break;
        default:
            cells_[row_][column_].character = byte;
            // Column 79 wraps at once, so column_ never rests at 80.
            if (++column_ == COLUMNS) {
                column_ = 0;
                new_line();
            }
            break;
    }
}

std::string text_screen::row_text(int row) const {
    std::string text;
    for (const auto& c : cells_[row]) text.push_back(static_cast<char>(c.character));
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so everything is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace model
