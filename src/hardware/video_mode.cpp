#include "hardware/video_mode.h"

#include <stdint.h>

#include "platform/platform.h"

namespace {

constexpr uint8_t COLOUR_TEXT_80 = 3;
constexpr uint8_t MONO_TEXT_80 = 7;

bool mode_changed = false;
uint8_t users_mode = 0;
uint16_t users_cursor_shape = 0;

}  // namespace

void use_80_column_text_mode() {
    uint16_t current = platform::bios_video_mode();
    // Bit 7 only tells that the last mode set kept the screen's contents.
    uint8_t mode = current & 0x7F;
    // Modes 0-3 and 7 are text; 0 and 1 have 40 columns.
    bool text = mode <= COLOUR_TEXT_80 || mode == MONO_TEXT_80;
    mode_changed = !text || current >> 8 != 80;
    if (!mode_changed) return;
    users_mode = mode;
    users_cursor_shape = platform::bios_cursor_shape();
    platform::bios_set_video_mode(COLOUR_TEXT_80);
}

void restore_video_mode() {
    if (!mode_changed) return;
    mode_changed = false;
    platform::bios_set_video_mode(users_mode);
    platform::bios_set_cursor_shape(users_cursor_shape);
}
