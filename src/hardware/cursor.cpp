#include "hardware/cursor.h"

#include <stdint.h>

#include "platform/platform.h"

namespace {

constexpr uint16_t CRTC_INDEX = 0x3D4;
constexpr uint16_t CRTC_DATA = 0x3D5;
constexpr uint8_t CURSOR_START = 0x0A;
constexpr uint8_t CURSOR_OFF = 0x20;
// A start line with bit 5 set: every BIOS takes it as "no cursor".
constexpr uint16_t BIOS_CURSOR_OFF_SHAPE = 0x2000;

uint16_t shape_before_hiding = 0;

void set_cursor_off_bit(bool off) {
    platform::port_out(CRTC_INDEX, CURSOR_START);
    uint8_t value = platform::port_in(CRTC_DATA);
    platform::port_out(CRTC_INDEX, CURSOR_START);
    platform::port_out(CRTC_DATA, off ? (value | CURSOR_OFF) : (value & ~CURSOR_OFF & 0xFF));
}

}  // namespace

// Bit 5 of an EGA's cursor start register does not switch the cursor off,
// and an EGA or CGA controller cannot be read back: there the BIOS sets the
// shape, and the shape it kept is put back.
void hide_cursor() {
    if (platform::video_is_vga_class()) return set_cursor_off_bit(true);
    shape_before_hiding = platform::bios_cursor_shape();
    platform::bios_set_cursor_shape(BIOS_CURSOR_OFF_SHAPE);
}

void show_cursor() {
    if (platform::video_is_vga_class()) return set_cursor_off_bit(false);
    platform::bios_set_cursor_shape(shape_before_hiding);
}
