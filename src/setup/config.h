// The record written to ball.cfg and the key table it is filled from.
#pragma once

#include <stdint.h>

constexpr uint8_t DEVICE_KEYBOARD = 0;
constexpr uint8_t DEVICE_JOYSTICK = 1;

constexpr uint8_t SLOT_UP = 0;
constexpr uint8_t SLOT_LEFT = 1;
constexpr uint8_t SLOT_RIGHT = 2;
constexpr uint8_t SLOT_DOWN = 3;
constexpr uint8_t SLOT_FIRE = 4;
constexpr uint8_t KEYS_PER_PLAYER = 5;
constexpr uint8_t MAX_PLAYERS = 2;

// The 13 bytes of ball.cfg, in file order. Single bytes only: no padding,
// no byte order.
struct setup_config {
    uint8_t player_count;
    uint8_t p1_device;
    uint8_t p2_device;
    uint8_t keys[MAX_PLAYERS * KEYS_PER_PLAYER];
};
static_assert(sizeof(setup_config) == 13, "ball.cfg is exactly 13 bytes");

constexpr setup_config INITIAL_SETUP_CONFIG = {1, DEVICE_KEYBOARD, DEVICE_KEYBOARD, {}};

// The key table, key_map, is in the run's state (program_state.h).

// Copy both rows of key_map into the record's keys.
void fill_keys(setup_config& config);

// The built-in keys: W A D X Space for player 1, the arrows and Insert for
// player 2. Nothing is ever loaded from a file.
void load_default_keys();
