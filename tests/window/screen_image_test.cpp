// The modeled screen drawn into pixels: whole screens read back cell by
// cell (character, colours, cursor lines) at several scales, the lines of
// neighbouring box characters running on across the cells' borders, the
// attribute colours of the CGA's palette, the cursor's scan lines from the
// CRT controller's registers, and the picture shown through an SDL
// renderer on the offscreen video driver.
#include "frontend/window/screen_image.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/model/cp437.h"
#include "support/case_name.h"
#include "window/loaded_glyphs.h"

namespace {

using model::text_screen;
using window::CELL_HEIGHT;
using window::CELL_WIDTH;

constexpr int ROWS = text_screen::ROWS;
constexpr int COLUMNS = text_screen::COLUMNS;

const window::cell_glyphs& glyphs() {
    return window_test::dejavu_glyphs();
}

// The colour of one pixel as 0xRRGGBB.
uint32_t pixel_at(SDL_Surface* s, int x, int y) {
    SDL_LockSurface(s);
    const auto* row =
        static_cast<const uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
    Uint32 pixel;
    std::memcpy(&pixel, row + x * 4, 4);
    SDL_UnlockSurface(s);
    Uint8 r, g, b;
    SDL_GetRGB(pixel, s->format, &r, &g, &b);
    return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

void put_text(text_screen& screen, int row, int column, const std::string& cp437,
              uint8_t attribute) {
    for (std::size_t i = 0; i < cp437.size(); ++i)
        screen.put(row, column + static_cast<int>(i), {static_cast<uint8_t>(cp437[i]), attribute});
}

window::surface_ptr drawn(const text_screen& screen, const window::hardware_cursor& cursor,
                          int scale) {
    auto image = window::make_screen_surface(scale);
    EXPECT_TRUE(image) << SDL_GetError();
    if (!image) return image;
    EXPECT_EQ(image->w, 640 * scale);
    EXPECT_EQ(image->h, 400 * scale);
    window::draw_screen(image.get(), screen, cursor, glyphs(), scale);
    return image;
}

// The CGA's text colours, as IBM's technical reference gives them (and
// the VGA's default palette copies): the low intensity colours at 2/3,
// intensity adding 1/3 to each gun, and brown where dark yellow would be.
uint32_t cga(int colour) {
    const uint32_t third = 0x55, two_thirds = 0xAA;
    const bool bright = colour & 8;
    uint32_t r = colour & 4 ? two_thirds : 0, g = colour & 2 ? two_thirds : 0,
             b = colour & 1 ? two_thirds : 0;
    if (colour == 6) g = third;
    if (bright) r += third, g += third, b += third;
    return (r << 16) | (g << 8) | b;
}

TEST(Palette, IsTheCgas) {
    const uint32_t want[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(cga(i), want[i]) << i;
        EXPECT_EQ(window::TEXT_COLOURS[i], want[i]) << i;
    }
}

// --- Whole screens, read back -------------------------------------------------

void append_utf8_as_cp437(std::string& out, const std::string& utf8) {
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t cp = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int k = 1; k < length; ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
        i += length;
        auto byte = model::unicode_to_cp437(cp);
        ASSERT_TRUE(byte) << "U+" << std::hex << static_cast<unsigned>(cp);
        out.push_back(static_cast<char>(*byte));
    }
}

// The remap screen's box as tests/scenarios/remap_box.txt draws it (rows
// counted from 1), its marks filled: the prompt in yellow, the labels in
// black on grey, one of them the capture's ▒▒▒▒▒, the rest white on blue.
text_screen remap_screen() {
    text_screen screen;
    screen.clear(0x1F);
    std::ifstream in(SCENARIO_DIR "/remap_box.txt");
    EXPECT_TRUE(in) << SCENARIO_DIR "/remap_box.txt";
    const std::string prompt = "PLAYER 1: Remap keyboard(Y/N)?";
    const std::string labels[5] = {"  W  ", "\xB1\xB1\xB1\xB1\xB1", "  D  ", "  X  ", "SPACE"};
    int rows = 0;
    for (std::string text; std::getline(in, text);) {
        if (text.empty() || text[0] == '#') continue;
        const auto bar = text.find('|');
        const int row = std::stoi(text.substr(0, bar)) - 1;
        std::string cells;
        append_utf8_as_cp437(cells, text.substr(bar + 1));
        ++rows;
        for (std::size_t column = 0; column < cells.size(); ++column) {
            uint8_t attribute = 0x1F;
            char c = cells[column];
            if (c == '@') {
                const std::size_t at = column - cells.find('@');
                c = at < prompt.size() ? prompt[at] : ' ';
                attribute = 0x1E;
            } else if (c >= '1' && c <= '5') {
                c = labels[c - '1'][column - cells.find(c)];
                attribute = 0x70;
            }
            screen.put(row, static_cast<int>(column), {static_cast<uint8_t>(c), attribute});
        }
    }
    EXPECT_EQ(rows, 20);
    // Something in every colour below the box, bright backgrounds too, and
    // the half blocks on a background darker than their foreground.
    for (int i = 0; i < 16; ++i)
        put_text(screen, 23, 2 + 4 * i,
                 "\xC4\xB2"
                 "A",
                 static_cast<uint8_t>(i << 4 | (15 - i)));
    put_text(screen, 24, 2, "\xDF\xDC\xDD\xDE", 0x1E);
    return screen;
}

struct screen_case {
    const char* what;
    int scale;
    window::hardware_cursor cursor;
};

void PrintTo(const screen_case& c, std::ostream* out) {
    *out << c.what;
}

class WholeScreen : public testing::TestWithParam<screen_case> {};

// Each cell reads back as the screen's character in its attribute's
// colours, and the cursor's lines are on its cell alone.
TEST_P(WholeScreen, ReadsBackCellByCell) {
    const auto& c = GetParam();
    const auto screen = remap_screen();
    auto image = drawn(screen, c.cursor, c.scale);
    ASSERT_TRUE(image);
    const auto cells = window::read_back(image.get(), glyphs(), c.scale);
    uint16_t cursor_lines = 0;
    if (c.cursor.enabled && c.cursor.start <= c.cursor.end)
        for (int line = c.cursor.start; line <= c.cursor.end && line < CELL_HEIGHT; ++line)
            cursor_lines |= static_cast<uint16_t>(1u << line);
    int checked = 0;
    for (int row = 0; row < ROWS; ++row) {
        for (int column = 0; column < COLUMNS; ++column) {
            const auto want = screen.at(row, column);
            const auto& got = cells[row][column];
            const std::string at = std::to_string(row) + "," + std::to_string(column);
            ASSERT_TRUE(got.readable) << at;
            EXPECT_EQ(got.character, want.character) << at;
            EXPECT_EQ(got.background, cga(want.attribute >> 4)) << at;
            const bool cursor_here = row == c.cursor.row && column == c.cursor.column;
            EXPECT_EQ(got.cursor_lines, cursor_here ? cursor_lines : 0) << at;
            if (want.character != ' ' || got.cursor_lines != 0)
                EXPECT_EQ(got.foreground, cga(want.attribute & 0x0F)) << at;
            else
                EXPECT_FALSE(got.foreground) << at;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 2000);
}

constexpr window::hardware_cursor HIDDEN{
    .enabled = false, .row = 3, .column = 48, .start = 13, .end = 14};
// Two lines from the bottom, the VGA BIOS's shape for 16-line cells.
constexpr window::hardware_cursor UNDERLINE{
    .enabled = true, .row = 3, .column = 48, .start = 13, .end = 14};
// The lower half, over the L of Left: on a blank it would be ▄.
constexpr window::hardware_cursor HALF{
    .enabled = true, .row = 9, .column = 25, .start = 8, .end = 15};

INSTANTIATE_TEST_SUITE_P(
    RemapBox, WholeScreen,
    testing::Values(screen_case{"scale 1 cursor hidden", 1, HIDDEN},
                    screen_case{"scale 2 cursor hidden", 2, HIDDEN},
                    screen_case{"scale 1 cursor after the prompt", 1, UNDERLINE},
                    screen_case{"scale 2 cursor after the prompt", 2, UNDERLINE},
                    screen_case{"scale 3 cursor in the box", 3, HALF}),
    scenario::case_name{});

// Every character, each in colours of its own: what reads back is the
// character itself, or one whose glyph draws the same cell (a blank as a
// space, or one that is another's inverse in the swapped colours); drawn
// again, the reading gives the same picture.
TEST(EveryCharacter, ReadsBackAsAGlyphThatDrawsIt) {
    text_screen screen;
    for (int c = 0; c < 256; ++c) {
        const int fore = 1 + c % 15, back = (fore + 1 + c / 15 % 15) % 16;
        screen.put(c / 32 * 2, c % 32 * 2,
                   {static_cast<uint8_t>(c), static_cast<uint8_t>(back << 4 | fore)});
    }
    const window::hardware_cursor none{};
    auto image = drawn(screen, none, 1);
    ASSERT_TRUE(image);
    const auto cells = window::read_back(image.get(), glyphs(), 1);
    text_screen again;
    for (int row = 0; row < ROWS; ++row) {
        for (int column = 0; column < COLUMNS; ++column) {
            const auto& got = cells[row][column];
            ASSERT_TRUE(got.readable);
            const auto want = screen.at(row, column);
            const auto& g = glyphs()[want.character];
            window::glyph inverse = g;
            for (auto& r : inverse.rows) r = static_cast<uint8_t>(~r);
            const auto& read = glyphs()[got.character];
            EXPECT_TRUE(got.character == want.character || read == g || read == inverse)
                << std::hex << int{want.character} << " read as " << int{got.character};
            EXPECT_EQ(got.cursor_lines, 0);
            // The reading's colours, as an attribute.
            auto index_of = [](uint32_t rgb) {
                for (int i = 0; i < 16; ++i)
                    if (cga(i) == rgb) return i;
                return -1;
            };
            const int back = index_of(got.background);
            const int fore = got.foreground ? index_of(*got.foreground) : 0;
            ASSERT_GE(back, 0);
            ASSERT_GE(fore, 0);
            again.put(row, column, {got.character, static_cast<uint8_t>(back << 4 | fore)});
        }
    }
    auto redrawn = drawn(again, none, 1);
    ASSERT_TRUE(redrawn);
    for (int y = 0; y < window::SCREEN_HEIGHT; ++y)
        for (int x = 0; x < window::SCREEN_WIDTH; ++x)
            ASSERT_EQ(pixel_at(redrawn.get(), x, y), pixel_at(image.get(), x, y)) << x << "," << y;
}

// --- Box lines across the cells' borders ------------------------------------------

// The dots lit along one pixel column of the picture, over a cell's height,
// or along one pixel row over a cell's width.
std::vector<int> lit_down(SDL_Surface* s, int x, int top, int scale, uint32_t fore) {
    std::vector<int> lit;
    for (int y = 0; y < CELL_HEIGHT * scale; ++y)
        if (pixel_at(s, x, top + y) == fore) lit.push_back(y);
    return lit;
}
std::vector<int> lit_across(SDL_Surface* s, int y, int left, int scale, uint32_t fore) {
    std::vector<int> lit;
    for (int x = 0; x < CELL_WIDTH * scale; ++x)
        if (pixel_at(s, left + x, y) == fore) lit.push_back(x);
    return lit;
}

// Runs of consecutive values: the lines a profile crosses.
int runs(const std::vector<int>& lit) {
    int n = 0;
    for (std::size_t i = 0; i < lit.size(); ++i) n += i == 0 || lit[i] != lit[i - 1] + 1;
    return n;
}

class BoxPicture : public testing::TestWithParam<int> {};

//   ═╗
//    ║
//   ═╝   with ▒▒ below, two rows of them
TEST_P(BoxPicture, LinesRunOnAcrossCellBorders) {
    const int scale = GetParam();
    text_screen screen;
    screen.clear(0x07);
    put_text(screen, 5, 10, "\xCD\xBB", 0x1F);
    put_text(screen, 6, 11, "\xBA", 0x1F);
    put_text(screen, 7, 10, "\xCD\xBC", 0x1F);
    put_text(screen, 9, 10, "\xB1\xB1", 0x1F);
    put_text(screen, 10, 10, "\xB1\xB1", 0x1F);
    auto image = drawn(screen, {}, scale);
    ASSERT_TRUE(image);
    SDL_Surface* s = image.get();
    const uint32_t white = 0xFFFFFF;
    const int w = CELL_WIDTH * scale, h = CELL_HEIGHT * scale;
    auto left_of = [&](int column) { return column * w; };
    auto top_of = [&](int row) { return row * h; };

    // ═ into ╗ and ═ into ╝: the same two lines on both sides of the border.
    for (int row : {5, 7}) {
        const auto out = lit_down(s, left_of(11) - 1, top_of(row), scale, white);
        const auto in = lit_down(s, left_of(11), top_of(row), scale, white);
        EXPECT_EQ(out, in) << "row " << row;
        EXPECT_EQ(runs(in), 2) << "row " << row;
        // ═'s lines run the whole width of its cell.
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(lit_down(s, left_of(10) + x, top_of(row), scale, white), in) << x;
    }
    // ╗ into ║ and ║ into ╝: the same two columns above and below the border.
    const auto below_corner = lit_across(s, top_of(6), left_of(11), scale, white);
    EXPECT_EQ(lit_across(s, top_of(6) - 1, left_of(11), scale, white), below_corner);
    EXPECT_EQ(runs(below_corner), 2);
    for (int y = 0; y < h; ++y)
        EXPECT_EQ(lit_across(s, top_of(6) + y, left_of(11), scale, white), below_corner) << y;
    EXPECT_EQ(lit_across(s, top_of(7), left_of(11), scale, white), below_corner);
    // Each line of a double line is one dot thick.
    for (std::size_t i = 0; i < below_corner.size(); i += scale)
        EXPECT_EQ(below_corner[i] % scale, 0);
    EXPECT_EQ(static_cast<int>(below_corner.size()), 2 * scale);
    // The corner's lines reach neither its right edge nor its top.
    EXPECT_TRUE(lit_down(s, left_of(12) - 1, top_of(5), scale, white).empty());
    EXPECT_TRUE(lit_across(s, top_of(5), left_of(11), scale, white).empty());

    // ▒: half the dots of the 2x2 cells lit, every dot unlike its right
    // and lower neighbours, across the borders too.
    int lit = 0;
    for (int y = 0; y < 2 * h; y += scale) {
        for (int x = 0; x < 2 * w; x += scale) {
            const bool here = pixel_at(s, left_of(10) + x, top_of(9) + y) == white;
            lit += here;
            if (x + scale < 2 * w) {
                EXPECT_NE(here, pixel_at(s, left_of(10) + x + scale, top_of(9) + y) == white);
            }
            if (y + scale < 2 * h) {
                EXPECT_NE(here, pixel_at(s, left_of(10) + x, top_of(9) + y + scale) == white);
            }
        }
    }
    EXPECT_EQ(lit * 2, 4 * CELL_WIDTH * CELL_HEIGHT);
}

INSTANTIATE_TEST_SUITE_P(Scales, BoxPicture, testing::Values(1, 2, 3));

// --- Colours ---------------------------------------------------------------------

struct colour_case {
    const char* what;
    uint8_t attribute;
    uint32_t fore, back;
};

void PrintTo(const colour_case& c, std::ostream* out) {
    *out << c.what;
}

class AttributeColours : public testing::TestWithParam<colour_case> {};

// The attribute's low nibble colours the glyph, the high one the cell
// behind it: bit 7 a bright background, as with blinking off.
TEST_P(AttributeColours, ColourTheCell) {
    const auto& c = GetParam();
    text_screen screen;
    screen.put(12, 40, {'H', c.attribute});
    auto image = drawn(screen, {}, 2);
    ASSERT_TRUE(image);
    const auto& g = glyphs()['H'];
    for (int y = 0; y < CELL_HEIGHT * 2; ++y)
        for (int x = 0; x < CELL_WIDTH * 2; ++x)
            ASSERT_EQ(pixel_at(image.get(), 40 * 16 + x, 12 * 32 + y),
                      g.lit(x / 2, y / 2) ? c.fore : c.back)
                << x << "," << y;
    // The neighbours keep the screen's grey on black.
    EXPECT_EQ(pixel_at(image.get(), 40 * 16 - 1, 12 * 32), 0x000000u);
    EXPECT_EQ(pixel_at(image.get(), 41 * 16, 12 * 32 + 31), 0x000000u);
}

INSTANTIATE_TEST_SUITE_P(
    Cga, AttributeColours,
    testing::Values(colour_case{"grey on black", 0x07, 0xAAAAAA, 0x000000},
                    colour_case{"white on blue", 0x1F, 0xFFFFFF, 0x0000AA},
                    colour_case{"yellow on red", 0x4E, 0xFFFF55, 0xAA0000},
                    colour_case{"black on grey", 0x70, 0x000000, 0xAAAAAA},
                    colour_case{"brown on cyan", 0x36, 0xAA5500, 0x00AAAA},
                    colour_case{"light red on light blue", 0x9C, 0xFF5555, 0x5555FF},
                    colour_case{"dark grey on white", 0xF8, 0x555555, 0xFFFFFF},
                    colour_case{"light green on magenta", 0x5A, 0x55FF55, 0xAA00AA},
                    colour_case{"green on light cyan", 0xB2, 0x00AA00, 0x55FFFF}),
    scenario::case_name{});

// --- The cursor ----------------------------------------------------------------------

struct cursor_case {
    const char* what;
    uint8_t start_register, end_register;
    int first, last;  // the scan lines lit; none when first > last
};

void PrintTo(const cursor_case& c, std::ostream* out) {
    *out << c.what;
}

class CursorShape : public testing::TestWithParam<cursor_case> {};

// The CRT controller's start and end registers say which scan lines of the
// cursor's cell are drawn in its foreground; the rest of the cell shows
// its glyph.
TEST_P(CursorShape, LightsTheLinesTheRegistersSay) {
    const auto& c = GetParam();
    text_screen screen;
    screen.put(20, 7, {'A', 0x1E});
    screen.put(20, 8, {'A', 0x1E});
    screen.set_cursor(20, 7);
    model::crt_controller crtc;
    crtc.set_cursor_shape(c.start_register, c.end_register);
    auto image = drawn(screen, window::cursor_of(screen, crtc), 1);
    ASSERT_TRUE(image);
    const auto& g = glyphs()['A'];
    for (int column : {7, 8}) {
        for (int y = 0; y < CELL_HEIGHT; ++y) {
            const bool line = column == 7 && y >= c.first && y <= c.last;
            for (int x = 0; x < CELL_WIDTH; ++x)
                ASSERT_EQ(pixel_at(image.get(), column * 8 + x, 20 * 16 + y),
                          line || g.lit(x, y) ? 0xFFFF55u : 0x0000AAu)
                    << "column " << column << " line " << y << " dot " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Registers, CursorShape,
                         testing::Values(cursor_case{"the VGA underline", 0x0D, 0x0E, 13, 14},
                                         cursor_case{"a block", 0x00, 0x0F, 0, 15},
                                         cursor_case{"the lower half", 0x08, 0x0F, 8, 15},
                                         cursor_case{"one line", 0x06, 0x06, 6, 6},
                                         cursor_case{"the CGA underline", 0x06, 0x07, 6, 7},
                                         cursor_case{"an end past the cell", 0x0E, 0x1F, 14, 15},
                                         cursor_case{"a start past the cell", 0x12, 0x14, 1, 0},
                                         cursor_case{"a start past the end", 0x0E, 0x0D, 1, 0},
                                         cursor_case{"switched off", 0x2D, 0x0E, 1, 0},
                                         cursor_case{"switched off as a block", 0x20, 0x0F, 1, 0}),
                         scenario::case_name{});

TEST(Cursor, OffTheScreenDrawsNothing) {
    text_screen screen;
    screen.clear(0x1F);
    window::hardware_cursor below{.enabled = true, .row = ROWS, .column = 0, .start = 0, .end = 15};
    auto image = drawn(screen, below, 1);
    ASSERT_TRUE(image);
    const auto cells = window::read_back(image.get(), glyphs(), 1);
    for (const auto& row : cells)
        for (const auto& cell : row) EXPECT_EQ(cell.cursor_lines, 0);
}

// --- Surfaces ------------------------------------------------------------------------

// Any 32-bit layout of the pixels takes the same picture.
TEST(Surfaces, AnotherPixelLayoutDrawsTheSameColours) {
    text_screen screen = remap_screen();
    window::surface_ptr abgr(SDL_CreateRGBSurfaceWithFormat(
        0, window::SCREEN_WIDTH, window::SCREEN_HEIGHT, 32, SDL_PIXELFORMAT_ABGR8888));
    ASSERT_TRUE(abgr);
    window::draw_screen(abgr.get(), screen, UNDERLINE, glyphs(), 1);
    auto xrgb = drawn(screen, UNDERLINE, 1);
    for (int y = 0; y < window::SCREEN_HEIGHT; y += 3)
        for (int x = 0; x < window::SCREEN_WIDTH; ++x)
            ASSERT_EQ(pixel_at(abgr.get(), x, y), pixel_at(xrgb.get(), x, y)) << x << "," << y;
}

TEST(Surfaces, TargetsItCannotDrawAreRefused) {
    text_screen screen;
    window::surface_ptr small(
        SDL_CreateRGBSurfaceWithFormat(0, 639, 400, 32, SDL_PIXELFORMAT_XRGB8888));
    window::surface_ptr shallow(
        SDL_CreateRGBSurfaceWithFormat(0, 640, 400, 16, SDL_PIXELFORMAT_RGB565));
    auto right = window::make_screen_surface(1);
    EXPECT_THROW(window::draw_screen(small.get(), screen, {}, glyphs(), 1), std::invalid_argument);
    EXPECT_THROW(window::draw_screen(shallow.get(), screen, {}, glyphs(), 1),
                 std::invalid_argument);
    EXPECT_THROW(window::draw_screen(right.get(), screen, {}, glyphs(), 2), std::invalid_argument);
    EXPECT_THROW(window::draw_screen(right.get(), screen, {}, glyphs(), 0), std::invalid_argument);
    EXPECT_THROW(window::draw_screen(nullptr, screen, {}, glyphs(), 1), std::invalid_argument);
    EXPECT_THROW(window::make_screen_surface(0), std::invalid_argument);
}

// A cell that is no glyph in two colours reads as nothing: a third colour,
// or a dot of a scaled picture that is not one colour all over.
TEST(ReadBack, CellsNoGlyphDrawsAreUnreadable) {
    text_screen screen;
    screen.clear(0x1F);
    put_text(screen, 0, 0, "AB", 0x1F);
    auto image = drawn(screen, {}, 2);
    ASSERT_TRUE(image);
    SDL_Surface* s = image.get();
    auto poke = [&](int x, int y, uint32_t rgb) {
        SDL_LockSurface(s);
        const Uint32 pixel = SDL_MapRGB(s->format, static_cast<Uint8>(rgb >> 16),
                                        static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb));
        std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4, &pixel, 4);
        SDL_UnlockSurface(s);
    };
    poke(3, 5, 0xFF0000);  // a third colour in A's cell
    poke(16 + 7, 9, pixel_at(s, 16 + 6, 9) == 0xFFFFFF ? 0x0000AA : 0xFFFFFF);  // half a dot
    const auto cells = window::read_back(s, glyphs(), 2);
    EXPECT_FALSE(cells[0][0].readable);
    EXPECT_FALSE(cells[0][1].readable);
    EXPECT_TRUE(cells[0][2].readable);
    EXPECT_EQ(cells[0][2].character, ' ');
}

// --- Through a renderer on the offscreen video driver ------------------------------

// The picture goes to a window as the frontend shows it: a texture made
// from the surface, copied to the window's renderer, read back from there.
TEST(Renderer, ShowsThePictureUnchanged) {
    // The window's pixels from SDL's own framebuffer, not through EGL: Mesa's
    // software rasteriser, loaded for that, leaves its allocations behind.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Offscreen unless SDL_VIDEODRIVER names another driver: no display needed.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    const int scale = 2;
    const auto screen = remap_screen();
    auto image = drawn(screen, UNDERLINE, scale);
    ASSERT_TRUE(image);
    SDL_Window* win = SDL_CreateWindow("ballsetup", 0, 0, image->w, image->h, SDL_WINDOW_HIDDEN);
    ASSERT_NE(win, nullptr) << SDL_GetError();
    SDL_Renderer* renderer = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, image.get());
    ASSERT_NE(texture, nullptr) << SDL_GetError();
    ASSERT_EQ(SDL_RenderCopy(renderer, texture, nullptr, nullptr), 0) << SDL_GetError();
    window::surface_ptr shown(
        SDL_CreateRGBSurfaceWithFormat(0, image->w, image->h, 32, SDL_PIXELFORMAT_ARGB8888));
    ASSERT_TRUE(shown);
    ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown->pixels,
                                   shown->pitch),
              0)
        << SDL_GetError();
    const auto cells = window::read_back(shown.get(), glyphs(), scale);
    for (int row = 0; row < ROWS; ++row) {
        for (int column = 0; column < COLUMNS; ++column) {
            ASSERT_TRUE(cells[row][column].readable) << row << "," << column;
            EXPECT_EQ(cells[row][column].character, screen.at(row, column).character);
        }
    }
    EXPECT_EQ(cells[UNDERLINE.row][UNDERLINE.column].cursor_lines, 0x6000);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}

}  // namespace
