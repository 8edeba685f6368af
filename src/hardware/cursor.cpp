#include "hardware/cursor.h"

#include <stdint.h>

#include "platform/platform.h"

namespace {

constexpr uint16_t CRTC_INDEX = 0x3D4;
constexpr uint16_t CRTC_DATA = 0x3D5;
constexpr uint8_t CURSOR_START = 0x0A;
constexpr uint8_t CURSOR_OFF = 0x20;

void set_cursor_off_bit(bool off) {
    platform::port_out(CRTC_INDEX, CURSOR_START);
    uint8_t value = platform::port_in(CRTC_DATA);
    platform::port_out(CRTC_INDEX, CURSOR_START);
    platform::port_out(CRTC_DATA, off ? (value | CURSOR_OFF) : (value & ~CURSOR_OFF & 0xFF));
}

}  // namespace

void hide_cursor() {
    set_cursor_off_bit(true);
}

void show_cursor() {
    set_cursor_off_bit(false);
}
