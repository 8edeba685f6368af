/*
 * Draws the modeled text screen into an SDL surface and reads such a picture back into characters,
 * both cell by cell over the same glyph bitmaps. Each way first checks the surface and then keeps
 * it locked while its pixels are in use, so an unsuitable one is refused before a pixel is
 * touched. Drawing expands glyph bits into two colours; reading splits a cell into at most two
 * colours and searches for a glyph with those dots. The cursor is a mask of scan lines in both
 * directions.
 */
#include "frontend/window/screen_image.h"

#include <SDL.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace window {

namespace {

constexpr int ROWS = model::text_screen::ROWS;
constexpr int COLUMNS = model::text_screen::COLUMNS;
// A scan line with all eight dots lit: drawing puts it in on cursor lines, and reading accepts no
// other difference from a glyph.
constexpr uint8_t ALL_COLUMNS = 0xFF;

// The order matters: the scale must be sound before sizes are multiplied by it, and the pointer
// before the format is read. Four bytes a pixel are needed because pixels are read and written as
// Uint32. A larger surface passes.
void check_target(const SDL_Surface* surface, int scale, const char* what) {
    const std::string why = std::string(what) + ": ";
    if (scale < 1) throw std::invalid_argument(why + "a scale of " + std::to_string(scale));
    if (surface == nullptr) throw std::invalid_argument(why + "no surface");
    if (surface->format->BytesPerPixel != 4)
        throw std::invalid_argument(why + "a surface of " +
                                    std::to_string(surface->format->BitsPerPixel) +
                                    "-bit pixels, not 32");
    if (surface->w < SCREEN_WIDTH * scale || surface->h < SCREEN_HEIGHT * scale)
        throw std::invalid_argument(why + "a surface of " + std::to_string(surface->w) + "x" +
                                    std::to_string(surface->h) + " for a screen of " +
                                    std::to_string(SCREEN_WIDTH * scale) + "x" +
                                    std::to_string(SCREEN_HEIGHT * scale));
}

// Pixels of a surface that needs locking may be used only while it is locked; the destructor
// unlocks it even when an exception leaves the scope. Copying is barred because two copies would
// unlock twice.
class surface_lock {
  public:
    explicit surface_lock(SDL_Surface* surface) : surface_(surface) {
        if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0)
            throw std::invalid_argument(std::string("cannot lock the surface: ") + SDL_GetError());
    }
    ~surface_lock() {
        if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
    }
    surface_lock(const surface_lock&) = delete;
    surface_lock& operator=(const surface_lock&) = delete;

  private:
    SDL_Surface* surface_;
};

Uint32* pixel_row(SDL_Surface* surface, int y) {
    // The pitch counts bytes and may include padding after the last pixel, so the step is made on
    // a byte pointer before the cast.
    return reinterpret_cast<Uint32*>(static_cast<uint8_t*>(surface->pixels) +
                                     static_cast<std::ptrdiff_t>(y) * surface->pitch);
}

uint32_t rgb_of(const SDL_PixelFormat* format, Uint32 pixel) {
    Uint8 r, g, b;
    SDL_GetRGB(pixel, format, &r, &g, &b);
    return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

// Brightness times 1000, in whole numbers, only for comparing: 0xFFFF55 gives 235620 and 0x0000AA
// gives 19380.
int luminance(uint32_t rgb) {
    return 299 * static_cast<int>(rgb >> 16) + 587 * static_cast<int>((rgb >> 8) & 0xFF) +
           114 * static_cast<int>(rgb & 0xFF);
}

int popcount16(uint16_t bits) {
    int n = 0;
    // Each turn clears the lowest set bit: 0x6000, 0x4000, 0, so n is 2.
    for (; bits != 0; bits &= static_cast<uint16_t>(bits - 1)) ++n;
    return n;
}

// One cell of the picture at one dot a pixel: its colours, and for each of
// them the dots of that colour, a byte a scan line as glyphs are.
struct cell_dots {
    // How many entries of the arrays are in use, in the order the colours were first met; entry 0
    // is the colour of the top left dot.
    int colours = 0;
    uint32_t colour[2] = {};
    std::array<uint8_t, CELL_HEIGHT> of_colour[2] = {};
};

std::optional<cell_dots> dots_of(SDL_Surface* image, int scale, int row, int column) {
    cell_dots dots;
    for (int y = 0; y < CELL_HEIGHT; ++y) {
        for (int x = 0; x < CELL_WIDTH; ++x) {
            const int left = (column * CELL_WIDTH + x) * scale;
            const int top = (row * CELL_HEIGHT + y) * scale;
            const Uint32 pixel = pixel_row(image, top)[left];
            // A dot is a square of scale by scale pixels of one colour.
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    if (pixel_row(image, top + dy)[left + dx] != pixel) return std::nullopt;
            const uint32_t rgb = rgb_of(image->format, pixel);
            int which = 0;
            while (which < dots.colours && dots.colour[which] != rgb) ++which;
            if (which == dots.colours) {
                // A third colour rules out a glyph, which has only a foreground and a background.
                if (dots.colours == 2) return std::nullopt;
                dots.colour[dots.colours++] = rgb;
            }
            // The leftmost dot is bit 7, so x = 3 sets 0x10.
            dots.of_colour[which][y] |= static_cast<uint8_t>(0x80 >> x);
        }
    }
    return dots;
}

// The characters in the order a tie goes to: a space before the rest.
std::array<uint8_t, 256> reading_order() {
    std::array<uint8_t, 256> order{};
    order[0] = ' ';
    int next = 1;
    for (int c = 0; c < 256; ++c)
        if (c != ' ') order[next++] = static_cast<uint8_t>(c);
    return order;
}

read_cell read_cell_at(SDL_Surface* image, const cell_glyphs& glyphs, int scale, int row,
                       int column) {
    static const auto ORDER = reading_order();
    auto dots = dots_of(image, scale, row, column);
    if (!dots) return {};
    // This must come before the search, which would take the unused second colour for a real
    // background.
    if (dots->colours == 1)
        return {.readable = true,
                .character = ' ',
                .foreground = std::nullopt,
                .background = dots->colour[0],
                .cursor_lines = 0};

    read_cell best;
    // Worse than any real rank, since a cell has at most CELL_HEIGHT cursor lines, so the first
    // fit replaces it. If nothing fits, best stays unreadable.
    std::tuple<int, int, int> best_rank{CELL_HEIGHT + 1, 0, 0};
    // Either colour may be the foreground, so both are tried. The other colour's dots are the
    // exact complement and need no comparing.
    for (int fore = 0; fore < 2; ++fore) {
        const auto& lit = dots->of_colour[fore];
        const uint32_t background = dots->colour[1 - fore];
        for (int place = 0; place < 256; ++place) {
            const uint8_t character = ORDER[place];
            const glyph& g = glyphs[character];
            uint16_t cursor = 0;
            bool fits = true;
            for (int y = 0; y < CELL_HEIGHT && fits; ++y) {
                if (g.rows[y] == lit[y]) continue;
                // Only a whole scan line of the foreground may stand over
                // the glyph, and only as the cursor's.
                fits = lit[y] == ALL_COLUMNS;
                cursor |= static_cast<uint16_t>(1u << y);
            }
            if (!fits) continue;
            // Tuples compare from the left, so luminance counts only between equal numbers of
            // cursor lines, and the place in ORDER only after that.
            const std::tuple rank{popcount16(cursor), luminance(background), place};
            if (rank >= best_rank) continue;
            best = {.readable = true,
                    .character = character,
                    .foreground = dots->colour[fore],
                    .background = background,
                    .cursor_lines = cursor};
            best_rank = rank;
        }
    }
    return best;
}

}  // namespace

uint16_t hardware_cursor::lines() const {
    if (!enabled || start > end || start >= CELL_HEIGHT) return 0;
    uint16_t bits = 0;
    // Lines past the cell are cut off: start 14 and end 20 give bits 14 and 15, 0xC000.
    for (int line = start; line <= end && line < CELL_HEIGHT; ++line)
        bits |= static_cast<uint16_t>(1u << line);
    return bits;
}

hardware_cursor cursor_of(const model::text_screen& screen, const model::crt_controller& crtc) {
    return {
        .enabled = crtc.cursor_visible(),
        .row = screen.cursor_row(),
        .column = screen.cursor_column(),
        .start = static_cast<uint8_t>(crtc.registers[CRTC_CURSOR_START] & 0x1F),
        .end = static_cast<uint8_t>(crtc.registers[CRTC_CURSOR_END] & 0x1F),
    };
}

surface_ptr make_screen_surface(int scale) {
    if (scale < 1) throw std::invalid_argument("a scale of " + std::to_string(scale));
    return surface_ptr(SDL_CreateRGBSurfaceWithFormat(
        0, SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale, 32, SDL_PIXELFORMAT_XRGB8888));
}

void draw_screen(SDL_Surface* target, const model::text_screen& screen,
                 const hardware_cursor& cursor, const cell_glyphs& glyphs, int scale) {
    check_target(target, scale, "draw_screen");
    // Mapped once here, so that the loops below only copy ready pixel values in the target's own
    // format.
    Uint32 colours[16];
    for (int i = 0; i < 16; ++i)
        colours[i] = SDL_MapRGB(target->format, static_cast<Uint8>(TEXT_COLOURS[i] >> 16),
                                static_cast<Uint8>(TEXT_COLOURS[i] >> 8),
                                static_cast<Uint8>(TEXT_COLOURS[i]));
    const uint16_t cursor_lines = cursor.lines();

    surface_lock lock(target);
    // One scan line of one cell, already widened by the scale; it is built once and copied to
    // scale pixel rows.
    std::vector<Uint32> line(static_cast<std::size_t>(CELL_WIDTH) * scale);
    for (int row = 0; row < ROWS; ++row) {
        for (int column = 0; column < COLUMNS; ++column) {
            const auto cell = screen.at(row, column);
            const glyph& g = glyphs[cell.character];
            const Uint32 fore = colours[cell.attribute & 0x0F];
            // Attribute 0x1E, for example, gives colour 14 on colour 1.
            const Uint32 back = colours[cell.attribute >> 4];
            const bool has_cursor = row == cursor.row && column == cursor.column;
            for (int y = 0; y < CELL_HEIGHT; ++y) {
                uint8_t bits = g.rows[y];
                // The glyph's bits are replaced, not inverted, so its dots vanish under the
                // cursor.
                if (has_cursor && (cursor_lines >> y & 1)) bits = ALL_COLUMNS;
                for (int x = 0; x < CELL_WIDTH; ++x) {
                    const Uint32 colour = (bits >> (CELL_WIDTH - 1 - x)) & 1 ? fore : back;
                    for (int dx = 0; dx < scale; ++dx) line[x * scale + dx] = colour;
                }
                const int top = (row * CELL_HEIGHT + y) * scale;
                for (int dy = 0; dy < scale; ++dy)
                    std::copy(line.begin(), line.end(),
                              pixel_row(target, top + dy) + column * CELL_WIDTH * scale);
            }
        }
    }
}

// A cell that cannot be read is marked so in its own entry and does not stop the others; only an
// unsuitable surface or a failed lock throws.
read_screen read_back(SDL_Surface* image, const cell_glyphs& glyphs, int scale) {
    check_target(image, scale, "read_back");
    surface_lock lock(image);
    read_screen cells;
    for (int row = 0; row < ROWS; ++row)
        for (int column = 0; column < COLUMNS; ++column)
            cells[row][column] = read_cell_at(image, glyphs, scale, row, column);
    return cells;
}

}  // namespace window
