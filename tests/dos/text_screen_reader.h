// Reads the 80x25 text screen back from a screenshot of DOSBox's window:
// 640x400 pixels of 8x16 cells, each cell matched against a glyph atlas
// taken from the calibration program's screen.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dos_test {

struct image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Parse a binary PPM (P6).
std::optional<image> parse_ppm(const std::string& bytes);

using cell_mask = std::array<uint8_t, 16>;  // one byte per pixel row, bit 7 leftmost

cell_mask mask_of(const image& shot, int row, int column);

class glyph_atlas {
  public:
    // From the calibration screen: character c at row 2 + c / 32, column
    // 8 + (c % 32) * 2.
    static glyph_atlas from_calibration(const image& shot);

    // The character whose glyph this is; a cell under the cursor is tried
    // again without the cursor's lines. '?' when unknown.
    uint8_t character(const cell_mask& mask) const;
    std::size_t size() const { return codes_.size(); }

  private:
    std::map<cell_mask, uint8_t> codes_;
};

// The atlas from the calibration program's screen (CALIBRATION_BATCH run on
// a machine), waiting until `picture` shows the whole of it; throws if it
// never does.
constexpr const char* CALIBRATION_BATCH = "@ECHO OFF\r\nCP437.COM\r\n";
glyph_atlas calibrated_atlas(const std::function<std::optional<image>()>& picture);

// The screen as 25 rows of code page 437 bytes, trailing spaces dropped.
std::vector<std::string> read_screen(const image& shot, const glyph_atlas& atlas);

}  // namespace dos_test
