#include "setup/dialog.h"

#include "hardware/console.h"
#include "hardware/cursor.h"
#include "hardware/held_key.h"
#include "program_state.h"
#include "remap/remap_screen.h"
#include "setup/config.h"
#include "setup/config_file.h"

namespace {

constexpr int16_t PROMPT_ROW = 12;
constexpr int16_t COUNT_PROMPT_COLUMN = 25;
constexpr int16_t DEVICE_PROMPT_COLUMN = 15;

constexpr char COUNT_PROMPT[] = "1 Player or 2 Player?(1/2) : ";
constexpr char PLAYER1_PROMPT[] = "Player 1 input device :- Keyboard or Joystick (K/J) : ";
constexpr char PLAYER2_PROMPT[] = "Player 2 input device :- Keyboard or Joystick (K/J) : ";

constexpr bool is_count(uint8_t key) {
    return key == '1' || key == '2';
}
// Inlined into is_device as is_joystick is: called from there, it costs
// SETUP.COM 10 bytes more.
__attribute__((always_inline)) constexpr bool is_keyboard(uint8_t key) {
    return key == 'K' || key == 'k';
}
constexpr bool is_joystick(uint8_t key) {
    return key == 'J' || key == 'j';
}
constexpr bool is_device(uint8_t key) {
    return is_keyboard(key) || is_joystick(key);
}

// No prompt takes the key code 0: reading a key before the first test
// (5 bytes of SETUP.COM less than testing a 0 first) asks the same keys.
static_assert(!is_count(0) && !is_device(0) && !is_keyboard(0));

// Show the prompt, then read keys until one is accepted and echo it where
// the cursor stands, right after the prompt. Anything else is dropped
// without a trace; a key without a character code counts by its extended
// code.
uint8_t ask(int16_t column, const char* prompt, bool (*accepted)(uint8_t)) {
    move_cursor(column, PROMPT_ROW);
    print_formatted(prompt);
    uint8_t answer;
    do answer = read_key();
    while (!accepted(answer));
    print_formatted("%c", answer);
    return answer;
}

static_assert(REMAP_SLOTS == KEYS_PER_PLAYER && MAX_PLAYERS == 2,
              "the remap screen takes the whole table");

uint8_t choose_device(uint8_t answer, uint8_t player) {
    if (is_joystick(answer)) return DEVICE_JOYSTICK;
    remap_keyboard(player, run_state().key_map);
    return DEVICE_KEYBOARD;
}

}  // namespace

int run_setup() {
    // Every other field is set before the write; copying the whole initial
    // record costs SETUP.COM 8 bytes.
    setup_config config;
    config.p2_device = INITIAL_SETUP_CONFIG.p2_device;
    load_default_keys();
    platform::hook_keyboard_intercept(&keyboard_intercept);
    use_code_page();

    // Before the first clear: it may set an 80-column mode, which clears
    // the screen in its own colours.
    hide_cursor();
    clear_screen();
    config.player_count = ask(COUNT_PROMPT_COLUMN, COUNT_PROMPT, &is_count) == '2' ? 2 : 1;

    clear_screen();
    config.p1_device = choose_device(ask(DEVICE_PROMPT_COLUMN, PLAYER1_PROMPT, &is_device), 1);

    if (config.player_count == 2) {
        clear_screen();
        flush_keyboard();
        // Player 2 may not take the joystick that player 1 already has: J
        // is then dropped like any other key outside the set.
        bool joystick_free = config.p1_device == DEVICE_KEYBOARD;
        config.p2_device = choose_device(
            ask(DEVICE_PROMPT_COLUMN, PLAYER2_PROMPT, joystick_free ? &is_device : &is_keyboard),
            2);
    }

    // A break request at the remap question reaches the program as a key
    // (Ctrl-Break's is 0), which declines like any other; DOS acts on the
    // request itself only at its next console call. One look for a waiting
    // key is that call, before the write, which ignores every request.
    platform::dos_key_waiting();
    clear_screen();
    fill_keys(config);
    platform::file_status status = write_config_file(config);
    // After the user's video mode is back, which clears the screen.
    show_cursor();
    if (status != platform::file_status::ok)
        print_formatted("Cannot write %s: %s.\n", CONFIG_FILE_NAME, file_status_text(status));
    return status == platform::file_status::ok ? 0 : 1;
}
