// The glyph calibration of the DOS machines that are read from pictures:
// a picture drawn while CP437.COM was still writing its table must not
// become the atlas, or every later screen reads wrong.
#include <gtest/gtest.h>

#include "dos/text_screen_reader.h"

namespace {

using dos_test::image;

// A picture of 80x25 cells of 8x16 pixels with CP437.COM's table, each
// character a glyph of its own (its code in rows 4 and 5, a frame in row 2)
// but for those a font draws blank; only the first `written` characters.
image calibration_picture(int written) {
    image shot;
    shot.width = 80 * 8;
    shot.height = 25 * 16;
    shot.rgb.assign(static_cast<std::size_t>(shot.width) * shot.height * 3, 0);
    auto light = [&](int x, int y) {
        auto at = (static_cast<std::size_t>(y) * shot.width + x) * 3;
        shot.rgb[at] = shot.rgb[at + 1] = shot.rgb[at + 2] = 0xAA;
    };
    for (int c = 0; c < written; ++c) {
        if (c == 0x00 || c == 0x20 || c == 0xFF) continue;
        int left = (8 + (c % 32) * 2) * 8, top = (2 + c / 32) * 16;
        for (int x = 0; x < 8; ++x) {
            light(left + x, top + 2);
            if (c & (0x80 >> x)) light(left + x, top + 4);
            if (~c & (0x80 >> x)) light(left + x, top + 5);
        }
    }
    return shot;
}

TEST(GlyphCalibration, WaitsForTheWholeTable) {
    // Most of the table is there, enough glyphs to pass for a whole one.
    const image pictures[] = {calibration_picture(240), calibration_picture(250),
                              calibration_picture(256)};
    std::size_t looks = 0;
    auto atlas = dos_test::calibrated_atlas([&]() -> std::optional<image> {
        return pictures[std::min(looks++, std::size(pictures) - 1)];
    });
    EXPECT_EQ(looks, 3u);
    auto whole = calibration_picture(256);
    for (int c : {0x41, 0xFC, 0xFE})
        EXPECT_EQ(atlas.character(dos_test::mask_of(whole, 2 + c / 32, 8 + (c % 32) * 2)), c);
}

}  // namespace
