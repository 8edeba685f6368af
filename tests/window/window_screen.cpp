// The text a dump of ballsetup's window shows, read back cell by cell with
// the window's own reader, so that a test sees what a person would: the
// pixels the X server holds, not the program's idea of its screen.
//
//   window_screen DUMP    (an xwd dump of the window alone, no frame)
//
// Prints the 25 rows, 80 cells each, in UTF-8; a cell that is no glyph in
// two colours prints as U+FFFD, so that a picture half drawn or drawn at
// another scale cannot pass for text. Status 0; 1 with one line on
// standard error where the file is no dump this can read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/window/cell_glyphs.h"
#include "frontend/window/screen_image.h"
#include "platform/model/cp437.h"

namespace {

// X11's XWDFileHeader: 25 CARD32 fields, most significant byte first
// whatever the machine that wrote it.
enum field : int {
    HEADER_SIZE,
    FILE_VERSION,
    PIXMAP_FORMAT,
    PIXMAP_DEPTH,
    PIXMAP_WIDTH,
    PIXMAP_HEIGHT,
    XOFFSET,
    IMAGE_BYTE_ORDER,
    BITMAP_UNIT,
    BITMAP_BIT_ORDER,
    BITMAP_PAD,
    BITS_PER_PIXEL,
    BYTES_PER_LINE,
    VISUAL_CLASS,
    RED_MASK,
    GREEN_MASK,
    BLUE_MASK,
    BITS_PER_RGB,
    COLORMAP_ENTRIES,
    NCOLORS,
    FIELDS = 25,
};
constexpr uint32_t XWD_FILE_VERSION = 7;
constexpr uint32_t Z_PIXMAP = 2;
constexpr uint32_t TRUE_COLOR = 4, DIRECT_COLOR = 5;
constexpr std::size_t COLOR_ENTRY_SIZE = 12;  // XWDColor: CARD32 pixel, CARD16 r g b, flags, pad

std::vector<uint8_t> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot open ") + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t big_endian(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

uint32_t big_endian16(const uint8_t* p) {
    return (uint32_t{p[0]} << 8) | p[1];
}

// One channel of the pixels: where its mask puts it, and the 0-255 value
// of each of its levels. A TrueColor visual's levels are a straight ramp;
// a DirectColor one's (Xvfb's default at depth 24) go through the
// colormap, which xwd saves as an entry for each level.
struct channel {
    uint32_t mask = 0;
    int shift = 0;
    std::vector<int> level;  // -1 where the colormap has none

    channel(uint32_t m, const char* name) : mask(m) {
        if (mask == 0) throw std::runtime_error(std::string("a ") + name + " mask of 0");
        while (!(mask >> shift & 1)) ++shift;
        const uint32_t top = mask >> shift;
        if (top > 0xFFFF) throw std::runtime_error(std::string("a ") + name + " mask too wide");
        for (uint32_t v = 0; v <= top; ++v) level.push_back(static_cast<int>(v * 255 / top));
    }
    uint32_t index(uint32_t pixel) const { return (pixel & mask) >> shift; }
    uint32_t of(uint32_t pixel) const {
        const int value = level[index(pixel)];
        if (value < 0) throw std::runtime_error("a pixel the colormap has no colour for");
        return static_cast<uint32_t>(value);
    }
};

window::surface_ptr surface_of(const std::vector<uint8_t>& dump) {
    if (dump.size() < FIELDS * 4) throw std::runtime_error("shorter than an xwd header");
    uint32_t h[FIELDS];
    for (int i = 0; i < FIELDS; ++i) h[i] = big_endian(&dump[i * 4]);
    if (h[HEADER_SIZE] < FIELDS * 4) throw std::runtime_error("a header shorter than its fields");
    if (h[FILE_VERSION] != XWD_FILE_VERSION)
        throw std::runtime_error("xwd file version " + std::to_string(h[FILE_VERSION]));
    if (h[PIXMAP_FORMAT] != Z_PIXMAP)
        throw std::runtime_error("pixmap format " + std::to_string(h[PIXMAP_FORMAT]) +
                                 ", not ZPixmap");
    if (h[VISUAL_CLASS] != TRUE_COLOR && h[VISUAL_CLASS] != DIRECT_COLOR)
        throw std::runtime_error("visual class " + std::to_string(h[VISUAL_CLASS]) +
                                 ", not TrueColor or DirectColor");
    const uint32_t bits = h[BITS_PER_PIXEL];
    if (bits != 24 && bits != 32)
        throw std::runtime_error(std::to_string(bits) + " bits a pixel, not 24 or 32");
    const uint32_t width = h[PIXMAP_WIDTH], height = h[PIXMAP_HEIGHT];
    const uint32_t line = h[BYTES_PER_LINE], bytes = bits / 8;
    if (width > 1u << 15 || height > 1u << 15 || line < width * bytes)
        throw std::runtime_error("a picture of " + std::to_string(width) + "x" +
                                 std::to_string(height) + " in lines of " + std::to_string(line) +
                                 " bytes");
    const std::size_t start =
        std::size_t{h[HEADER_SIZE]} + std::size_t{h[NCOLORS]} * COLOR_ENTRY_SIZE;
    if (start > dump.size() || (dump.size() - start) / line < height)
        throw std::runtime_error("the pixels are cut short");

    channel red(h[RED_MASK], "red"), green(h[GREEN_MASK], "green"), blue(h[BLUE_MASK], "blue");
    if (h[VISUAL_CLASS] == DIRECT_COLOR) {
        if (h[NCOLORS] == 0) throw std::runtime_error("a DirectColor dump without its colormap");
        for (channel* c : {&red, &green, &blue}) std::fill(c->level.begin(), c->level.end(), -1);
        for (uint32_t i = 0; i < h[NCOLORS]; ++i) {
            const uint8_t* entry = &dump[h[HEADER_SIZE] + std::size_t{i} * COLOR_ENTRY_SIZE];
            const uint32_t pixel = big_endian(entry);
            red.level[red.index(pixel)] = static_cast<int>(big_endian16(entry + 4) >> 8);
            green.level[green.index(pixel)] = static_cast<int>(big_endian16(entry + 6) >> 8);
            blue.level[blue.index(pixel)] = static_cast<int>(big_endian16(entry + 8) >> 8);
        }
    }

    window::surface_ptr surface(SDL_CreateRGBSurfaceWithFormat(
        0, static_cast<int>(width), static_cast<int>(height), 32, SDL_PIXELFORMAT_XRGB8888));
    if (!surface) throw std::runtime_error(std::string("no surface: ") + SDL_GetError());
    const bool most_first = h[IMAGE_BYTE_ORDER] != 0;  // MSBFirst
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* in = &dump[start + std::size_t{y} * line];
        auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                std::ptrdiff_t{surface->pitch} * y);
        for (uint32_t x = 0; x < width; ++x, in += bytes) {
            uint32_t pixel = 0;
            for (uint32_t b = 0; b < bytes; ++b)
                pixel |= uint32_t{in[most_first ? b : bytes - 1 - b]} << (8 * (bytes - 1 - b));
            out[x] = red.of(pixel) << 16 | green.of(pixel) << 8 | blue.of(pixel);
        }
    }
    return surface;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_screen DUMP.xwd\n");
        return 2;
    }
    try {
        auto surface = surface_of(read_file(argv[1]));
        // The window's scale is the whole number of pixels a dot takes: the
        // program sizes its window to the screen at that scale.
        const int scale = surface->w / window::SCREEN_WIDTH;
        if (scale < 1 || surface->h < window::SCREEN_HEIGHT * scale)
            throw std::runtime_error("a window of " + std::to_string(surface->w) + "x" +
                                     std::to_string(surface->h) + " holds no whole screen");
        const auto glyphs = window::cell_glyphs::load();
        const auto cells = window::read_back(surface.get(), glyphs, scale);
        std::string text;
        for (const auto& row : cells) {
            for (const auto& cell : row) {
                if (cell.readable)
                    text += model::cp437_to_utf8(std::string(1, static_cast<char>(cell.character)));
                else
                    text += "\xEF\xBF\xBD";
            }
            text += '\n';
        }
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "window_screen: %s: %s\n", argv[1], e.what());
        return 1;
    }
}
