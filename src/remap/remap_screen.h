// The boxed screen on which one keyboard player sees the five keys and, on
// Y, replaces them with keys pressed one after another.
#pragma once

#include <stdint.h>

// A player's keys, in slot order: Up, Left, Right, Down, Fire.
constexpr uint8_t REMAP_SLOTS = 5;
constexpr int REMAP_LINE_COUNT = 20;
constexpr int16_t REMAP_FIRST_ROW = 3;
constexpr int16_t REMAP_PROMPT_ROW = 4;

// Rows 3-22, 16 spaces and 45 columns of box each and a newline; the second
// holds "%d". Kept side by side, without a table of pointers: on DOS the
// lines pack smaller than the pointers would.
constexpr int REMAP_LINE_SIZE = 64;
extern const char REMAP_SCREEN_LINES[REMAP_LINE_COUNT][REMAP_LINE_SIZE];
// Printed over row 4 when the capture begins; holds "%d".
extern const char PRESS_KEY_LINE[];

// Column and row of each slot's label, by slot number.
extern const uint8_t slot_pos_x[REMAP_SLOTS];
extern const uint8_t slot_pos_y[REMAP_SLOTS];

// Print the label of `scan_code` (0x00-0x7F) over the slot.
void draw_key_label(uint8_t scan_code, uint8_t slot);

// Show player (1 or 2)'s keys, their row of `key_map`; on Y or y learn
// five new ones and replace all five at once, once the capture is removed.
void remap_keyboard(uint8_t player, uint8_t (&key_map)[2][REMAP_SLOTS]);
