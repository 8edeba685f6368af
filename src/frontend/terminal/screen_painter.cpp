#include "frontend/terminal/screen_painter.h"

#include "platform/model/cp437.h"

namespace terminal {

namespace {
// Cursor addressing costs about eight bytes; a gap of this many unchanged
// cells is cheaper to write over.
constexpr int SHORT_GAP = 4;
}  // namespace

std::string screen_painter::paint(const model::text_screen& screen, bool cursor_visible) {
    std::string out;
    if (!valid_) {
        out += caps_.clear;
        for (auto& row : shown_) row.fill(' ');
        cursor_row_ = cursor_column_ = 0;
        // The cursor state is unknown too: say it again below.
        cursor_shown_ = !cursor_visible;
        valid_ = true;
    }
    bool hidden_while_drawing = false;
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < model::text_screen::COLUMNS; ++c) {
            uint8_t ch = screen.at(r, c).character;
            if (shown_[r][c] == ch) continue;
            if (cursor_shown_ && !hidden_while_drawing) {
                out += caps_.hide_cursor;
                hidden_while_drawing = true;
            }
            if (r == cursor_row_ && cursor_column_ >= 0 && c > cursor_column_ &&
                c - cursor_column_ <= SHORT_GAP) {
                // A few unchanged cells cost less to send again than a move.
                for (int g = cursor_column_; g < c; ++g)
                    model::append_utf8(out, model::CP437_TO_UNICODE[shown_[r][g]]);
            } else if (r != cursor_row_ || c != cursor_column_) {
                out += caps_.move(r, c);
            }
            model::append_utf8(out, model::CP437_TO_UNICODE[ch]);
            shown_[r][c] = ch;
            cursor_row_ = r;
            // The terminal's cursor does not move past the last column.
            cursor_column_ = c + 1 < model::text_screen::COLUMNS ? c + 1 : -1;
        }
    }
    if (cursor_visible) {
        int row = screen.cursor_row(), column = screen.cursor_column();
        if (row < rows_ && (row != cursor_row_ || column != cursor_column_)) {
            out += caps_.move(row, column);
            cursor_row_ = row;
            cursor_column_ = column;
        }
        if (!cursor_shown_ || hidden_while_drawing) out += caps_.show_cursor;
    } else if (cursor_shown_ && !hidden_while_drawing) {
        out += caps_.hide_cursor;
    }
    cursor_shown_ = cursor_visible;
    return out;
}

}  // namespace terminal
