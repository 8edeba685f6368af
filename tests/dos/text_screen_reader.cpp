#include "text_screen_reader.h"

#include <sstream>
#include <stdexcept>

#include "dos_machine.h"

namespace dos_test {

namespace {
constexpr int CELL_W = 8, CELL_H = 16;
}

std::optional<image> parse_ppm(const std::string& bytes) {
    std::istringstream in(bytes);
    // Header fields, with comment lines ("# ...") between them skipped.
    auto field = [&in]() {
        std::string word;
        while (in >> word && word[0] == '#') {
            std::string rest;
            std::getline(in, rest);
        }
        return word;
    };
    std::string magic = field();
    image img;
    int maxval = 0;
    try {
        img.width = std::stoi(field());
        img.height = std::stoi(field());
        maxval = std::stoi(field());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (magic != "P6" || maxval != 255 || img.width <= 0 || img.height <= 0) return std::nullopt;
    in.get();
    img.rgb.resize(static_cast<std::size_t>(img.width) * img.height * 3);
    in.read(reinterpret_cast<char*>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
    if (!in) return std::nullopt;
    return img;
}

cell_mask mask_of(const image& shot, int row, int column) {
    cell_mask mask{};
    for (int y = 0; y < CELL_H; ++y) {
        for (int x = 0; x < CELL_W; ++x) {
            std::size_t at =
                (static_cast<std::size_t>(row * CELL_H + y) * shot.width + column * CELL_W + x) * 3;
            int brightness = shot.rgb[at] + shot.rgb[at + 1] + shot.rgb[at + 2];
            if (brightness > 3 * 0x40) mask[y] |= static_cast<uint8_t>(0x80 >> x);
        }
    }
    return mask;
}

glyph_atlas glyph_atlas::from_calibration(const image& shot) {
    glyph_atlas atlas;
    cell_mask blank{};
    atlas.codes_[blank] = ' ';
    for (int c = 0; c < 256; ++c) {
        cell_mask mask = mask_of(shot, 2 + c / 32, 8 + (c % 32) * 2);
        atlas.codes_.emplace(mask, static_cast<uint8_t>(c));
    }
    return atlas;
}

uint8_t glyph_atlas::character(const cell_mask& mask) const {
    auto found = codes_.find(mask);
    if (found != codes_.end()) return found->second;
    // The BIOS text cursor covers scan lines 13 and 14 of a 16-line cell.
    cell_mask without_cursor = mask;
    without_cursor[13] = without_cursor[14] = 0;
    found = codes_.find(without_cursor);
    return found != codes_.end() ? found->second : '?';
}

std::vector<std::string> read_screen(const image& shot, const glyph_atlas& atlas) {
    std::vector<std::string> rows;
    for (int r = 0; r < 25; ++r) {
        std::string text;
        for (int c = 0; c < 80; ++c)
            text.push_back(static_cast<char>(atlas.character(mask_of(shot, r, c))));
        text.erase(text.find_last_not_of(' ') + 1);
        rows.push_back(text);
    }
    return rows;
}

namespace {

// Every character of the table shows something but the three that code
// pages 437 and 850 draw blank (00h, 20h, FFh). A picture drawn while
// CP437.COM was still writing the table has blanks where it had not got
// to yet, and an atlas taken from it reads those characters as '?'.
bool table_complete(const image& shot) {
    for (int c = 0; c < 256; ++c) {
        if (c == 0x00 || c == 0x20 || c == 0xFF) continue;
        if (mask_of(shot, 2 + c / 32, 8 + (c % 32) * 2) == cell_mask{}) return false;
    }
    return true;
}

}  // namespace

glyph_atlas calibrated_atlas(const std::function<std::optional<image>()>& picture) {
    std::optional<glyph_atlas> atlas;
    wait_until([&] {
        auto shown = picture();
        if (!shown || !table_complete(*shown)) return false;
        atlas = glyph_atlas::from_calibration(*shown);
        // Code page 437 has about 250 distinct glyphs; fewer means the
        // calibration screen is not up yet.
        return atlas->size() > 200;
    });
    if (!atlas || atlas->size() <= 200)
        throw std::runtime_error("the calibration screen never appeared");
    return *atlas;
}

}  // namespace dos_test
