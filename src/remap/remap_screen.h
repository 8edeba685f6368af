// The boxed screen on which one keyboard player sees the five keys and, on
// Y, replaces them with keys pressed one after another.
#pragma once

#include <stdint.h>

constexpr int REMAP_LINE_COUNT = 20;
constexpr int16_t REMAP_FIRST_ROW = 3;
constexpr int16_t REMAP_PROMPT_ROW = 4;

// Rows 3-22, 16 spaces and 45 columns of box each; the second holds "%d".
extern const char* const REMAP_SCREEN_LINES[REMAP_LINE_COUNT];
// Printed over row 4 when the capture begins; holds "%d".
extern const char PRESS_KEY_LINE[];

// Column and row of each slot's label, by slot number.
extern const uint8_t slot_pos_x[5];
extern const uint8_t slot_pos_y[5];

// Print the label of `scan_code` (0x00-0x7F) over the slot.
void draw_key_label(uint8_t scan_code, uint8_t slot);

// Show player (1 or 2)'s keys; on Y or y learn five new ones into key_map.
void remap_keyboard(uint8_t player);
