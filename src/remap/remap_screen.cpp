#include "remap/remap_screen.h"

#include "hardware/capture.h"
#include "hardware/console.h"
#include "remap/key_labels.h"
#include "setup/config.h"

namespace {

constexpr int16_t BOX_COLUMN = 17;
constexpr int BOX_INSIDE = 43;

// The box's rows by the characters at its left edge, across it and at its
// right edge: the frame (top, rules, bottom) and the plain sides.
enum row_kind : uint8_t { SIDES, TOP, RULE, BOTTOM };
constexpr char ROW_CHARS[][3] = {
    {'\xBA', ' ', '\xBA'},
    {'\xC9', '\xCD', '\xBB'},
    {'\xC7', '\xC4', '\xB6'},
    {'\xC8', '\xCD', '\xBC'},
};
constexpr row_kind ROWS[REMAP_LINE_COUNT] = {
    TOP,   SIDES, RULE,  SIDES, SIDES, SIDES, SIDES, SIDES, SIDES, SIDES,
    SIDES, SIDES, SIDES, SIDES, SIDES, SIDES, RULE,  SIDES, SIDES, BOTTOM,
};

// The words inside the box, printed over its blank rows: for each, its
// column and row as two bytes, then the text up to its zero; a zero column
// ends the list. Packed so, the list needs no pointers.
constexpr char TEXTS[] =
    "\x12\x04"
    " PLAYER %d: Remap keyboard(Y/N)?\0"
    "\x26\x07"
    "Up\0"
    "\x1A\x0A"
    "Left\0"
    "\x30\x0A"
    "Right\0"
    "\x25\x0D"
    "Down\0"
    "\x25\x10"
    "Fire\0"
    "\x13\x14"
    "Press Y, then Up, Left, Right, Down, Fire\0"
    "\x17\x15"
    "Any other key keeps the keys shown\0";
static_assert(REMAP_PROMPT_ROW == 4);

void draw_box(int16_t player) {
    for (int i = 0; i < REMAP_LINE_COUNT; ++i) {
        const char* chars = ROW_CHARS[ROWS[i]];
        char line[BOX_INSIDE + 3];
        line[0] = chars[0];
        for (int j = 1; j <= BOX_INSIDE; ++j) line[j] = chars[1];
        line[BOX_INSIDE + 1] = chars[2];
        line[BOX_INSIDE + 2] = '\0';
        move_cursor(BOX_COLUMN, static_cast<int16_t>(REMAP_FIRST_ROW + i));
        print_formatted("%s", line);
    }
    for (const char* t = TEXTS; *t != '\0';) {
        move_cursor(t[0], t[1]);
        print_formatted(t + 2, player);
        for (t += 2; *t++ != '\0';) {
        }
    }
}

}  // namespace

const int16_t slot_pos_x[KEYS_PER_PLAYER] = {36, 25, 48, 36, 36};
const int16_t slot_pos_y[KEYS_PER_PLAYER] = {8, 11, 11, 14, 17};

void draw_key_label(uint8_t scan_code, uint8_t slot) {
    move_cursor(slot_pos_x[slot], slot_pos_y[slot]);
    print_formatted("%s", key_label(scan_code));
}

void remap_keyboard(int16_t player) {
    uint8_t* keys = key_map[player - 1];

    clear_screen();
    draw_box(player);
    for (uint8_t slot = 0; slot < KEYS_PER_PLAYER; ++slot) draw_key_label(keys[slot], slot);

    // Only a key pressed after the current keys are on screen may answer.
    flush_keyboard();
    uint8_t answer = read_key();
    if (answer != 'Y' && answer != 'y') return;

    // Longer than the question it replaces, so it covers all of it.
    move_cursor(18, REMAP_PROMPT_ROW);
    print_formatted(" PLAYER %d: (Press key selection.)", player);

    // Start from a cleared offer: a make code left over from an earlier
    // capture must not fill this player's first slot.
    key_ready = 0;
    install_capture();

    uint8_t learned[KEYS_PER_PLAYER];
    for (uint8_t slot = 0; slot < KEYS_PER_PLAYER; ++slot) {
        draw_key_label(0, slot);
        learned[slot] = wait_for_captured_code();
        draw_key_label(learned[slot], slot);
        // Cleared only now: a make code that came while the label printed
        // is dropped, and the next slot waits for a new key.
        key_ready = 0;
    }

    remove_capture();
    for (uint8_t slot = 0; slot < KEYS_PER_PLAYER; ++slot) keys[slot] = learned[slot];
}
