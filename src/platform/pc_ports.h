// The PC's I/O ports and the bits of them that the utility and the model
// use, named once for the DOS build and the model alike, as
// bios_data_area.h names the BIOS's variables.
#pragma once

#include <stdint.h>

// The keyboard controller: the byte the keyboard sent, and the system
// control port, whose bit 7 pulsed high then low acknowledges it (PC/XT).
constexpr uint16_t KEYBOARD_DATA = 0x60;
constexpr uint16_t SYSTEM_CONTROL = 0x61;
constexpr uint8_t KEYBOARD_ACK = 0x80;

// The 8259 interrupt controller: its command port, which takes the
// non-specific end of interrupt, and its mask, whose bit 1 is IRQ 1, the
// keyboard's.
constexpr uint16_t PIC_COMMAND = 0x20;
constexpr uint16_t PIC_MASK = 0x21;
constexpr uint8_t NON_SPECIFIC_EOI = 0x20;
constexpr uint8_t KEYBOARD_IRQ_BIT = 0x02;

// The CRT controller's index port (its data port is the next one): at
// 3D4h in colour modes, at 3B4h in the mono mode 7. Its cursor start
// register, whose bit 5 switches the cursor off, and its end register.
constexpr uint16_t CRTC_COLOUR_INDEX = 0x3D4;
constexpr uint16_t CRTC_MONO_INDEX = 0x3B4;
constexpr uint8_t CRTC_CURSOR_START = 0x0A;
constexpr uint8_t CRTC_CURSOR_END = 0x0B;
constexpr uint8_t CRTC_CURSOR_OFF = 0x20;

// The interrupt vectors the utility hooks, and where each sits in the
// vector table at 0000:0000: IRQ 1's, and the BIOS's keyboard intercept
// (int 15h, function 4Fh).
constexpr uint8_t KEYBOARD_VECTOR = 0x09;
constexpr uint8_t KEYBOARD_INTERCEPT_VECTOR = 0x15;
constexpr uint16_t vector_offset(uint8_t vector) {
    return static_cast<uint16_t>(vector * 4);
}
