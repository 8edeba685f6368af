#include "hardware/console.h"

#include <stdarg.h>

#include "hardware/formatter.h"
#include "hardware/held_key.h"
#include "platform/platform.h"
#include "program_state.h"

namespace {

console_state& console() {
    return run_state().console;
}

}  // namespace

void use_code_page() {
    console().tees_replaced = platform::dos_code_page() != 437;
}

namespace {

// Standard output in text mode: a newline leaves as CR LF. Bytes are batched
// in the console's state, whose fixed place SETUP.COM addresses in fewer
// bytes than a buffer on the stack, so one print is a few DOS calls, and
// flushed before print_formatted returns, so the text is on screen before
// the next cursor move.
void flush_output() {
    console_state& state = console();
    if (state.output_used > 0) platform::dos_write(state.output, state.output_used);
    state.output_used = 0;
}

void add_output(char byte) {
    console_state& state = console();
    if (state.output_used > sizeof state.output - 2) flush_output();
    if (byte == '\n') state.output[state.output_used++] = '\r';
    if (state.tees_replaced && byte == '\xC7') byte = '\xCC';
    if (state.tees_replaced && byte == '\xB6') byte = '\xB9';
    state.output[state.output_used++] = byte;
}

}  // namespace

void clear_screen() {
    console_state& state = console();
    if (!state.clear_attribute_known) {
        state.clear_attribute = platform::bios_attribute_at_cursor() & 0x7F;
        state.clear_attribute_known = true;
    }
    platform::bios_clear_window(state.clear_attribute);
    platform::bios_set_cursor(0, 0);
}

void move_cursor(int16_t column, int16_t row) {
    if (column < 1 || column > SCREEN_COLUMNS || row < 1 || row > SCREEN_ROWS) return;
    platform::bios_set_cursor(static_cast<uint8_t>(row - 1), static_cast<uint8_t>(column - 1));
}

// SETUP.COM links its own, by the same rules (platform/dos/print.S).
__attribute__((weak)) void print_formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    format_to(&add_output, format, args);
    va_end(args);
    flush_output();
}

uint8_t read_key() {
    return platform::dos_read_key();
}

uint8_t key_waiting() {
    return platform::dos_key_waiting() != 0 ? 1 : 0;
}

void flush_keyboard() {
    // The key still down, if any, answers nothing until it is let go; its
    // repeats that came already go with the rest.
    ignore_held_key();
    while (key_waiting() != 0) read_key();
}
