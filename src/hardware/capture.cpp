#include "hardware/capture.h"

#include "platform/pc_ports.h"
#include "program_state.h"

namespace {

constexpr uint8_t E0_PREFIX = 0xE0;
// Pause is the one key whose make runs on past the code offered:
// E1 1D 45 E1 9D C5, and the keyboard sends every byte of it.
constexpr uint8_t PAUSE_PREFIX = 0xE1;
constexpr int16_t PAUSE_BYTES_AFTER_PREFIX = 5;
constexpr uint8_t LEFT_SHIFT = 0x2A;
constexpr uint8_t BREAK_BIT = 0x80;

capture_state& capture() {
    return run_state().capture;
}

}  // namespace

void keyboard_capture_isr() {
    // Interrupts are off from the processor's entry on: nothing here may
    // enable them before the end of interrupt.
    uint8_t scan = platform::port_in(KEYBOARD_DATA);
    // The acknowledge pulse: bit 7 of port 61h high, then low, the other
    // bits written back as read.
    uint8_t port_value = platform::port_in(SYSTEM_CONTROL) | KEYBOARD_ACK;
    platform::port_out(SYSTEM_CONTROL, port_value);
    platform::port_out(SYSTEM_CONTROL, port_value & ~KEYBOARD_ACK & 0xFF);

    // Any five bytes end the count, so no byte lost or garbled can leave
    // it running; the second E1 of a Pause is one of the five.
    int16_t pause_left = capture().pause_bytes_left;
    if (pause_left > 0)
        capture().pause_bytes_left = pause_left - 1;
    else if (scan == PAUSE_PREFIX)
        capture().pause_bytes_left = PAUSE_BYTES_AFTER_PREFIX;

    // With Num Lock on, grey cursor keys arrive as E0 2A E0 <key>: the
    // prefixed 2A is a fake shift and must never be offered as Left Shift.
    if (scan == LEFT_SHIFT && capture().e0_prefix_seen != 0) scan = LEFT_SHIFT | BREAK_BIT;
    capture().e0_prefix_seen = scan == E0_PREFIX ? 1 : 0;

    // Flag first, code second: the main line never sees the two apart,
    // since this whole run is one indivisible step to it.
    if (scan < BREAK_BIT) {
        capture().key_ready = 1;
        capture().captured_code = scan;
    } else {
        capture().key_ready = 0;
        capture().captured_code = 0;
    }

    platform::port_out(PIC_COMMAND, NON_SPECIFIC_EOI);
    platform::enable_interrupts();
}

namespace {

// With IRQ 1 masked at the interrupt controller a keyboard byte waits there,
// whoever holds vector 9 and whatever the interrupt flag: the change of
// vector and the BIOS's state around it are one step to the keyboard.
void hold_keyboard_bytes() {
    platform::port_out(PIC_MASK, platform::port_in(PIC_MASK) | KEYBOARD_IRQ_BIT);
}
void pass_keyboard_bytes() {
    platform::port_out(PIC_MASK, platform::port_in(PIC_MASK) & ~KEYBOARD_IRQ_BIT & 0xFF);
}

// With keyboard bytes held: vector 9 to `handler`, the BIOS's state at a
// key's start with no modifier held. Answers whether the BIOS had just seen
// an E0.
bool hand_over_to(platform::far_pointer handler) {
    platform::set_keyboard_vector(handler);
    bool e0_seen = platform::release_held_modifiers();
    pass_keyboard_bytes();
    return e0_seen;
}

}  // namespace

void withdraw_captured_code() {
    capture().key_ready = 0;
}

void install_capture() {
    // A make code left over from an earlier capture must not fill this
    // capture's first slot.
    withdraw_captured_code();
    // From here until the vector is back no break request may end the
    // program: the vector would be left pointing into freed memory.
    platform::ignore_break_requests();
    // The stream changes hands between two bytes: a key whose E0 the BIOS
    // has seen ends at the capture, as the BIOS would have ended it (its E0 2A is
    // the fake shift, not Left Shift), and the BIOS keeps no prefix, so
    // the next byte it gets after the capture starts a key. The rest of a
    // Pause under way is no key to the capture; at most its E1 starts the
    // count of five, which the next keys' bytes end.
    hold_keyboard_bytes();
    capture().saved_kbd_vector = platform::get_keyboard_vector();
    capture().e0_prefix_seen =
        hand_over_to(platform::interrupt_entry(&keyboard_capture_isr)) ? 1 : 0;
}

void remove_capture() {
    // The stream goes back to the BIOS only between two keys: after an E0
    // its code byte, and after a Pause's E1 the rest of its six bytes, still
    // come to the capture (the keyboard sends them at once; DOSBox the
    // last three of a Pause when it is let go). The BIOS would take a lone
    // 1D for Left Ctrl, or a lone 45 for Num Lock. Releases of Shift, Ctrl
    // or Alt that came during the capture went to the handler, not to the
    // BIOS, which would count those keys as held from now on; they are
    // cleared before the BIOS receives bytes again, so a release held back
    // meanwhile lands on cleared flags.
    hold_keyboard_bytes();
    while ((capture().e0_prefix_seen | capture().pause_bytes_left) != 0) {
        pass_keyboard_bytes();
        platform::busy_wait_pass();
        hold_keyboard_bytes();
    }
    hand_over_to(capture().saved_kbd_vector);
    platform::restore_break_requests();
}

uint8_t wait_for_captured_code() {
    // Every handler run leaves either (1, make code) or (0, 0), and this
    // loop reads the code only after seeing the flag at 1, which only a make
    // handled since the last clear can have set. So a code read as non-zero
    // is the code of a make that came after the clear. A 0, though, may be
    // a withdrawal's: between any two reads any number of handler runs may
    // come, so no sequence of reads tells "a make of 00" from "a withdrawal
    // read between makes". 00 is the keyboard's error byte, never a key:
    // a 0 is never taken.
    for (;;) {
        if (capture().key_ready != 0) {
            platform::interrupt_point();
            uint8_t code = capture().captured_code;
            platform::interrupt_point();
            // A break handled after the read withdrew the offer: the key was
            // let go before the slot could show it, so the slot waits on.
            if (code != 0 && capture().key_ready != 0) return code;
        }
        platform::busy_wait_pass();
    }
}
