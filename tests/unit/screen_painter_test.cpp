// Drawing the modeled screen in a terminal: only what changed, the clear
// where a screen was emptied, the cheapest cursor moves, code page 437 in
// the character set the terminal takes, no terminfo delays as text, and
// the cursor exactly as the CRT controller says.
#include "frontend/terminal/screen_painter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "frontend/terminal/terminfo.h"
#include "support/case_name.h"

namespace {

using terminal::charset;

// Parameters as {1} and {2}, so the expected output reads plainly; {c1}
// sends the first as a character, as terminfo's %c does.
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

terminal::capabilities fake_caps() {
    terminal::capabilities caps;
    caps.expand = &expand;
    caps.cup = "<{1},{2}>";
    caps.hide_cursor = "[hide]";
    caps.show_cursor = "[show]";
    caps.clear = "[clear]";
    return caps;
}

struct placed {
    int row, column;
    std::string text;  // code page 437
};

model::text_screen screen_of(const std::vector<placed>& texts) {
    model::text_screen screen;
    for (const auto& t : texts)
        for (std::size_t i = 0; i < t.text.size(); ++i)
            screen.put(t.row, t.column + static_cast<int>(i), {static_cast<uint8_t>(t.text[i]), 7});
    return screen;
}

// A box like the remap screen's: 20 rows of 45 columns from row 2, column 16.
std::vector<placed> box() {
    std::vector<placed> rows;
    rows.push_back({2, 16, "\xC9" + std::string(43, '\xCD') + "\xBB"});
    for (int r = 3; r < 21; ++r) rows.push_back({r, 16, "\xBA" + std::string(43, ' ') + "\xBA"});
    rows.push_back({21, 16, "\xC8" + std::string(43, '\xCD') + "\xBC"});
    return rows;
}

std::vector<placed> with(std::vector<placed> a, const std::vector<placed>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// --- One screen, then another: what the second paint sends ----------------

struct paint_case {
    const char* what;
    terminal::capabilities caps;
    std::vector<placed> before, after;
    std::string want;
};

class Painter : public testing::TestWithParam<paint_case> {};

TEST_P(Painter, SecondPaint) {
    const auto& c = GetParam();
    terminal::screen_painter painter(c.caps, 25);
    painter.paint(screen_of(c.before), false);
    EXPECT_EQ(painter.paint(screen_of(c.after), false), c.want);
}

terminal::capabilities caps_with(void (*change)(terminal::capabilities&)) {
    auto caps = fake_caps();
    change(caps);
    return caps;
}

const char VT100_ACSC[] = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

INSTANTIATE_TEST_SUITE_P(
    Table, Painter,
    testing::Values(
        // Character sets.
        paint_case{"UTF8 code page 437 as Unicode",
                   fake_caps(),
                   {},
                   {{2, 16, "\xC9\xCD\xBB"}, {3, 16, "\xBA \xB1"}},
                   "<2,16>╔═╗<3,16>║ ▒"},
        paint_case{"ACS double lines single the shade a checkerboard",
                   caps_with([](terminal::capabilities& c) {
                       c.chars = charset::acs;
                       c.acs_on = "[on]";
                       c.acs_off = "[off]";
                       c.acs_map = VT100_ACSC;
                   }),
                   {},
                   {{2, 16, "\xC9\xCD\xC7\xC4\xBB"}, {3, 16, "\xBA A \xB1"}},
                   // A blank is a blank in either set: no switch for it.
                   "<2,16>[on]lqtqk<3,16>x [off]A [on]a[off]"},
        paint_case{"ACS the terminals own bytes and ASCII where it has none",
                   caps_with([](terminal::capabilities& c) {
                       c.chars = charset::acs;
                       c.acs_on = "[on]";
                       c.acs_off = "[off]";
                       c.acs_map = "lLkKqQ";
                   }),
                   {},
                   {{2, 16, "\xC9\xCD\xBB"}, {3, 16, "\xBA\xB1"}},
                   "<2,16>[on]LQK<3,16>[off]|#"},
        paint_case{"ASCII lines shades and letters",
                   caps_with([](terminal::capabilities& c) { c.chars = charset::ascii; }),
                   {},
                   {{2, 16, "\xC9\xCD\xC7\xC4\xBB"}, {3, 16, "\xBA caf\x82 \xB1"}},
                   "<2,16>+-+-+<3,16>| cafe #"},
        // The clear.
        paint_case{"an emptied screen costs the clear and what is left",
                   fake_caps(),
                   box(),
                   {{11, 14, "Player 2 input device"}},
                   "[clear]<11,14>Player 2 input device"},
        paint_case{"a changed label on a full screen is only the label", fake_caps(),
                   with(box(), {{7, 34, "  W  "}}), with(box(), {{7, 34, "\xB1\xB1\xB1\xB1\xB1"}}),
                   "<7,34>▒▒▒▒▒"},
        paint_case{"without a clear the cells are blanked",
                   caps_with([](terminal::capabilities& c) { c.clear = ""; }),
                   {{0, 0, "ab"}},
                   {},
                   "<0,0>  "},
        // Cursor moves.
        paint_case{"along the row by a count",
                   caps_with([](terminal::capabilities& c) { c.cuf = "[R{1}]"; }),
                   {},
                   {{4, 10, "a"}, {4, 30, "b"}},
                   "<4,10>a[R19]b"},
        paint_case{"to the next row by line feed and backspace",
                   caps_with([](terminal::capabilities& c) {
                       c.cud1 = "\n";
                       c.cub1 = "\b";
                   }),
                   {},
                   {{4, 10, "a"}, {5, 10, "b"}},
                   "<4,10>a\n\bb"},
        paint_case{"to the first column by carriage return",
                   caps_with([](terminal::capabilities& c) {
                       c.cud1 = "\n";
                       c.cr = "\r";
                   }),
                   {},
                   {{4, 10, "a"}, {5, 0, "b"}},
                   "<4,10>a\n\rb"},
        paint_case{"to the top left by home",
                   caps_with([](terminal::capabilities& c) { c.home = "[H]"; }),
                   {{3, 3, "x"}},
                   {{0, 0, "y"}, {3, 3, "x"}},
                   "[H]y"},
        paint_case{"to an absolute column",
                   caps_with([](terminal::capabilities& c) { c.hpa = "[C{1}]"; }),
                   {},
                   {{4, 30, "a"}, {4, 10, "b"}},
                   "<4,10>b[C30]a"},
        // Repeats.
        paint_case{"a line as its character and a repeat",
                   caps_with([](terminal::capabilities& c) { c.rep = "{c1}*{2}"; }),
                   {},
                   {{2, 16, "\xC9" + std::string(43, '\xCD') + "\xBB"}},
                   "<2,16>╔═*43╗"},
        paint_case{"a repeat only where it costs less",
                   caps_with([](terminal::capabilities& c) { c.rep = "{c1}*{2}"; }),
                   {},
                   {{4, 10, "aaab"}, {5, 10, "aaaab"}},
                   "<4,10>aaab<5,10>a*4b"},
        paint_case{"no repeat in the line drawing set",
                   caps_with([](terminal::capabilities& c) {
                       c.rep = "{c1}*{2}";
                       c.chars = charset::acs;
                       c.acs_on = "[on]";
                       c.acs_off = "[off]";
                       c.acs_map = VT100_ACSC;
                   }),
                   {},
                   {{2, 16, "\xCD\xCD\xCD\xCD\xCD\xCD"}},
                   "<2,16>[on]qqqqqq[off]"},
        paint_case{"a repeat leaves the cells at its end that show the character",
                   caps_with([](terminal::capabilities& c) { c.rep = "{c1}*{2}"; }),
                   {{4, 10, "aaa"}},
                   {{4, 10, "x"}},
                   "<4,10>x  "},
        // Tab stops.
        paint_case{"to a tab stop and on",
                   caps_with([](terminal::capabilities& c) {
                       c.ht = "\t";
                       c.tab_width = 8;
                       c.cuf1 = "[r]";
                   }),
                   {},
                   {{4, 1, "a"}, {4, 26, "b"}},
                   "<4,1>a\t\t\t  b"},
        paint_case{"from the first column by tabs",
                   caps_with([](terminal::capabilities& c) {
                       c.ht = "\t";
                       c.tab_width = 8;
                       c.cr = "\r";
                       c.cud1 = "\n";
                   }),
                   {},
                   {{4, 16, "ab"}, {5, 16, "c"}},
                   "<4,16>ab\n\r\t\tc"},
        paint_case{"no tabs without their spacing",
                   caps_with([](terminal::capabilities& c) {
                       c.ht = "\t";
                       c.cuf = "[R{1}]";
                   }),
                   {},
                   {{4, 1, "a"}, {4, 25, "b"}},
                   "<4,1>a[R23]b"},
        // The erase that keeps the cursor.
        paint_case{"an erase where a move from the cursor follows",
                   caps_with([](terminal::capabilities& c) { c.erase = "[E]"; }),
                   box(),
                   {{11, 14, "Player 2 input device"}},
                   "[E]<11,14>Player 2 input device"},
        paint_case{"short gaps written over long gaps jumped",
                   fake_caps(),
                   {},
                   {{4, 10, "#"}, {4, 13, "#"}, {4, 30, "#"}},
                   "<4,10>#  #<4,30>#"}),
    scenario::case_name());

// --- Non-UTF-8 terminals ----------------------------------------------------

// Every code page 437 character reaches a terminal whose locale is not
// UTF-8 as printable ASCII (inside the control strings, which are
// printable in the fake).
TEST(ScreenPainter, NoByteAboveAsciiWithoutUtf8) {
    for (charset chars : {charset::acs, charset::ascii}) {
        auto caps = fake_caps();
        caps.chars = chars;
        caps.acs_on = "[on]";
        caps.acs_off = "[off]";
        caps.acs_map = VT100_ACSC;
        model::text_screen screen;
        for (int ch = 0; ch < 256; ++ch)
            screen.put(ch / 64, ch % 64, {static_cast<uint8_t>(ch), 7});
        std::string out = terminal::screen_painter(caps, 25).paint(screen, false);
        for (unsigned char byte : out)
            ASSERT_TRUE(byte >= 0x20 && byte < 0x7F)
                << "byte " << int(byte) << " with charset " << int(chars);
    }
}

// --- Delays in terminfo strings ---------------------------------------------

struct padding_case {
    const char* what;
    std::string in, want;
};

class Padding : public testing::TestWithParam<padding_case> {};

TEST_P(Padding, Dropped) {
    EXPECT_EQ(terminal::drop_padding(GetParam().in), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Padding,
    testing::Values(padding_case{"plain delay", "\x1b[H\x1b[J$<50>", "\x1b[H\x1b[J"},
                    padding_case{"inside a string", "\x1b[A$<2>x", "\x1b[Ax"},
                    padding_case{"mandatory and proportional", "a$<5/>b$<1.5*>c", "abc"},
                    padding_case{"a dollar that is not a delay", "$<x>$5", "$<x>$5"},
                    padding_case{"an unfinished delay", "a$<5", "a$<5"}),
    scenario::case_name());

// The vt100 entry puts delays in its clear, cursor addressing and more:
// none of them reaches the terminal, through the painter's whole path.
TEST(ScreenPainter, Vt100DelaysNeverReachTheTerminal) {
    ASSERT_TRUE(terminal::load_terminfo("vt100"));
    auto caps = terminal::terminal_capabilities(charset::acs);
    terminal::unload_terminfo();
    ASSERT_EQ(caps.clear, "\x1b[H\x1b[J");
    ASSERT_EQ(caps.chars, charset::acs);
    terminal::screen_painter painter(caps, 25);
    std::string out = painter.paint(screen_of(with(box(), {{3, 17, " PLAYER 1"}})), false);
    out += painter.paint(screen_of({{11, 24, "1 Player or 2 Player?(1/2) : "}}), true);
    EXPECT_EQ(out.find("$<"), std::string::npos) << out;
    EXPECT_NE(out.find("\x0elqqq"), std::string::npos) << "box drawn in the line-drawing set";
    EXPECT_NE(out.find("\x1b[H\x1b[J\x1b[12;25H1 Player"), std::string::npos) << out;
}

// A terminal whose description says it ignores the line-drawing switch in
// UTF-8 mode (U8#1: PuTTY, the Linux console) may be in that mode whatever
// the locale says: the box is ASCII there. NCURSES_NO_UTF8_ACS overrides
// the description either way, as in ncurses.
struct line_drawing_case {
    const char* what;
    const char* term;
    const char* setting;  // NCURSES_NO_UTF8_ACS, or null for unset
    charset want;
};

class LineDrawing : public testing::TestWithParam<line_drawing_case> {};

TEST_P(LineDrawing, AsTheDescriptionSays) {
    const auto& c = GetParam();
    if (c.setting)
        ::setenv("NCURSES_NO_UTF8_ACS", c.setting, 1);
    else
        ::unsetenv("NCURSES_NO_UTF8_ACS");
    ASSERT_TRUE(terminal::load_terminfo(c.term));
    auto caps = terminal::terminal_capabilities(charset::acs);
    terminal::unload_terminfo();
    ::unsetenv("NCURSES_NO_UTF8_ACS");
    EXPECT_EQ(caps.chars, c.want);
    std::string out = terminal::screen_painter(caps, 25).paint(screen_of(box()), false);
    // The set's letters go out only behind its switch.
    bool letters = out.find("lqqq") != std::string::npos;
    EXPECT_EQ(letters, c.want == charset::acs) << out;
    if (letters) {
        EXPECT_LT(out.find(caps.acs_on), out.find("lqqq")) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineDrawing,
    testing::Values(line_drawing_case{"putty", "putty", nullptr, charset::ascii},
                    line_drawing_case{"linux", "linux", nullptr, charset::ascii},
                    line_drawing_case{"xterm", "xterm-256color", nullptr, charset::acs},
                    line_drawing_case{"putty said to keep it", "putty", "0", charset::acs},
                    line_drawing_case{"xterm said to ignore it", "xterm-256color", "1",
                                      charset::ascii}),
    scenario::case_name());

// xterm's rep sends its character through %c, a single byte: a UTF-8
// line character goes out whole and only the repeat after it is rep's.
TEST(ScreenPainter, XtermRepeatsTheBoxLines) {
    ::unsetenv("TMUX");
    ::unsetenv("STY");
    ASSERT_TRUE(terminal::load_terminfo("xterm-256color"));
    auto caps = terminal::terminal_capabilities(charset::utf8);
    terminal::unload_terminfo();
    ASSERT_FALSE(caps.rep.empty());
    std::string out = terminal::screen_painter(caps, 25).paint(screen_of(box()), false);
    EXPECT_NE(out.find("╔═\x1b[42b╗"), std::string::npos) << out;
    EXPECT_NE(out.find("╚═\x1b[42b╝"), std::string::npos) << out;
}

// tmux repeats only ASCII characters and GNU screen nothing: inside them
// the outer terminal's rep is not used.
TEST(ScreenPainter, NoRepeatInsideAMultiplexer) {
    for (const char* variable : {"TMUX", "STY"}) {
        ::unsetenv("TMUX");
        ::unsetenv("STY");
        ::setenv(variable, "/tmp/socket,1,0", 1);
        ASSERT_TRUE(terminal::load_terminfo("xterm-256color"));
        auto caps = terminal::terminal_capabilities(charset::utf8);
        terminal::unload_terminfo();
        ::unsetenv(variable);
        EXPECT_TRUE(caps.rep.empty()) << variable;
    }
}

// --- The cursor and the frame -----------------------------------------------

// The cursor is hidden before anything is drawn, so it never flickers across the screen.
TEST(ScreenPainter, FirstPaintClearsAndDrawsEveryNonBlankCell) {
    model::text_screen screen;
    screen.put(11, 24, {'1', 7});
    screen.put(2, 16, {0xC9, 7});
    terminal::screen_painter painter(fake_caps(), 25);
    EXPECT_EQ(painter.paint(screen, false), "[clear][hide]<2,16>╔<11,24>1");
}

// The session hides the cursor as it takes the terminal: not again.
TEST(ScreenPainter, KnownHiddenCursorIsNotHiddenAgain) {
    terminal::screen_painter painter(fake_caps(), 25);
    painter.cursor_hidden();
    EXPECT_EQ(painter.paint(screen_of({{0, 9, "a"}}), false), "[clear]<0,9>a");
    // Once shown it stays shown: the next paint of the same state says nothing.
    EXPECT_EQ(painter.paint(screen_of({{0, 9, "a"}}), true), "<0,0>[show]");
    EXPECT_EQ(painter.paint(screen_of({{0, 9, "a"}}), true), "");
}

// The session hid the cursor; a resize before the first paint does not
// make the painter hide it again.
TEST(ScreenPainter, ResizeKeepsTheCursorState) {
    terminal::screen_painter painter(fake_caps(), 25);
    painter.cursor_hidden();
    painter.resize(25);
    EXPECT_EQ(painter.paint(screen_of({{0, 9, "a"}}), false), "[clear]<0,9>a");
}

// Entering the alternate screen cleared it: no clear, and the first move
// is absolute, since the cursor's place is not known.
TEST(ScreenPainter, BlankScreenIsNotClearedAgain) {
    auto caps = fake_caps();
    caps.cuf = "[R{1}]";
    terminal::screen_painter painter(caps, 25);
    painter.cursor_hidden();
    painter.resize(25);
    painter.screen_blank();
    EXPECT_EQ(painter.paint(screen_of({{11, 24, "1 Player"}}), false), "<11,24>1 Player");
    // After a resize nothing is known of the screen: cleared again.
    painter.resize(25);
    EXPECT_EQ(painter.paint(screen_of({{11, 24, "1 Player"}}), false), "[clear]<11,24>1 Player");
}

TEST(ScreenPainter, LaterPaintsSendOnlyChangedCells) {
    model::text_screen screen;
    terminal::screen_painter painter(fake_caps(), 25);
    painter.paint(screen, false);
    EXPECT_EQ(painter.paint(screen, false), "");
    for (int c = 35; c < 40; ++c) screen.put(7, c, {0xB1, 7});
    // Neighbouring cells go out without a cursor move between them.
    EXPECT_EQ(painter.paint(screen, false), "<7,35>▒▒▒▒▒");
    screen.put(7, 37, {'U', 7});
    EXPECT_EQ(painter.paint(screen, false), "<7,37>U");
}

TEST(ScreenPainter, CursorFollowsTheControllerAndHidesWhileDrawing) {
    model::text_screen screen;
    terminal::screen_painter painter(fake_caps(), 25);
    painter.paint(screen, false);
    screen.set_cursor(3, 4);
    EXPECT_EQ(painter.paint(screen, true), "<3,4>[show]");
    screen.put(5, 5, {'x', 7});
    screen.set_cursor(0, 0);
    EXPECT_EQ(painter.paint(screen, true), "[hide]<5,5>x<0,0>[show]");
    EXPECT_EQ(painter.paint(screen, false), "[hide]");
}

TEST(ScreenPainter, RowsBelowTheTerminalAreNotDrawn) {
    model::text_screen screen;
    screen.put(24, 0, {'z', 7});
    screen.put(23, 0, {'y', 7});
    terminal::screen_painter painter(fake_caps(), 24);
    EXPECT_EQ(painter.paint(screen, false), "[clear][hide]<23,0>y");
}

TEST(ScreenPainter, InvalidateRedrawsEverything) {
    model::text_screen screen;
    screen.put(0, 0, {'a', 7});
    terminal::screen_painter painter(fake_caps(), 25);
    painter.paint(screen, false);
    painter.invalidate();
    EXPECT_EQ(painter.paint(screen, false), "[clear][hide]a");
}

}  // namespace
