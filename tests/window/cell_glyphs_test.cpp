// The cells' glyphs: the lines, blocks and shades drawn from their shapes
// (every line reaching its edges where its neighbours' lines do, double
// lines as two with a gap, the shades tiling), and every other character
// DejaVu Sans Mono's own glyph, with a clear error where the font cannot
// give them.
#include "frontend/window/cell_glyphs.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/model/cp437.h"
#include "window/loaded_glyphs.h"

namespace {

using window::CELL_HEIGHT;
using window::CELL_WIDTH;
using window::glyph;
using window::line;

std::string hex(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", value);
    return text;
}

glyph drawn(uint8_t character) {
    auto g = window::drawn_glyph(character);
    EXPECT_TRUE(g) << hex(character);
    return g.value_or(glyph{});
}

int lit_count(const glyph& g) {
    int n = 0;
    for (int y = 0; y < CELL_HEIGHT; ++y)
        for (int x = 0; x < CELL_WIDTH; ++x) n += g.lit(x, y);
    return n;
}

// --- The lines -------------------------------------------------------------------

// The Unicode names of the line-drawing characters code page 437 has.
const std::map<char16_t, std::string> BOX_NAMES = {
    {0x2500, "LIGHT HORIZONTAL"},
    {0x2502, "LIGHT VERTICAL"},
    {0x250C, "LIGHT DOWN AND RIGHT"},
    {0x2510, "LIGHT DOWN AND LEFT"},
    {0x2514, "LIGHT UP AND RIGHT"},
    {0x2518, "LIGHT UP AND LEFT"},
    {0x251C, "LIGHT VERTICAL AND RIGHT"},
    {0x2524, "LIGHT VERTICAL AND LEFT"},
    {0x252C, "LIGHT DOWN AND HORIZONTAL"},
    {0x2534, "LIGHT UP AND HORIZONTAL"},
    {0x253C, "LIGHT VERTICAL AND HORIZONTAL"},
    {0x2550, "DOUBLE HORIZONTAL"},
    {0x2551, "DOUBLE VERTICAL"},
    {0x2552, "DOWN SINGLE AND RIGHT DOUBLE"},
    {0x2553, "DOWN DOUBLE AND RIGHT SINGLE"},
    {0x2554, "DOUBLE DOWN AND RIGHT"},
    {0x2555, "DOWN SINGLE AND LEFT DOUBLE"},
    {0x2556, "DOWN DOUBLE AND LEFT SINGLE"},
    {0x2557, "DOUBLE DOWN AND LEFT"},
    {0x2558, "UP SINGLE AND RIGHT DOUBLE"},
    {0x2559, "UP DOUBLE AND RIGHT SINGLE"},
    {0x255A, "DOUBLE UP AND RIGHT"},
    {0x255B, "UP SINGLE AND LEFT DOUBLE"},
    {0x255C, "UP DOUBLE AND LEFT SINGLE"},
    {0x255D, "DOUBLE UP AND LEFT"},
    {0x255E, "VERTICAL SINGLE AND RIGHT DOUBLE"},
    {0x255F, "VERTICAL DOUBLE AND RIGHT SINGLE"},
    {0x2560, "DOUBLE VERTICAL AND RIGHT"},
    {0x2561, "VERTICAL SINGLE AND LEFT DOUBLE"},
    {0x2562, "VERTICAL DOUBLE AND LEFT SINGLE"},
    {0x2563, "DOUBLE VERTICAL AND LEFT"},
    {0x2564, "DOWN SINGLE AND HORIZONTAL DOUBLE"},
    {0x2565, "DOWN DOUBLE AND HORIZONTAL SINGLE"},
    {0x2566, "DOUBLE DOWN AND HORIZONTAL"},
    {0x2567, "UP SINGLE AND HORIZONTAL DOUBLE"},
    {0x2568, "UP DOUBLE AND HORIZONTAL SINGLE"},
    {0x2569, "DOUBLE UP AND HORIZONTAL"},
    {0x256A, "VERTICAL SINGLE AND HORIZONTAL DOUBLE"},
    {0x256B, "VERTICAL DOUBLE AND HORIZONTAL SINGLE"},
    {0x256C, "DOUBLE VERTICAL AND HORIZONTAL"},
};

// up, down, left, right
using arms = std::array<line, 4>;

void set_direction(arms& a, const std::string& direction, line kind) {
    if (direction == "UP" || direction == "VERTICAL") a[0] = kind;
    if (direction == "DOWN" || direction == "VERTICAL") a[1] = kind;
    if (direction == "LEFT" || direction == "HORIZONTAL") a[2] = kind;
    if (direction == "RIGHT" || direction == "HORIZONTAL") a[3] = kind;
}

line kind_named(const std::string& word) {
    return word == "DOUBLE" ? line::doubled : line::single;
}

// "LIGHT UP AND LEFT": one weight for every direction; "DOWN DOUBLE AND
// LEFT SINGLE": a weight after each.
arms arms_named(const std::string& name) {
    std::istringstream in(name);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        if (w != "AND") words.push_back(w);
    arms a{line::none, line::none, line::none, line::none};
    if (words[0] == "LIGHT" || words[0] == "DOUBLE") {
        for (std::size_t i = 1; i < words.size(); ++i)
            set_direction(a, words[i], kind_named(words[0]));
    } else {
        for (std::size_t i = 0; i + 1 < words.size(); i += 2)
            set_direction(a, words[i], kind_named(words[i + 1]));
    }
    return a;
}

std::vector<uint8_t> box_characters() {
    std::vector<uint8_t> all;
    for (int c = 0; c < 256; ++c)
        if (BOX_NAMES.count(model::CP437_TO_UNICODE[c])) all.push_back(static_cast<uint8_t>(c));
    return all;
}

TEST(BoxLines, ArmsAreTheUnicodeNames) {
    ASSERT_EQ(box_characters().size(), 40u);
    for (int c = 0; c < 256; ++c) {
        const auto character = static_cast<uint8_t>(c);
        auto name = BOX_NAMES.find(model::CP437_TO_UNICODE[c]);
        auto got = window::box_arms(character);
        if (name == BOX_NAMES.end()) {
            EXPECT_FALSE(got) << hex(c);
            continue;
        }
        ASSERT_TRUE(got) << hex(c);
        EXPECT_EQ((arms{got->up, got->down, got->left, got->right}), arms_named(name->second))
            << hex(c) << " " << name->second;
    }
}

// The dots a glyph lights along one edge: columns of the top or bottom
// row, rows of the left or right column.
std::set<int> edge(const glyph& g, int side) {
    std::set<int> lit;
    const bool vertical_edge = side >= 2;  // left or right: rows
    const int length = vertical_edge ? CELL_HEIGHT : CELL_WIDTH;
    for (int i = 0; i < length; ++i) {
        const int x = side == 2 ? 0 : side == 3 ? CELL_WIDTH - 1 : i;
        const int y = side == 0 ? 0 : side == 1 ? CELL_HEIGHT - 1 : i;
        if (vertical_edge ? g.lit(x, i) : g.lit(i, y)) lit.insert(vertical_edge ? i : x);
    }
    return lit;
}

// Each arm meets the cell's edge where every other character's arm of its
// kind does, on the top and the bottom edge alike and on the left and the
// right: so any two neighbours' lines continue into each other. A single
// line is one dot wide, a double one two lines with a gap between.
TEST(BoxLines, ArmsMeetTheirNeighbours) {
    std::map<std::pair<bool, line>, std::set<int>> where;  // (across the rows?, kind): dots
    for (uint8_t c : box_characters()) {
        const auto a = arms_named(BOX_NAMES.at(model::CP437_TO_UNICODE[c]));
        const glyph g = drawn(c);
        for (int side = 0; side < 4; ++side) {
            const auto dots = edge(g, side);
            const std::string which = hex(c) + " side " + "UDLR"[side];
            if (a[side] == line::none) {
                EXPECT_TRUE(dots.empty()) << which;
                continue;
            }
            if (a[side] == line::single) {
                EXPECT_EQ(dots.size(), 1u) << which;
            }
            if (a[side] == line::doubled) {
                ASSERT_EQ(dots.size(), 2u) << which;
                EXPECT_GT(*dots.rbegin() - *dots.begin(), 1) << which << ": no gap";
            }
            auto [first, fresh] = where.try_emplace({side >= 2, a[side]}, dots);
            EXPECT_EQ(dots, first->second) << which;
        }
    }
    // A single line runs between a double line's two, as ╫ and ╪ cross.
    for (bool across : {false, true}) {
        const auto& single = where.at({across, line::single});
        const auto& twin = where.at({across, line::doubled});
        EXPECT_GT(*single.begin(), *twin.begin());
        EXPECT_LT(*single.begin(), *twin.rbegin());
    }
}

// The lines a glyph is made of, as groups of touching dots, each of which
// must reach an edge: nothing floats, and the lines join as the shape
// says (╔'s two corners apart, ╤'s upper line apart from the rest).
int lines_touching_edges(const glyph& g, bool& all_reach_an_edge) {
    std::array<std::array<bool, CELL_WIDTH>, CELL_HEIGHT> seen{};
    int groups = 0;
    all_reach_an_edge = true;
    for (int y0 = 0; y0 < CELL_HEIGHT; ++y0) {
        for (int x0 = 0; x0 < CELL_WIDTH; ++x0) {
            if (!g.lit(x0, y0) || seen[y0][x0]) continue;
            ++groups;
            bool edge_reached = false;
            std::vector<std::pair<int, int>> todo{{x0, y0}};
            seen[y0][x0] = true;
            while (!todo.empty()) {
                auto [x, y] = todo.back();
                todo.pop_back();
                edge_reached =
                    edge_reached || x == 0 || y == 0 || x == CELL_WIDTH - 1 || y == CELL_HEIGHT - 1;
                const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
                for (int i = 0; i < 4; ++i) {
                    const int nx = x + dx[i], ny = y + dy[i];
                    if (nx < 0 || ny < 0 || nx >= CELL_WIDTH || ny >= CELL_HEIGHT) continue;
                    if (!g.lit(nx, ny) || seen[ny][nx]) continue;
                    seen[ny][nx] = true;
                    todo.push_back({nx, ny});
                }
            }
            all_reach_an_edge = all_reach_an_edge && edge_reached;
        }
    }
    return groups;
}

TEST(BoxLines, LinesJoinAsTheShapeSays) {
    // Apart from these, every line-drawing character is one connected line.
    const std::map<char16_t, int> apart = {
        {u'═', 2}, {u'║', 2},                        // two parallel lines
        {u'╔', 2}, {u'╗', 2}, {u'╚', 2}, {u'╝', 2},  // an outer and an inner corner
        {u'╦', 3}, {u'╩', 3}, {u'╠', 3}, {u'╣', 3},  // a straight line and two corners
        {u'╬', 4},                                   // four corners
        {u'╟', 2}, {u'╢', 2}, {u'╤', 2}, {u'╧', 2},  // the far line of the double apart
    };
    for (uint8_t c : box_characters()) {
        const char16_t u = model::CP437_TO_UNICODE[c];
        bool reach = false;
        const int groups = lines_touching_edges(drawn(c), reach);
        EXPECT_EQ(groups, apart.count(u) ? apart.at(u) : 1) << hex(c);
        EXPECT_TRUE(reach) << hex(c) << ": a line that reaches no edge";
    }
}

// --- The blocks and shades --------------------------------------------------------

TEST(Blocks, FillTheirPartOfTheCell) {
    struct block {
        uint8_t character;
        int x0, x1, y0, y1;  // the lit part, half open
    };
    const block blocks[] = {
        {0xDB, 0, CELL_WIDTH, 0, CELL_HEIGHT},                // █
        {0xDC, 0, CELL_WIDTH, CELL_HEIGHT / 2, CELL_HEIGHT},  // ▄
        {0xDD, 0, CELL_WIDTH / 2, 0, CELL_HEIGHT},            // ▌
        {0xDE, CELL_WIDTH / 2, CELL_WIDTH, 0, CELL_HEIGHT},   // ▐
        {0xDF, 0, CELL_WIDTH, 0, CELL_HEIGHT / 2},            // ▀
    };
    for (const auto& b : blocks) {
        const glyph g = drawn(b.character);
        for (int y = 0; y < CELL_HEIGHT; ++y)
            for (int x = 0; x < CELL_WIDTH; ++x)
                EXPECT_EQ(g.lit(x, y), x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1)
                    << hex(b.character) << " at " << x << "," << y;
    }
}

// A dot of the shade at any place of a plane tiled with it: across the
// cells' borders the neighbour's dots are the same glyph's.
bool tiled(const glyph& g, int x, int y) {
    return g.lit((x % CELL_WIDTH + CELL_WIDTH) % CELL_WIDTH,
                 (y % CELL_HEIGHT + CELL_HEIGHT) % CELL_HEIGHT);
}

TEST(Shades, CoverAQuarterAHalfAndThreeQuarters) {
    const int cell = CELL_WIDTH * CELL_HEIGHT;
    EXPECT_EQ(lit_count(drawn(0xB0)) * 4, cell);      // ░
    EXPECT_EQ(lit_count(drawn(0xB1)) * 2, cell);      // ▒
    EXPECT_EQ(lit_count(drawn(0xB2)) * 4, cell * 3);  // ▓
}

// Tiled, ▒ is a checkerboard, ░ a scatter of dots no two of which touch,
// ▓ the same of holes: no seam at the cells' borders.
TEST(Shades, TileWithoutSeams) {
    const glyph light = drawn(0xB0), medium = drawn(0xB1), dark = drawn(0xB2);
    for (int y = 0; y < 2 * CELL_HEIGHT; ++y) {
        for (int x = 0; x < 2 * CELL_WIDTH; ++x) {
            const std::string at = std::to_string(x) + "," + std::to_string(y);
            EXPECT_NE(tiled(medium, x, y), tiled(medium, x + 1, y)) << at;
            EXPECT_NE(tiled(medium, x, y), tiled(medium, x, y + 1)) << at;
            if (tiled(light, x, y)) {
                EXPECT_FALSE(tiled(light, x + 1, y) || tiled(light, x, y + 1)) << at;
                EXPECT_FALSE(tiled(light, x + 1, y + 1) || tiled(light, x - 1, y + 1)) << at;
            }
            if (!tiled(dark, x, y)) {
                EXPECT_TRUE(tiled(dark, x + 1, y) && tiled(dark, x, y + 1)) << at;
                EXPECT_TRUE(tiled(dark, x + 1, y + 1) && tiled(dark, x - 1, y + 1)) << at;
            }
        }
    }
}

// A picture of a shade in two colours must not also be a picture of a
// shade in the two swapped: none is a shade's inverse, its own included.
TEST(Shades, NoneIsAShadesInverse) {
    for (uint8_t a : {0xB0, 0xB1, 0xB2}) {
        glyph inverse = drawn(a);
        for (auto& row : inverse.rows) row = static_cast<uint8_t>(~row);
        for (uint8_t b : {0xB0, 0xB1, 0xB2}) EXPECT_NE(inverse, drawn(b)) << hex(a) << hex(b);
    }
}

TEST(DrawnGlyphs, OnlyTheLinesBlocksAndShades) {
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(window::drawn_glyph(static_cast<uint8_t>(c)).has_value(), c >= 0xB0 && c <= 0xDF)
            << hex(c);
}

// --- The font's glyphs -------------------------------------------------------------

TEST(FontGlyphs, DrawnOnesAreDrawn) {
    const auto& glyphs = window_test::dejavu_glyphs();
    for (int c = 0xB0; c <= 0xDF; ++c)
        EXPECT_EQ(glyphs[static_cast<uint8_t>(c)], drawn(static_cast<uint8_t>(c))) << hex(c);
}

TEST(FontGlyphs, OnlyTheSpacesAreBlank) {
    const auto& glyphs = window_test::dejavu_glyphs();
    for (int c = 0; c < 256; ++c) {
        // 00h shows as a blank, FFh is the no-break space.
        const bool space = c == 0x00 || c == 0x20 || c == 0xFF;
        EXPECT_EQ(lit_count(glyphs[static_cast<uint8_t>(c)]) == 0, space) << hex(c);
    }
}

// The printable ASCII characters each look unlike any other character.
TEST(FontGlyphs, AsciiIsUnmistakable) {
    const auto& glyphs = window_test::dejavu_glyphs();
    for (int a = 0x21; a < 0x7F; ++a)
        for (int b = 0; b < 256; ++b) {
            if (b == a) continue;
            EXPECT_NE(glyphs[static_cast<uint8_t>(a)], glyphs[static_cast<uint8_t>(b)])
                << hex(a) << " and " << hex(b);
        }
}

struct ink {
    std::vector<std::pair<int, int>> dots;  // from the top left of its box
    int left = 1 << 20, top = 1 << 20;
};

ink ink_of(const glyph& g) {
    ink i;
    for (int y = 0; y < CELL_HEIGHT; ++y)
        for (int x = 0; x < CELL_WIDTH; ++x)
            if (g.lit(x, y)) i.left = std::min(i.left, x), i.top = std::min(i.top, y);
    for (int y = 0; y < CELL_HEIGHT; ++y)
        for (int x = 0; x < CELL_WIDTH; ++x)
            if (g.lit(x, y)) i.dots.push_back({x - i.left, y - i.top});
    return i;
}

ink ink_of(SDL_Surface* s) {
    ink i;
    SDL_LockSurface(s);
    const auto* p = static_cast<const uint8_t*>(s->pixels);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            if (p[y * s->pitch + x]) i.left = std::min(i.left, x), i.top = std::min(i.top, y);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            if (p[y * s->pitch + x]) i.dots.push_back({x - i.left, y - i.top});
    SDL_UnlockSurface(s);
    return i;
}

// Letters, accents, Greek, symbols and the control characters' pictures
// are the font's own at the size the glyphs name, monochrome hinted, all
// on one baseline: each moved down by the same number of rows.
TEST(FontGlyphs, AreDejaVuSansMonosOnOneBaseline) {
    const auto& glyphs = window_test::dejavu_glyphs();
    ASSERT_GE(glyphs.font_size(), 10);
    ASSERT_LE(glyphs.font_size(), CELL_HEIGHT);
    ASSERT_EQ(TTF_Init(), 0);
    TTF_Font* font = TTF_OpenFont(window::DEJAVU_SANS_MONO, glyphs.font_size());
    ASSERT_NE(font, nullptr) << TTF_GetError();
    TTF_SetFontHinting(font, TTF_HINTING_MONO);
    std::set<int> moved_down;
    const uint8_t sample[] = {'A',  'g',  'M',  'W',  'R',  'j',  '@',  '0',
                              '{',  0x01, 0x03, 0x0E, 0x18, 0x7F, 0x80, 0x8E,
                              0x9E, 0xA5, 0xE0, 0xE4, 0xEA, 0xF4, 0xFB, 0xFD};
    for (uint8_t c : sample) {
        SDL_Surface* s = TTF_RenderGlyph32_Solid(font, model::CP437_TO_UNICODE[c],
                                                 SDL_Color{255, 255, 255, 255});
        ASSERT_NE(s, nullptr) << TTF_GetError();
        EXPECT_EQ(s->h, TTF_FontHeight(font));
        const ink font_ink = ink_of(s);
        const ink cell_ink = ink_of(glyphs[c]);
        SDL_FreeSurface(s);
        EXPECT_EQ(cell_ink.dots, font_ink.dots) << hex(c);
        moved_down.insert(cell_ink.top - font_ink.top);
    }
    EXPECT_EQ(moved_down.size(), 1u);
    TTF_CloseFont(font);
    TTF_Quit();
}

// --- A font that cannot give the glyphs --------------------------------------------

std::string load_error(const std::string& file) {
    try {
        window::cell_glyphs::load(file);
    } catch (const window::glyph_error& e) {
        return e.what();
    }
    return "(loaded)";
}

TEST(FontErrors, AMissingFileIsNamed) {
    const std::string file = "/nonexistent/fonts/DejaVuSansMono.ttf";
    const auto message = load_error(file);
    EXPECT_NE(message.find(file), std::string::npos) << message;
    EXPECT_NE(message.find("fonts-dejavu-core"), std::string::npos) << message;
}

TEST(FontErrors, AFileThatIsNoFont) {
    char name[] = "/tmp/not_a_font_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const char text[] = "this is no TrueType font\n";
    ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    close(fd);
    const auto message = load_error(name);
    unlink(name);
    EXPECT_NE(message.find(name), std::string::npos) << message;
}

// DejaVu Serif, in the same package, has no peseta sign (₧, 9Eh).
TEST(FontErrors, AFontWithoutACharacter) {
    const std::string serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    const auto message = load_error(serif);
    EXPECT_NE(message.find(serif), std::string::npos) << message;
    EXPECT_NE(message.find("U+20A7"), std::string::npos) << message;
}

}  // namespace
