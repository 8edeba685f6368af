#include "remap/remap_screen.h"

#include "hardware/capture.h"
#include "hardware/console.h"
#include "platform/platform.h"
#include "remap/key_labels.h"

// The row with %d is one byte longer than the others and fills REMAP_LINE_SIZE exactly: 16 spaces,
// 46 bytes of box, the newline and the terminating zero make 64.
const char REMAP_SCREEN_LINES[REMAP_LINE_COUNT][REMAP_LINE_SIZE] = {
    "                "
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB"
    "\n",
    "                \xBA PLAYER %d: Remap keyboard(Y/N)?            \xBA"
    "\n",
    "                "
    "\xC7\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB6"
    "\n",
    "                \xBA                                           \xBA"
    "\n",
    "                \xBA                    Up                     \xBA"
    "\n",
    "                \xBA                                           \xBA"
    "\n",
    "                \xBA                                           \xBA"
    "\n",
    "                \xBA        Left                  Right        \xBA"
    "\n",
    "                \xBA                                           \xBA"
    "\n",
    "                \xBA                                           \xBA"
    "\n",
    "                \xBA                   Down                    \xBA"
    "\n",
    "                \xBA                                           \xBA"
    "\n",
    "                \xBA                                           \xBA"
    "\n",
    "                \xBA                   Fire                    \xBA"
    "\n",
    "                \xBA                                           \xBA"
    "\n",
    "                \xBA                                           \xBA"
    "\n",
    "                "
    "\xC7\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB6"
    "\n",
    "                \xBA Press Y, then Up, Left, Right, Down, Fire \xBA"
    "\n",
    "                \xBA     Any other key keeps the keys shown    \xBA"
    "\n",
    "                "
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC"
    "\n",
};

// As wide as the question it is printed over, so nothing of that stays visible.
const char PRESS_KEY_LINE[] =
    "                \xBA PLAYER %d: (Press key selection.)          \xBA"
    "\n";

// constexpr for the check below; the header's extern declarations keep
// them one object each.
constexpr uint8_t slot_pos_x[REMAP_SLOTS] = {36, 25, 48, 36, 36};
constexpr uint8_t slot_pos_y[REMAP_SLOTS] = {8, 11, 11, 14, 17};

namespace {
constexpr bool slots_on_screen() {
    for (uint8_t slot = 0; slot < REMAP_SLOTS; ++slot)
        if (slot_pos_x[slot] < 1 || slot_pos_x[slot] + KEY_LABEL_WIDTH - 1 > SCREEN_COLUMNS ||
            slot_pos_y[slot] < 1 || slot_pos_y[slot] > SCREEN_ROWS)
            return false;
    return true;
}
static_assert(slots_on_screen(), "draw_key_label moves the cursor without move_cursor's check");
}  // namespace

void draw_key_label(uint8_t scan_code, uint8_t slot) {
    // Straight to the BIOS: every slot is on screen (checked above), and
    // move_cursor's range check, inlined here, costs SETUP.COM 14 bytes.
    platform::bios_set_cursor(slot_pos_y[slot] - 1, slot_pos_x[slot] - 1);
    // A label holds no '%' (key_labels.cpp checks), so it is its own format.
    print_formatted(key_labels[scan_code]);
}

// Kept out of the dialog's choose_device, which calls it for each keyboard
// player: inlined there, SETUP.COM is 10 bytes larger.
__attribute__((noinline)) void remap_keyboard(uint8_t player, uint8_t (&key_map)[2][REMAP_SLOTS]) {
    uint8_t* keys = key_map[player - 1];

    clear_screen();
    move_cursor(1, REMAP_FIRST_ROW);
    for (int16_t line = 0; line < REMAP_LINE_COUNT; ++line)
        print_formatted(REMAP_SCREEN_LINES[line], player);
    for (uint8_t slot = 0; slot < REMAP_SLOTS; ++slot) draw_key_label(keys[slot], slot);

    // Only a key pressed after the current keys are on screen may answer.
    flush_keyboard();
    uint8_t answer = read_key();
    if (answer != 'Y' && answer != 'y') return;

    move_cursor(1, REMAP_PROMPT_ROW);
    print_formatted(PRESS_KEY_LINE, player);

    install_capture();

    uint8_t learned[REMAP_SLOTS];
    for (uint8_t slot = 0; slot < REMAP_SLOTS; ++slot) {
        draw_key_label(0, slot);
        learned[slot] = wait_for_captured_code();
        draw_key_label(learned[slot], slot);
        // Withdrawn only now: a make code that came while the label printed
        // is dropped, and the next slot waits for a new key.
        withdraw_captured_code();
    }

    remove_capture();
    for (uint8_t slot = 0; slot < REMAP_SLOTS; ++slot) keys[slot] = learned[slot];
}
