#include "hardware/cursor.h"

#include <stdint.h>

#include "hardware/video_mode.h"
#include "platform/pc_ports.h"
#include "platform/platform.h"
#include "program_state.h"

namespace {

// A start line with bit 5 set: every BIOS takes it as "no cursor".
constexpr uint16_t BIOS_CURSOR_OFF_SHAPE = 0x2000;

// The controller sits at 3D4h in colour modes and at 3B4h in the mono
// mode 7, a VGA's too: the BIOS keeps the one in use. Inlined into both
// callers: out of line, its register saves and moves cost SETUP.COM 11
// bytes more than the second copy.
__attribute__((always_inline)) inline void set_cursor_off_bit(uint8_t off) {
    uint16_t index = platform::bios_crtc_port();
    uint16_t data = index + 1;
    platform::port_out(index, CRTC_CURSOR_START);
    uint8_t value = platform::port_in(data);
    platform::port_out(index, CRTC_CURSOR_START);
    platform::port_out(data, (value & ~CRTC_CURSOR_OFF & 0xFF) | off);
}

}  // namespace

// Bit 5 of an EGA's cursor start register does not switch the cursor off,
// and an EGA or CGA controller cannot be read back: there the BIOS sets the
// shape, and the shape it kept is put back.
// Out of line although called once: inlined into SETUP.COM's main, it
// packs 5 bytes larger.
__attribute__((noinline)) void hide_cursor() {
    use_80_column_text_mode();
    if (platform::video_is_vga_class()) return set_cursor_off_bit(CRTC_CURSOR_OFF);
    run_state().cursor.shape_before_hiding = platform::bios_cursor_shape();
    platform::bios_set_cursor_shape(BIOS_CURSOR_OFF_SHAPE);
}

void show_cursor() {
    if (platform::video_is_vga_class())
        set_cursor_off_bit(0);
    else
        platform::bios_set_cursor_shape(run_state().cursor.shape_before_hiding);
    restore_video_mode();
}
