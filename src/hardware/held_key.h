// A key still held down when a prompt appears answers nothing until it is
// let go: the keyboard repeats it, and its repeats would answer the prompt
// before the user has seen it (the fifth key of a capture, held, answering
// the next player's question).
//
// Only the key pressed last repeats, and the keyboard controller keeps the
// last byte the keyboard sent: a make code there is a key still down. The
// platform offers every keyboard byte to keyboard_intercept before the BIOS
// acts on it (platform::hook_keyboard_intercept), which drops that key's
// make codes until its break code comes.
#pragma once

#include <stdint.h>

// In the run's state (program_state.h).
struct held_key_state {
    // The key whose make codes are dropped, 0 for none. Shared with the
    // intercept, which runs as an interrupt handler: one byte, read and
    // written whole.
    volatile uint8_t held_key;
};

// At a prompt, once the keys already typed are dropped: the key down now,
// if any, is ignored from here until its release.
void ignore_held_key();

// For each keyboard byte, before the BIOS sees it: true for a byte the BIOS
// must drop (a make code of the ignored key). With no key ignored, a make
// of 00, which is the keyboard's error byte and no key, is dropped too.
bool keyboard_intercept(uint8_t byte);
