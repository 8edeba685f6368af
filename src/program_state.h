// Everything the utility changes while it runs, in one object: each module
// keeps its variables in a struct of its own (declared beside the module),
// and program_state holds one of each. A run starts from a
// value-initialised program_state, as SETUP.COM finds its static memory
// zeroed, so nothing is ever put back by hand between runs.
//
// Data only: every layer may include this header.
#pragma once

#include <stdint.h>

#include "hardware/capture.h"
#include "hardware/console.h"
#include "hardware/cursor.h"
#include "hardware/held_key.h"
#include "hardware/video_mode.h"
#include "setup/config.h"

struct program_state {
    // Each player's scan codes in slot order; row 0 is player 1. The dialog
    // loads the built-in defaults first thing; after that only the remap
    // screen changes a row, all five at once.
    uint8_t key_map[MAX_PLAYERS][KEYS_PER_PLAYER];
    capture_state capture;
    held_key_state held;
    console_state console;
    cursor_state cursor;
    video_mode_state video;
};

// The state of the run under way. On DOS it is the program's one static
// object, so every use compiles to a fixed address, as a global's would; on
// the host it is the one held by the run that a test or main has bound
// (host/program_run.h).
program_state& run_state();
