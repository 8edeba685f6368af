// Scan-code capture: while installed, the keyboard interrupt handler reads
// every byte from the keyboard controller and reduces the stream to one
// offer, the latest make code, which the remap loop takes one at a time.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

// The capture's variables, in the run's state (program_state.h). Shared with
// the interrupt handler; every access is one 8- or 16-bit load or store,
// and the main line must re-read them from memory on each look.
struct capture_state {
    // The offer: set with a make code by the handler, cleared by the handler
    // on any other byte and by the consumer (withdraw_captured_code).
    volatile int16_t key_ready;
    volatile uint8_t captured_code;
    // Non-zero when the last byte of the stream was an E0 (the BIOS's, when
    // the capture was installed right after it).
    volatile int16_t e0_prefix_seen;
    // Bytes of a Pause still to come after its first; the handler's alone.
    volatile int16_t pause_bytes_left;
    platform::far_pointer saved_kbd_vector;
};

// The handler's logic for one keyboard byte. The platform's interrupt entry
// saves and restores the interrupted state around it.
void keyboard_capture_isr();

// Withdraw any offer, save the handler of vector 9 and put
// keyboard_capture_isr in its place, taking over a key whose E0 the BIOS has seen and leaving the
// BIOS no prefix; break requests are ignored from just before.
void install_capture();
// Once the key under way (an E0's code byte, a Pause up to its C5) has sent
// all its bytes, put the saved handler back, release the modifiers that the
// BIOS still counts as held, and let break requests act again.
void remove_capture();

// Consumer side: wait for an offer and return its code, always one that a
// make code offered since the offer was last withdrawn, never 0. The caller
// withdraws the offer once it has used the code, so a make that came
// meanwhile is dropped and the next wait is for a new key.
uint8_t wait_for_captured_code();
void withdraw_captured_code();
