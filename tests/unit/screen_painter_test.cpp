// Drawing the modeled screen in a terminal: only what changed, and the
// cursor exactly as the CRT controller says.
#include "frontend/terminal/screen_painter.h"

#include <gtest/gtest.h>

namespace {

std::string move(int row, int column) {
    return "<" + std::to_string(row) + "," + std::to_string(column) + ">";
}

terminal::capabilities fake_caps() {
    return {&move, "[hide]", "[show]", "[clear]"};
}

// The cursor is hidden before anything is drawn, so it never flickers across the screen.
TEST(ScreenPainter, FirstPaintClearsAndDrawsEveryNonBlankCell) {
    model::text_screen screen;
    screen.put(11, 24, {'1', 7});
    screen.put(2, 16, {0xC9, 7});
    terminal::screen_painter painter(fake_caps(), 25);
    EXPECT_EQ(painter.paint(screen, false), "[clear][hide]<2,16>╔<11,24>1");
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

TEST(ScreenPainter, ShortGapsAreWrittenOverLongGapsAreJumped) {
    model::text_screen screen;
    terminal::screen_painter painter(fake_caps(), 25);
    painter.paint(screen, false);
    for (int c : {10, 13, 30}) screen.put(4, c, {'#', 7});
    // Two unchanged blanks between the first two cells go out as blanks;
    // the sixteen before the third are skipped with a move.
    EXPECT_EQ(painter.paint(screen, false), "<4,10>#  #<4,30>#");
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
