#include "screen_floor.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

namespace {

constexpr int ROWS = screen_state::ROWS, COLUMNS = screen_state::COLUMNS;
// A way the terminal does not offer.
constexpr long NONE = 1L << 40;

long length(const std::string& text) {
    return text.empty() ? NONE : static_cast<long>(text.size());
}

// What each string costs, worked out once for every count and place.
struct costs {
    long cup[ROWS][COLUMNS];
    long hpa[COLUMNS], cuf[COLUMNS], cub[COLUMNS];  // by column; by count
    long vpa[ROWS], cud[ROWS], cuu[ROWS];
    long rep[COLUMNS];  // the last character again this many times
    long home, cr, ht, cuf1, cub1, cud1, cuu1, el, clear, erase;
    long hide, show;
    int tab;  // the stops' spacing, 0: none

    costs(const terminal::capabilities& caps, const std::string& el_string) {
        auto expanded = [&](const std::string& format, int first, int second) {
            return format.empty() ? NONE : length(caps.expand(format, first, second));
        };
        for (int r = 0; r < ROWS; ++r) {
            for (int c = 0; c < COLUMNS; ++c) cup[r][c] = expanded(caps.cup, r, c);
            vpa[r] = expanded(caps.vpa, r, 0);
            cud[r] = r > 0 ? expanded(caps.cud, r, 0) : NONE;
            cuu[r] = r > 0 ? expanded(caps.cuu, r, 0) : NONE;
        }
        for (int c = 0; c < COLUMNS; ++c) {
            hpa[c] = expanded(caps.hpa, c, 0);
            cuf[c] = c > 0 ? expanded(caps.cuf, c, 0) : NONE;
            cub[c] = c > 0 ? expanded(caps.cub, c, 0) : NONE;
            // rep sends the character through %c (see the painter): only
            // what follows it is the repeat's cost.
            rep[c] = NONE;
            if (c > 0 && !caps.rep.empty() && caps.chars != terminal::charset::acs) {
                std::string both = caps.expand(caps.rep, 'x', c + 1);
                if (both.size() >= 2 && both[0] == 'x') rep[c] = length(both.substr(1));
            }
        }
        home = length(caps.home);
        cr = length(caps.cr);
        ht = length(caps.ht);
        tab = caps.ht.empty() ? 0 : caps.tab_width;
        cuf1 = length(caps.cuf1);
        cub1 = length(caps.cub1);
        cud1 = length(caps.cud1);
        cuu1 = length(caps.cuu1);
        el = length(el_string);
        clear = length(caps.clear);
        erase = length(caps.erase);
        hide = static_cast<long>(caps.hide_cursor.size());
        show = static_cast<long>(caps.show_cursor.size());
    }

    long vertical(int from, int to) const {
        if (from == to) return 0;
        int n = std::abs(to - from);
        long by_one = (to > from ? cud1 : cuu1) * n;
        return std::min({to > from ? cud[n] : cuu[n], by_one, vpa[to], NONE});
    }

    // Along a row: a carriage return or tabs (or both) to start, then a
    // relative or absolute move.
    long horizontal(int from, int to) const {
        auto relative = [&](int x) {
            if (x == to) return 0L;
            int n = std::abs(to - x);
            return std::min({to > x ? cuf[n] : cub[n], (to > x ? cuf1 : cub1) * n, hpa[to], NONE});
        };
        long best = relative(from);
        if (cr < NONE) best = std::min(best, cr + relative(0));
        if (tab > 0) {
            for (int k = 1, x = (from / tab + 1) * tab; x < COLUMNS; ++k, x += tab)
                best = std::min(best, k * ht + relative(x));
            if (cr < NONE)
                for (int k = 1; k * tab < COLUMNS; ++k)
                    best = std::min(best, cr + k * ht + relative(k * tab));
        }
        return best;
    }

    // From a place (row < 0 or column outside the screen: not known).
    long move(int from_row, int from_column, int row, int column) const {
        if (from_row == row && from_column == column) return 0;
        long best = cup[row][column];
        if (home < NONE) best = std::min(best, home + vertical(0, row) + horizontal(0, column));
        if (from_row >= 0 && from_column >= 0 && from_column < COLUMNS)
            best = std::min(best, vertical(from_row, row) + horizontal(from_column, column));
        return best;
    }
};

long width(char32_t c) {
    if (c == 0) return NONE;
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

using row_cells = std::array<char32_t, COLUMNS>;

// One row, entered at column q for entry[q]: the cheapest way to make it
// right for each column the cursor may end in (COLUMNS: not known).
void draw_row(const costs& k, const row_cells& now, const row_cells& want,
              const std::array<long, COLUMNS>& entry, std::array<long, COLUMNS + 1>& exit) {
    // e: whether el has blanked the row from the cursor on.
    auto right = [&](int e, int c) { return (e ? U' ' : now[c]) == want[c]; };
    long f[2][COLUMNS + 1];
    std::fill(&f[0][0], &f[0][0] + 2 * (COLUMNS + 1), NONE);
    for (int q = 0; q < COLUMNS; ++q) {
        f[0][q] = entry[q];
        if (!right(0, q)) break;  // entered past a wrong cell
    }
    auto relax = [](long& at, long value) { at = std::min(at, value); };
    for (int p = 0; p < COLUMNS; ++p) {
        relax(f[1][p], f[0][p] + k.el);
        for (int e = 0; e < 2; ++e) {
            long v = f[e][p];
            if (v >= NONE) continue;
            long w = width(want[p]);
            relax(f[e][p + 1], v + w);
            for (int n = 1; p + n < COLUMNS && want[p + n] == want[p]; ++n)
                relax(f[e][p + n + 1], v + w + k.rep[n]);
            for (int q = p + 1; q < COLUMNS && right(e, q - 1); ++q)
                relax(f[e][q], v + k.horizontal(p, q));
        }
    }
    exit.fill(NONE);
    for (int e = 0; e < 2; ++e) {
        bool rest_right = true;
        for (int p = COLUMNS; p >= 0; --p) {
            if (p < COLUMNS) rest_right = rest_right && right(e, p);
            if (rest_right) relax(exit[p], f[e][p]);
        }
    }
}

struct place {
    int row, column;
    long cost;
};

// Every row from `now` to `after`, from the cursor's place at `start`.
long draw(const costs& k, const screen_state& now, place start, const screen_state& after) {
    std::vector<place> places = {start};
    for (int r = 0; r < ROWS; ++r) {
        if (now.cells[r] == after.cells[r]) continue;
        std::array<long, COLUMNS> entry;
        for (int q = 0; q < COLUMNS; ++q) {
            entry[q] = NONE;
            for (const auto& s : places)
                entry[q] = std::min(entry[q], s.cost + k.move(s.row, s.column, r, q));
        }
        std::array<long, COLUMNS + 1> exit;
        draw_row(k, now.cells[r], after.cells[r], entry, exit);
        places.clear();
        for (int p = 0; p <= COLUMNS; ++p)
            if (exit[p] < NONE) places.push_back({r, p, exit[p]});
    }
    long best = NONE;
    for (const auto& s : places) {
        long last = after.cursor_visible ? k.move(s.row, s.column, after.row, after.column) : 0;
        best = std::min(best, s.cost + last);
    }
    return best;
}

}  // namespace

std::size_t screen_floor(const terminal::capabilities& caps, const std::string& el,
                         const screen_state& before, const screen_state& after) {
    costs k(caps, el);
    screen_state blank;
    for (auto& row : blank.cells) row.fill(U' ');
    long best = draw(k, before, {before.row, before.column, 0}, after);
    if (k.clear < NONE) best = std::min(best, draw(k, blank, {0, 0, k.clear}, after));
    if (k.erase < NONE)
        best = std::min(best, draw(k, blank, {before.row, before.column, k.erase}, after));
    if (before.cursor_visible != after.cursor_visible)
        best += after.cursor_visible ? k.show : k.hide;
    return static_cast<std::size_t>(best);
}

}  // namespace bench
