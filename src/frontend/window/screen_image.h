// The modeled text screen as a picture: each cell's glyph in its
// attribute's colours, and the hardware cursor as the CRT controller
// shapes it, at a whole number of pixels to a dot. And the way back, for
// tests: the characters, colours and cursor lines read from a picture.
#pragma once

#include <SDL_surface.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "frontend/window/cell_glyphs.h"
#include "platform/model/devices.h"
#include "platform/model/text_screen.h"

namespace window {

inline constexpr int SCREEN_WIDTH = model::text_screen::COLUMNS * CELL_WIDTH;  // 640
inline constexpr int SCREEN_HEIGHT = model::text_screen::ROWS * CELL_HEIGHT;   // 400

// The 16 colours of the CGA's and the VGA's text modes, as 0xRRGGBB: the
// low intensity ones at two thirds, the high ones with a third added, and
// colour 6 brown, its green halved, as IBM's colour monitor shows it.
inline constexpr uint32_t TEXT_COLOURS[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// An attribute's colours with blinking off: bit 7 makes the background
// bright instead of the character blink, so any of the 16 can be behind.
inline constexpr uint32_t foreground_of(uint8_t attribute) {
    return TEXT_COLOURS[attribute & 0x0F];
}
inline constexpr uint32_t background_of(uint8_t attribute) {
    return TEXT_COLOURS[attribute >> 4];
}

// The hardware cursor: where it is and the scan lines it covers, from the
// CRT controller's cursor start register (bit 5 turns it off) and end
// register (bits 0-4 of each; the end register's skew is not modelled).
struct hardware_cursor {
    bool enabled = false;
    int row = 0, column = 0;
    uint8_t start = 0, end = 0;

    // The lines drawn, bit n for scan line n: start to end, within the
    // cell. A start past the end shows nothing, as on the VGA.
    uint16_t lines() const;
};

hardware_cursor cursor_of(const model::text_screen& screen, const model::crt_controller& crtc);

struct surface_deleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using surface_ptr = std::unique_ptr<SDL_Surface, surface_deleter>;

// A surface of SDL_PIXELFORMAT_XRGB8888 the size of the screen at this
// scale (1 and up); null where SDL cannot make one (SDL_GetError says).
surface_ptr make_screen_surface(int scale);

// Draws every cell into the top left of `target`, a surface of any 32-bit
// format at least SCREEN_WIDTH * scale by SCREEN_HEIGHT * scale, and the
// cursor's lines over its cell in that cell's foreground; a caller that
// blinks the cursor passes it disabled for the off half. Throws
// std::invalid_argument for a target it cannot draw into.
void draw_screen(SDL_Surface* target, const model::text_screen& screen,
                 const hardware_cursor& cursor, const cell_glyphs& glyphs, int scale);

// --- Reading a picture back ---------------------------------------------------

struct read_cell {
    // False where the cell's pixels are no glyph in two colours at this
    // scale; the rest is then meaningless.
    bool readable = false;
    uint8_t character = 0;
    std::optional<uint32_t> foreground;  // 0xRRGGBB; nothing for a blank cell
    uint32_t background = 0;
    uint16_t cursor_lines = 0;  // scan lines in the foreground where the glyph has none
};

using read_screen =
    std::array<std::array<read_cell, model::text_screen::COLUMNS>, model::text_screen::ROWS>;

// Each cell of a picture drawn at `scale` as the glyph that draws it,
// exactly, in a foreground and a background colour, with any whole scan
// lines of foreground over it taken for the cursor's. Where more than one
// reading fits, the one with the fewest cursor lines wins, then the one
// on the darker background (▀ in yellow on blue, not ▄ in blue on
// yellow), then a space, then the lowest code: a cell of one colour is a
// space on that colour, though █ would draw it too.
read_screen read_back(SDL_Surface* image, const cell_glyphs& glyphs, int scale);

}  // namespace window
