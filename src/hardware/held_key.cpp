/*
 * Takes the byte last left at the keyboard port as the key still down, then has the intercept drop
 * its repeats; for 1C, a 9C ends this and still passes to the BIOS.
 */
#include "hardware/held_key.h"

#include "platform/pc_ports.h"
#include "platform/platform.h"
#include "program_state.h"

namespace {

constexpr uint8_t BREAK_BIT = 0x80;

volatile uint8_t& held_key() {
    return run_state().held.held_key;
}

}  // namespace

void ignore_held_key() {
    uint8_t last = platform::port_in(KEYBOARD_DATA);
    held_key() = last < BREAK_BIT ? last : 0;
}

bool keyboard_intercept(uint8_t byte) {
    uint8_t key = held_key();
    if (byte == key) return true;
    if (byte == (key | BREAK_BIT)) held_key() = 0;
    return false;
}
