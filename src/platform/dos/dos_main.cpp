// SETUP.COM's main: the start-up code calls it and exits with its status.
#include "hardware/console.h"
#include "hardware/cursor.h"
#include "program_state.h"
#include "setup/config_file.h"
#include "setup/dialog.h"

namespace {
// One run per load: DOS hands the program its memory and the start-up
// code zeroes this object (the .bss) before dos_main.
program_state state;
}  // namespace

// print.S: the console's choice of tees (use_code_page), at its fixed place.
extern "C" __attribute__((used)) const bool* const dos_tees_replaced = &state.console.tees_replaced;

program_state& run_state() {
    return state;
}

extern "C" int dos_main() {
    return run_setup();
}

// A break request at a prompt or while a screen is drawn ends the run here
// (from dos_stop, interrupt_entry.S), as the host's frontend ends it,
// instead of through DOS's own handler, which would leave the cursor
// hidden; the cursor was hidden before the first DOS call that can find a
// break.
extern "C" int dos_stopped_by_break() {
    clear_screen();
    // Putting the user's video mode back clears the screen: the line after it.
    show_cursor();
    print_formatted("stopped by a break request (Ctrl-C); %s was not written\n", CONFIG_FILE_NAME);
    return 1;
}
