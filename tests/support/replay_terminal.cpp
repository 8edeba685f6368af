/*
 * Plays a program's output back into a grid of cells. feed() gathers bytes until they form one
 * whole item and hands it to control(), csi() or print(), which move the cursor and change the
 * cells. They share the pending wrap: filling the last column sets it, the next printed character
 * carries it out, and a cursor move drops it. Sequences that are not handled are collected in
 * unknown_.
 */
#include "support/replay_terminal.h"

#include <algorithm>

namespace scenario {

replay_terminal::replay_terminal(char32_t fill, int row, int column) : row_(row), column_(column) {
    for (auto& r : cells_) r.fill({fill, false});
}

// The first row is cleared from from_column on, the rows below it whole. Cleared cells are blanks,
// not the constructor's fill, and the cursor stays.
void replay_terminal::erase(int from_row, int from_column) {
    for (int r = from_row; r < ROWS; ++r)
        for (int c = r == from_row ? from_column : 0; c < COLUMNS; ++c) cells_[r][c] = {};
}

void replay_terminal::print(char32_t c) {
    print(c, shifted_ ? g1_lines_ : g0_lines_);
}

void replay_terminal::print(char32_t c, bool lines) {
    // A wrap left by the last column happens only now, before the character is stored. In the last
    // row the cursor returns to column 0 of that same row, as nothing scrolls.
    if (wrap_pending_) {
        wrap_pending_ = false;
        column_ = 0;
        if (row_ + 1 < ROWS) ++row_;
    }
    cells_[row_][column_] = {c, lines};
    last_ = c;
    last_lines_ = lines;
    if (column_ + 1 < COLUMNS)
        ++column_;
    else
        wrap_pending_ = true;
}

void replay_terminal::control(char c) {
    switch (c) {
        case '\r':
            column_ = 0;
            break;
        case '\n':
            if (row_ + 1 < ROWS) ++row_;
            break;
        case '\b':
            if (column_ > 0) --column_;
            break;
        case '\t':
            // From column 3 this gives (3 / 8 + 1) * 8 = 8; from column 75 it would give 80 and
            // stops at 79.
            column_ = std::min(COLUMNS - 1, (column_ / 8 + 1) * 8);
            break;
        case '\x0e':
            shifted_ = true;
            // Switching the character set moves nothing, so this returns past the reset below and
            // a pending wrap survives.
            return;
        case '\x0f':
            shifted_ = false;
            return;
        case '\a':
            return;
        default:
            unknown_.push_back(std::string(1, c));
            return;
    }
    wrap_pending_ = false;
}

void replay_terminal::csi(const std::string& params, char final) {
    if (!params.empty() && (params[0] == '?' || params[0] == '>' || params[0] == '=')) {
        // Private modes: the cursor's visibility and the alternate screen
        // matter; xterm's key and window settings change no cell.
        if (params == "?25" && (final == 'h' || final == 'l')) cursor_visible_ = final == 'h';
        if (params == "?1049" && final == 'h') erase(0, 0);
        return;
    }
    // tmux's very visible cursor (mode 34) and the like change no cell.
    if (final == 'h' || final == 'l') return;
    // "5;10" gives {5, 10}. An empty parameter counts as 0 and an empty string gives {0}, so n[0]
    // exists for every sequence.
    std::vector<int> n;
    std::size_t at = 0;
    do {
        std::size_t end = params.find(';', at);
        std::string p = params.substr(at, end == std::string::npos ? end : end - at);
        n.push_back(p.empty() ? 0 : std::stoi(p));
        at = end == std::string::npos ? end : end + 1;
    } while (at != std::string::npos);
    // A count of 0 or none means 1. J reads n[0] itself, because 0 has a meaning of its own there.
    int first = std::max(n[0], 1);
    auto clamp = [](int v, int high) { return std::clamp(v, 0, high - 1); };
    switch (final) {
        case 'A':
            row_ = clamp(row_ - first, ROWS);
            break;
        case 'B':
            row_ = clamp(row_ + first, ROWS);
            break;
        case 'C':
            column_ = clamp(column_ + first, COLUMNS);
            break;
        case 'D':
            column_ = clamp(column_ - first, COLUMNS);
            break;
        case 'G':
            column_ = clamp(first - 1, COLUMNS);
            break;
        case 'd':
            row_ = clamp(first - 1, ROWS);
            break;
        case 'H':
            row_ = clamp(first - 1, ROWS);
            // Parameters count from 1 and cells from 0: "5;10" with H puts the cursor at row 4,
            // column 9.
            column_ = clamp(n.size() > 1 ? std::max(n[1], 1) - 1 : 0, COLUMNS);
            break;
        case 'J':
            if (n[0] == 0)
                erase(row_, column_);
            else if (n[0] == 2)
                erase(0, 0);
            else
                unknown_.push_back("CSI " + params + final);
            return;  // the cursor stays, and so does a pending wrap
        case 'b':
            // print() carries out the wraps, so a long repeat goes on in the next row. last_ is 0
            // until something has been printed.
            for (int i = 0; i < first && last_ != 0; ++i) print(last_, last_lines_);
            return;
        case 'm':
        case 't':
        case 'c':  // the device attributes asked for
            return;
        default:
            unknown_.push_back("CSI " + params + final);
            return;
    }
    wrap_pending_ = false;
}

void replay_terminal::feed(const std::string& bytes) {
    for (char byte : bytes) {
        pending_.push_back(byte);
        const std::string& p = pending_;
        auto u = [&](std::size_t i) { return static_cast<unsigned char>(p[i]); };
        if (u(0) == 0x1b) {
            if (p.size() < 2) continue;
            if (p[1] == '[') {
                // The sequence ends at a byte from 0x40 to 0x7e. '[' is in that range itself,
                // hence the three bytes at least.
                if (p.size() < 3 || u(p.size() - 1) < 0x40 || u(p.size() - 1) > 0x7e) continue;
                csi(p.substr(2, p.size() - 3), p.back());
            } else if (p[1] == '(' || p[1] == ')') {
                if (p.size() < 3) continue;
                (p[1] == '(' ? g0_lines_ : g1_lines_) = p[2] == '0';
            } else if (p[1] == '=' || p[1] == '>' || p[1] == '7' || p[1] == '8') {
                // Keypad modes; the saved cursor is never restored by a paint.
                if (p[1] == '8') unknown_.push_back("ESC 8");
            } else {
                unknown_.push_back("ESC " + p.substr(1));
            }
        } else if (u(0) < 0x20 || u(0) == 0x7f) {
            control(p[0]);
        } else if (u(0) < 0x80) {
            print(u(0));
        } else {
            // The lead byte tells the length: E2 94 80 takes three bytes, whose low bits 2, 14 and
            // 00 join to 0x2500.
            std::size_t length = u(0) >= 0xf0 ? 4 : u(0) >= 0xe0 ? 3 : 2;
            if (p.size() < length) continue;
            char32_t c = u(0) & (length == 2 ? 0x1f : length == 3 ? 0x0f : 0x07);
            for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (u(i) & 0x3f);
            print(c);
        }
        // Reached only with a complete item; an unfinished one stays in pending_, even from one
        // call of feed() to the next.
        pending_.clear();
    }
}

}  // namespace scenario
