/*
 * Copies the built-in keys into the run's key_map, and key_map into the record. Until
 * load_default_keys has run, fill_keys would copy zeros.
 */
#include "setup/config.h"

#include "program_state.h"

namespace {

constexpr uint8_t DEFAULT_KEYS[MAX_PLAYERS][KEYS_PER_PLAYER] = {
    {0x11, 0x1E, 0x20, 0x2D, 0x39},  // W A D X Space
    {0x48, 0x4B, 0x4D, 0x50, 0x52},  // Up Left Right Down Insert
};

}  // namespace

void fill_keys(setup_config& config) {
    const auto& key_map = run_state().key_map;
    for (int player = 0; player < MAX_PLAYERS; ++player)
        for (int slot = 0; slot < KEYS_PER_PLAYER; ++slot)
            config.keys[player * KEYS_PER_PLAYER + slot] = key_map[player][slot];
}

void load_default_keys() {
    auto& key_map = run_state().key_map;
    for (int player = 0; player < MAX_PLAYERS; ++player)
        for (int slot = 0; slot < KEYS_PER_PLAYER; ++slot)
            key_map[player][slot] = DEFAULT_KEYS[player][slot];
}
