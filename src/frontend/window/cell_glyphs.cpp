#include "frontend/window/cell_glyphs.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/model/cp437.h"

namespace window {

namespace {

// --- The characters drawn from their shapes ---------------------------------

constexpr line O = line::none;
constexpr line S = line::single;
constexpr line D = line::doubled;

// B3h-DAh in code order, from their Unicode names ("DOWN DOUBLE AND LEFT
// SINGLE"): up, down, left, right.
constexpr line_arms BOX_ARMS[] = {
    {S, S, O, O},  // B3 │
    {S, S, S, O},  // B4 ┤
    {S, S, D, O},  // B5 ╡
    {D, D, S, O},  // B6 ╢
    {O, D, S, O},  // B7 ╖
    {O, S, D, O},  // B8 ╕
    {D, D, D, O},  // B9 ╣
    {D, D, O, O},  // BA ║
    {O, D, D, O},  // BB ╗
    {D, O, D, O},  // BC ╝
    {D, O, S, O},  // BD ╜
    {S, O, D, O},  // BE ╛
    {O, S, S, O},  // BF ┐
    {S, O, O, S},  // C0 └
    {S, O, S, S},  // C1 ┴
    {O, S, S, S},  // C2 ┬
    {S, S, O, S},  // C3 ├
    {O, O, S, S},  // C4 ─
    {S, S, S, S},  // C5 ┼
    {S, S, O, D},  // C6 ╞
    {D, D, O, S},  // C7 ╟
    {D, O, O, D},  // C8 ╚
    {O, D, O, D},  // C9 ╔
    {D, O, D, D},  // CA ╩
    {O, D, D, D},  // CB ╦
    {D, D, O, D},  // CC ╠
    {O, O, D, D},  // CD ═
    {D, D, D, D},  // CE ╬
    {S, O, D, D},  // CF ╧
    {D, O, S, S},  // D0 ╨
    {O, S, D, D},  // D1 ╤
    {O, D, S, S},  // D2 ╥
    {D, O, O, S},  // D3 ╙
    {S, O, O, D},  // D4 ╘
    {O, S, O, D},  // D5 ╒
    {O, D, O, S},  // D6 ╓
    {D, D, S, S},  // D7 ╫
    {S, S, D, D},  // D8 ╪
    {S, O, S, O},  // D9 ┘
    {O, S, O, S},  // DA ┌
};
constexpr uint8_t FIRST_BOX = 0xB3;
constexpr uint8_t LAST_BOX = 0xDA;
static_assert(sizeof(BOX_ARMS) / sizeof(BOX_ARMS[0]) == LAST_BOX - FIRST_BOX + 1);

// Where the lines run. Every character puts a single line at the middle
// column and row, and a double line one pixel either side of it, so that
// any two neighbours' lines meet; the middle of an even-sized cell is a
// half pixel off, and the lines sit to the left and above it.
constexpr int MID_X = CELL_WIDTH / 2 - 1;   // 3
constexpr int MID_Y = CELL_HEIGHT / 2 - 1;  // 7
constexpr int RIGHT_EDGE = CELL_WIDTH - 1;
constexpr int BOTTOM_EDGE = CELL_HEIGHT - 1;

void horizontal(glyph& g, int y, int x0, int x1) {
    for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) g.light(x, y);
}

void vertical(glyph& g, int x, int y0, int y1) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) g.light(x, y);
}

// Each arm runs from its edge inwards (through to the other edge where the
// opposite arm is the same). A single arm ends at the middle line, at the
// far rail of a double line that turns away to one side (so that it joins
// both rails of the corner), or at the near rail of one that passes right
// across (only the T's outer rail). A double arm's two rails end where
// they meet the rails from the side: the inner rail of a corner where the
// other arm's inner rail turns, the outer one at the other arm's outer
// rail; with single lines across them, both rails stop at the middle line.
glyph draw_box(line_arms arms) {
    const int ax = MID_X - 1, bx = MID_X + 1;  // the two rails of a vertical double line
    const int ay = MID_Y - 1, by = MID_Y + 1;  // and of a horizontal one
    const bool vertical_single = arms.up == S || arms.down == S;
    const bool horizontal_single = arms.left == S || arms.right == S;
    glyph g;

    // Single arms.
    if (arms.up == S && arms.down == S) {
        vertical(g, MID_X, 0, BOTTOM_EDGE);
    } else {
        const bool across = arms.left == D && arms.right == D;
        const bool one_side = arms.left == D || arms.right == D;
        if (arms.up == S) vertical(g, MID_X, 0, across ? ay : one_side ? by : MID_Y);
        if (arms.down == S) vertical(g, MID_X, BOTTOM_EDGE, across ? by : one_side ? ay : MID_Y);
    }
    if (arms.left == S && arms.right == S) {
        horizontal(g, MID_Y, 0, RIGHT_EDGE);
    } else {
        const bool across = arms.up == D && arms.down == D;
        const bool one_side = arms.up == D || arms.down == D;
        if (arms.left == S) horizontal(g, MID_Y, 0, across ? ax : one_side ? bx : MID_X);
        if (arms.right == S) horizontal(g, MID_Y, RIGHT_EDGE, across ? bx : one_side ? ax : MID_X);
    }

    // Double arms: the rail on each side of the middle.
    if (arms.up == D) {
        vertical(g, ax, 0,
                 arms.left == D      ? ay
                 : arms.down == D    ? BOTTOM_EDGE
                 : horizontal_single ? MID_Y
                                     : by);
        vertical(g, bx, 0,
                 arms.right == D     ? ay
                 : arms.down == D    ? BOTTOM_EDGE
                 : horizontal_single ? MID_Y
                                     : by);
    }
    if (arms.down == D) {
        vertical(g, ax, BOTTOM_EDGE,
                 arms.left == D      ? by
                 : arms.up == D      ? 0
                 : horizontal_single ? MID_Y
                                     : ay);
        vertical(g, bx, BOTTOM_EDGE,
                 arms.right == D     ? by
                 : arms.up == D      ? 0
                 : horizontal_single ? MID_Y
                                     : ay);
    }
    if (arms.left == D) {
        horizontal(g, ay, 0,
                   arms.up == D      ? ax
                   : arms.right == D ? RIGHT_EDGE
                   : vertical_single ? MID_X
                                     : bx);
        horizontal(g, by, 0,
                   arms.down == D    ? ax
                   : arms.right == D ? RIGHT_EDGE
                   : vertical_single ? MID_X
                                     : bx);
    }
    if (arms.right == D) {
        horizontal(g, ay, RIGHT_EDGE,
                   arms.up == D      ? bx
                   : arms.left == D  ? 0
                   : vertical_single ? MID_X
                                     : ax);
        horizontal(g, by, RIGHT_EDGE,
                   arms.down == D    ? bx
                   : arms.left == D  ? 0
                   : vertical_single ? MID_X
                                     : ax);
    }
    return g;
}

template <class Lit>
glyph pattern(Lit lit) {
    glyph g;
    for (int y = 0; y < CELL_HEIGHT; ++y)
        for (int x = 0; x < CELL_WIDTH; ++x)
            if (lit(x, y)) g.light(x, y);
    return g;
}

// The shades dither at a period of two columns and four rows, which both
// sides of the cell divide: a row of them is one even texture. The light
// shade lights every other pixel of every other row, each such row offset
// by one from the last; the dark shade is the light one inverted a row
// lower, so that no shade is another's inverse (a picture of one in two
// colours would read back as the other in swapped ones).
bool light_shade(int x, int y) {
    return y % 2 == 0 && (x + y / 2) % 2 == 0;
}

// --- The font's glyphs ---------------------------------------------------------

struct rendered {
    std::vector<uint8_t> ink;  // one byte a pixel, non-zero for ink
    int width = 0, height = 0;
    int left = 0, right = -1, top = 0, bottom = -1;  // the ink's bounds; none when right < left
};

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

struct ttf_library {
    ttf_library() {
        if (TTF_Init() != 0) throw glyph_error(std::string("SDL_ttf: ") + TTF_GetError());
    }
    ~ttf_library() { TTF_Quit(); }
    ttf_library(const ttf_library&) = delete;
    ttf_library& operator=(const ttf_library&) = delete;
};

struct open_font {
    open_font(const std::string& file, int size) : font(TTF_OpenFont(file.c_str(), size)) {
        if (font == nullptr)
            throw glyph_error("cannot read the font " + file + ": " + TTF_GetError() +
                              " (Debian's package fonts-dejavu-core installs it)");
    }
    ~open_font() { TTF_CloseFont(font); }
    open_font(const open_font&) = delete;
    open_font& operator=(const open_font&) = delete;
    TTF_Font* font;
};

rendered render(TTF_Font* font, const std::string& file, uint8_t character) {
    const char16_t code_point = model::CP437_TO_UNICODE[character];
    const std::string which =
        "U+" + hex(code_point, 4) + " (code page 437's " + hex(character, 2) + "h)";
    if (!TTF_GlyphIsProvided32(font, code_point))
        throw glyph_error("the font " + file + " has no glyph for " + which);
    SDL_Surface* surface = TTF_RenderGlyph32_Solid(font, code_point, SDL_Color{255, 255, 255, 255});
    if (surface == nullptr)
        throw glyph_error("the font " + file + " cannot render " + which + ": " + TTF_GetError());
    rendered r;
    r.width = surface->w;
    r.height = surface->h;
    r.left = surface->w;
    r.top = surface->h;
    r.ink.resize(static_cast<std::size_t>(r.width) * r.height);
    SDL_LockSurface(surface);
    // A solid rendering has one byte a pixel: the colour key's index 0 for
    // the background, another for ink.
    const auto* pixels = static_cast<const uint8_t*>(surface->pixels);
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            if (pixels[y * surface->pitch + x] == 0) continue;
            r.ink[static_cast<std::size_t>(y) * r.width + x] = 1;
            r.left = std::min(r.left, x);
            r.right = std::max(r.right, x);
            r.top = std::min(r.top, y);
            r.bottom = std::max(r.bottom, y);
        }
    }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    return r;
}

bool drawn(uint8_t character) {
    return (character >= 0xB0 && character <= 0xB2) ||
           (character >= FIRST_BOX && character <= 0xDF);
}

bool blank(uint8_t character) {
    return model::CP437_TO_UNICODE[character] == u' ';
}

// The glyphs at one size, or nothing where one of them does not fit the
// cell: its ink wider than the cell, or the ink of all of them, on the one
// baseline they share, taller than it.
std::optional<std::array<glyph, 256>> glyphs_at(TTF_Font* font, const std::string& file) {
    std::array<rendered, 256> images;
    int top = CELL_HEIGHT, bottom = -1;
    const int height = TTF_FontHeight(font);
    for (int c = 0; c < 256; ++c) {
        const auto character = static_cast<uint8_t>(c);
        if (drawn(character) || blank(character)) continue;
        auto& image = images[c] = render(font, file, character);
        if (image.right < image.left) continue;
        // A glyph that reaches past the font's ascent or descent gets a
        // taller picture whose baseline is not where the others have it.
        if (image.height != height) return std::nullopt;
        if (image.right - image.left + 1 > CELL_WIDTH) return std::nullopt;
        top = std::min(top, image.top);
        bottom = std::max(bottom, image.bottom);
    }
    if (bottom - top + 1 > CELL_HEIGHT) return std::nullopt;
    // The font's own line, centred in the cell, then moved as little as
    // keeps every glyph's ink inside it.
    int down = (CELL_HEIGHT - height) / 2;
    down = std::max(down, -top);
    down = std::min(down, BOTTOM_EDGE - bottom);

    std::array<glyph, 256> glyphs{};
    for (int c = 0; c < 256; ++c) {
        const auto& image = images[c];
        if (image.right < image.left) continue;
        // A glyph whose ink overhangs its advance (the leg of R) is moved
        // in by the overhang.
        const int left = -std::max(0, image.right - RIGHT_EDGE);
        for (int y = image.top; y <= image.bottom; ++y)
            for (int x = image.left; x <= image.right; ++x)
                if (image.ink[static_cast<std::size_t>(y) * image.width + x])
                    glyphs[c].light(x + left, y + down);
    }
    return glyphs;
}

}  // namespace

std::optional<line_arms> box_arms(uint8_t character) {
    if (character < FIRST_BOX || character > LAST_BOX) return std::nullopt;
    return BOX_ARMS[character - FIRST_BOX];
}

std::optional<glyph> drawn_glyph(uint8_t character) {
    if (auto arms = box_arms(character)) return draw_box(*arms);
    switch (character) {
        case 0xB0:  // ░
            return pattern(light_shade);
        case 0xB1:  // ▒
            return pattern([](int x, int y) { return (x + y) % 2 == 0; });
        case 0xB2:  // ▓
            return pattern(
                [](int x, int y) { return !light_shade(x, (y + CELL_HEIGHT - 1) % CELL_HEIGHT); });
        case 0xDB:  // █
            return pattern([](int, int) { return true; });
        case 0xDC:  // ▄
            return pattern([](int, int y) { return y >= CELL_HEIGHT / 2; });
        case 0xDD:  // ▌
            return pattern([](int x, int) { return x < CELL_WIDTH / 2; });
        case 0xDE:  // ▐
            return pattern([](int x, int) { return x >= CELL_WIDTH / 2; });
        case 0xDF:  // ▀
            return pattern([](int, int y) { return y < CELL_HEIGHT / 2; });
        default:
            return std::nullopt;
    }
}

cell_glyphs cell_glyphs::load(const std::string& font_file) {
    ttf_library ttf;
    cell_glyphs result;
    // The largest size at which every glyph fits; DejaVu Sans Mono's line
    // is 1.16 em, so nothing above 16 px can.
    for (int size = CELL_HEIGHT; size >= 6 && result.font_size_ == 0; --size) {
        open_font font(font_file, size);
        // FreeType's monochrome hinting: strokes on whole pixels, each
        // pixel ink or not, as a character generator's.
        TTF_SetFontHinting(font.font, TTF_HINTING_MONO);
        if (auto glyphs = glyphs_at(font.font, font_file)) {
            result.glyphs_ = *glyphs;
            result.font_size_ = size;
        }
    }
    if (result.font_size_ == 0)
        throw glyph_error("the font " + font_file + " has no size at which every glyph fits " +
                          std::to_string(CELL_WIDTH) + "x" + std::to_string(CELL_HEIGHT) +
                          " pixels");
    for (int c = 0; c < 256; ++c)
        if (auto g = drawn_glyph(static_cast<uint8_t>(c))) result.glyphs_[c] = *g;
    return result;
}

}  // namespace window
