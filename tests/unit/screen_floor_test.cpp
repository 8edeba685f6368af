// The bench's floor of a screen change on screens small enough to count
// by hand, with xterm's strings (parameters as plain numbers).
#include "screen_floor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace {

std::string expand(const std::string& format, int first, int second) {
    std::string out = format;
    if (auto at = out.find("{c1}"); at != std::string::npos)
        out.replace(at, 4, std::string(1, static_cast<char>(first)));
    for (auto [mark, value] : {std::pair{"{1}", first}, std::pair{"{2}", second}}) {
        auto at = out.find(mark);
        if (at != std::string::npos) out.replace(at, 3, std::to_string(value));
    }
    return out;
}

terminal::capabilities xterm_like() {
    terminal::capabilities c;
    c.expand = &expand;
    c.cup = "\x1b[{1};{2}H";
    c.home = "\x1b[H";
    c.cr = "\r";
    c.hpa = "\x1b[{1}G";
    c.vpa = "\x1b[{1}d";
    c.cuf = "\x1b[{1}C";
    c.cub = "\x1b[{1}D";
    c.cud = "\x1b[{1}B";
    c.cuu = "\x1b[{1}A";
    c.cuf1 = "\x1b[C";
    c.cub1 = "\b";
    c.cud1 = "\n";
    c.cuu1 = "\x1b[A";
    c.ht = "\t";
    c.tab_width = 8;
    c.hide_cursor = "\x1b[?25l";
    c.show_cursor = "\x1b[?25h";
    c.clear = "\x1b[H\x1b[2J";
    c.erase = "\x1b[2J";
    c.rep = "{c1}\x1b[{2}b";
    return c;
}

struct placed {
    int row, column;
    std::u32string text;
};

bench::screen_state screen(std::vector<placed> texts, char32_t fill = U' ', int row = -1,
                           int column = -1, bool visible = false) {
    bench::screen_state s;
    for (auto& r : s.cells) r.fill(fill);
    for (const auto& t : texts)
        for (std::size_t i = 0; i < t.text.size(); ++i) s.cells[t.row][t.column + i] = t.text[i];
    s.row = row;
    s.column = column;
    s.cursor_visible = visible;
    return s;
}

struct floor_case {
    const char* what;
    bench::screen_state before, after;
    std::size_t want;
};

void PrintTo(const floor_case& c, std::ostream* os) {
    *os << c.what;
}

class Floor : public testing::TestWithParam<floor_case> {};

TEST_P(Floor, FewestBytes) {
    const auto& c = GetParam();
    EXPECT_EQ(bench::screen_floor(xterm_like(), "\x1b[K", c.before, c.after), c.want);
}

std::vector<placed> every_row(char32_t c) {
    std::vector<placed> rows;
    for (int r = 0; r < bench::screen_state::ROWS; ++r)
        rows.push_back({r, 0, std::u32string(bench::screen_state::COLUMNS, c)});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, Floor,
    testing::Values(
        floor_case{"nothing changed", screen({}, U' ', 3, 4), screen({}), 0},
        // \t\t X
        floor_case{"two tab stops then the character", screen({}, U' ', 3, 0),
                   screen({{3, 16, U"X"}}), 3},
        // the first, then ESC [ 30 b
        floor_case{"a line of one character by rep", screen({}, U' ', 0, 0),
                   screen({{0, 0, std::u32string(30, U'\u2550')}}), 3 + 5},
        // A y Z: the y written again costs less than any move past it
        floor_case{"a right cell written again", screen({{2, 0, U"xyz"}}, U' ', 2, 0),
                   screen({{2, 0, U"AyZ"}}), 3},
        // ESC [ K, less than the erase of the display
        floor_case{"el blanks the rest of a row", screen({{1, 0, U"hello world"}}, U' ', 1, 0),
                   screen({}), 3},
        // ESC [ 2 J
        floor_case{"the erase where every cell goes", screen(every_row(U'x'), U' ', 0, 0),
                   screen({}), 4},
        // ESC [ 5 C, then ESC [ ? 25 h
        floor_case{"the cursor shown in its place", screen({}, U' ', 10, 0),
                   screen({}, U' ', 10, 5, true), 4 + 6},
        // ESC [ 2 J, ESC [ H, A (or the clear and A)
        floor_case{"a screen not known is cleared", screen({}, 0), screen({{0, 0, U"A"}}), 8},
        // " a" from column 78, then ESC [ H and \n to reach the next row, b:
        // after the last column only an absolute move will do
        floor_case{"after the last column the cursor is not known", screen({}, U' ', 0, 78),
                   screen({{0, 79, U"a"}, {1, 0, U"b"}}), 2 + 4 + 1}),
    scenario::case_name());

}  // namespace
