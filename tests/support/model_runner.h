// A scenario script run on a fresh modeled PC (model_machine.h), in a
// fresh temporary directory, by the one scenario driver (scenario_run.h);
// and what C++ tests on the model read of the program.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/machine.h"
#include "support/scenario.h"

namespace model {
class machine;
}

namespace scenario {

// Every check that did not hold, as "file:line: what"; empty when all did.
// With `ready`, also the state at the moment the program asked for each
// input step of the body, in step order (fewer when the program ended before
// the script's last steps). The keys of a burst are in the terminal already
// and wait for nothing.
// With `on_wait`, that is called with the machine whenever the program
// waits for or looks for input (where the terminal frontend draws the
// screen), and once more when it has ended; in the program's thread.
std::vector<std::string> run_on_model(
    const script& s, std::vector<ready_state>* ready = nullptr,
    const std::function<void(const model::machine&)>& on_wait = nullptr);

// One player's five keys as key_map holds them now.
using key_row = std::array<uint8_t, 5>;
key_row player_row(int player);

// Vector 9 points away from the BIOS: a capture has the keyboard.
bool capturing(const model::machine& pc);

}  // namespace scenario
