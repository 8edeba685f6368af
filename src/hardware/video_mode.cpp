#include "hardware/video_mode.h"

#include <stdint.h>

#include "platform/platform.h"
#include "program_state.h"

namespace {

constexpr uint8_t COLOUR_TEXT_80 = 3;
constexpr uint8_t MONO_TEXT_80 = 7;

video_mode_state& video() {
    return run_state().video;
}

}  // namespace

void use_80_column_text_mode() {
    uint16_t current = platform::bios_video_mode();
    // Bit 7 only tells that the last mode set kept the screen's contents.
    uint8_t mode = current & 0x7F;
    // Modes 0-3 and 7 are text; 0 and 1 have 40 columns.
    bool text = mode <= COLOUR_TEXT_80 || mode == MONO_TEXT_80;
    video().mode_changed = !text || current >> 8 != 80;
    if (!video().mode_changed) return;
    video().users_mode = mode;
    video().users_cursor_shape = platform::bios_cursor_shape();
    platform::bios_set_video_mode(COLOUR_TEXT_80);
}

void restore_video_mode() {
    if (!video().mode_changed) return;
    video().mode_changed = false;
    platform::bios_set_video_mode(video().users_mode);
    platform::bios_set_cursor_shape(video().users_cursor_shape);
}
