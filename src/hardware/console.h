// Console operations of the dialog and the remap screen: the text screen is
// 80 columns by 25 rows, positions are 1-based, and all text goes to standard
// output in text mode.
#pragma once

#include <stdint.h>

constexpr int16_t SCREEN_COLUMNS = 80;
constexpr int16_t SCREEN_ROWS = 25;

// Blank every cell in the console's colours; cursor to column 1, row 1.
void clear_screen();
// Cursor to (column, row); a position off the screen changes nothing.
void move_cursor(int16_t column, int16_t row);
// Print at the cursor. Conversions: %s, %c and %d of one digit
// (hardware/formatter.h).
void print_formatted(const char* format, ...);
// Wait for one key and return its byte without echo. A key with no
// character code comes as 0 and then its extended code.
uint8_t read_key();
// Non-zero when a key waits; never waits and consumes nothing.
uint8_t key_waiting();
// Drop every waiting key; a key held down now answers nothing until it has
// been let go (hardware/held_key.h).
void flush_keyboard();

// The screens are drawn in code page 437. Where DOS shows another, its box
// characters stand where 437 has them except the single-line tees (C7h
// and B6h, letters in 850 and 858): those are drawn as the double-line
// tees, which every code page with box lines has. Looked up once, before
// the first screen.
void use_code_page();

// In the run's state (program_state.h).
struct console_state {
    bool tees_replaced;
    // Clearing uses the colours found under the cursor when the program
    // first clears the screen, with blinking off, so the user's own colours
    // survive.
    bool clear_attribute_known;
    uint8_t clear_attribute;
    // One print's bytes on their way to standard output.
    char output[64];
    uint8_t output_used;
};
