// Hooks (a script's "hook NAME") that more than one DOS runner makes, built
// once; each runner gives the part only its machine can do.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dos_machine.h"
#include "scenario_driver.h"

namespace dos_test {

// break-on and break-off: DOS's BREAK set so before SETUP.COM (ON: DOS
// looks for a break request at every call, not only at console calls).
script_hook dos_break(bool on);

// How a machine has keys typed at DOS once SETUP.COM has ended, and sees
// them arrive there.
struct typing_at_dos {
    std::string batch;  // RUN.BAT's lines that take them
    std::function<void(dos_machine&)> type;
    // Once typed: what did not hold, each without the hook's name.
    std::function<std::vector<std::string>(dos_machine&)> arrived;
};

// Two keys typed for WAITKEYS.COM 2, which ends only once they wait in the
// BIOS's buffer (DOSBox's and DOSBox-X's way).
typing_at_dos two_keys_at_dos(const std::string& home);

// keyboard-taken-after-setup: REHOOK.COM, loaded before SETUP.COM, takes
// vector 9 back at every timer tick, chaining to the capture's entry it
// found there; at DOS afterwards "SETUP stays resident" shows and keys
// typed there arrive. keyboard-back-after-setup (without `rehook`):
// nothing is loaded before, no such line shows, and the keys arrive.
script_hook keyboard_after_setup(bool rehook, const std::string& home, const typing_at_dos& typing);

}  // namespace dos_test
