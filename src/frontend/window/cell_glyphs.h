// The picture of each code page 437 character in a text cell of 8 by 16
// pixels, one colour on another.
//
// 8 columns, not the VGA's 9: the ninth column of a VGA cell is blank
// except for C0h-DFh, so the shades (B0h-B2h) cannot tile across it, and
// DejaVu Sans Mono at the size whose every glyph fits 16 rows (13 px) is
// 8 pixels wide. The line-drawing, block and shade characters are drawn
// from their shapes, so that the lines of neighbouring cells meet exactly
// and the shades tile; every other character is DejaVu Sans Mono's glyph
// for its Unicode character, rendered by FreeType with its monochrome
// hinting, read from the font file at run time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace window {

inline constexpr int CELL_WIDTH = 8;
inline constexpr int CELL_HEIGHT = 16;

// One scan line a byte, the top line first; bit 7 is the leftmost column,
// as in the PC's character generators.
struct glyph {
    std::array<uint8_t, CELL_HEIGHT> rows{};

    bool lit(int x, int y) const { return (rows[y] >> (CELL_WIDTH - 1 - x)) & 1; }
    // at(): without the bound in sight, GCC 12's vectorised line loops warn
    // of stores past the glyph.
    void light(int x, int y) {
        rows.at(static_cast<std::size_t>(y)) |= static_cast<uint8_t>(0x80 >> x);
    }
    bool operator==(const glyph&) const = default;
};

// The font file Debian's fonts-dejavu-core installs.
inline constexpr const char* DEJAVU_SANS_MONO =
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// The glyphs could not be made: the message names the file and why.
class glyph_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What a line-drawing character has towards each edge of its cell.
enum class line : uint8_t { none, single, doubled };
struct line_arms {
    line up, down, left, right;
};
// The arms of B3h-DAh; nothing for any other character.
std::optional<line_arms> box_arms(uint8_t character);

// The glyphs of the characters drawn from their shapes: the lines
// (B3h-DAh), the blocks (DBh-DFh) and the shades (B0h-B2h); nothing for
// the rest.
std::optional<glyph> drawn_glyph(uint8_t character);

class cell_glyphs {
  public:
    // All 256: the drawn ones, and the rest rendered from the font file.
    // Throws glyph_error where the file cannot be read, is not a font, has
    // no glyph for one of the characters or none that fits the cell.
    static cell_glyphs load(const std::string& font_file = DEJAVU_SANS_MONO);

    const glyph& operator[](uint8_t character) const { return glyphs_[character]; }
    // The font's pixel size the glyphs were rendered at.
    int font_size() const { return font_size_; }

  private:
    cell_glyphs() = default;

    std::array<glyph, 256> glyphs_{};
    int font_size_ = 0;
};

}  // namespace window
