// The BIOS's variables at segment 0040h, named: the DOS build reads and
// clears them in place, and the modeled PC keeps its BIOS's keyboard state
// in the same bytes. Only what the utility or the model uses is named; the
// rest is padding to keep every field at its offset.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct __attribute__((packed)) bios_data_area {
    uint8_t ports_and_equipment[0x17];
    // Bit 0 Right Shift, 1 Left Shift, 2 Ctrl, 3 Alt held; 4 Scroll Lock,
    // 5 Num Lock, 6 Caps Lock, 7 Insert on.
    uint8_t shift_flags;
    // Bit 0 Left Ctrl, 1 Left Alt, 2 SysReq held; 3 the pause state; 4-7
    // Scroll Lock, Num Lock, Caps Lock and Insert held.
    uint8_t shift_flags_2;
    // The number typed so far on the keypad with Alt held.
    uint8_t alt_keypad;
    // The type-ahead buffer: offsets from 0040h of the next key to read and
    // of the next free word, and its 16 words (one always free).
    uint16_t buffer_head;
    uint16_t buffer_tail;
    uint16_t buffer[16];
    uint8_t diskette_state[0x49 - 0x3E];
    uint8_t video_mode;
    uint16_t video_columns;
    uint8_t video_page_state[0x60 - 0x4C];
    // The cursor shape: end line in the low byte, start line in the high.
    uint16_t cursor_shape;
    uint8_t active_page;
    // The CRT controller's index port: 3D4h in colour modes, 3B4h in mode 7.
    uint16_t crtc_port;
    uint8_t timer_and_disk_state[0x84 - 0x65];
    uint8_t rows_less_one;
    uint8_t ega_state[0x96 - 0x85];
    // Bit 0 the E1 of a Pause under way, 1 an E0 seen, 2 Right Ctrl and 3
    // Right Alt held, 4 an enhanced keyboard.
    uint8_t keyboard_flags_3;
    uint8_t keyboard_leds;
};

static_assert(offsetof(bios_data_area, shift_flags) == 0x17);
static_assert(offsetof(bios_data_area, shift_flags_2) == 0x18);
static_assert(offsetof(bios_data_area, alt_keypad) == 0x19);
static_assert(offsetof(bios_data_area, buffer_head) == 0x1A);
static_assert(offsetof(bios_data_area, buffer_tail) == 0x1C);
static_assert(offsetof(bios_data_area, buffer) == 0x1E);
static_assert(offsetof(bios_data_area, video_mode) == 0x49);
static_assert(offsetof(bios_data_area, video_columns) == 0x4A);
static_assert(offsetof(bios_data_area, cursor_shape) == 0x60);
static_assert(offsetof(bios_data_area, crtc_port) == 0x63);
static_assert(offsetof(bios_data_area, rows_less_one) == 0x84);
static_assert(offsetof(bios_data_area, keyboard_flags_3) == 0x96);
static_assert(sizeof(bios_data_area) == 0x98);

// Its segment.
constexpr uint16_t BIOS_DATA_SEGMENT = 0x40;

// The bits of shift_flags and keyboard_flags_3 the utility and the model name.
constexpr uint8_t HELD_SHIFT_CTRL_ALT = 0x0F;  // shift_flags: both Shifts, Ctrl, Alt
constexpr uint8_t PREFIX_E1_SEEN = 0x01;       // keyboard_flags_3
constexpr uint8_t PREFIX_E0_SEEN = 0x02;
constexpr uint8_t PREFIX_AND_RIGHT_KEYS = 0x0F;  // keyboard_flags_3: E1, E0, Right Ctrl, Right Alt
constexpr uint8_t PAUSE_STATE = 0x08;            // shift_flags_2
