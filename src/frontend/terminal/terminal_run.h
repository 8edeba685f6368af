// The dialog in the user's terminal: the modeled PC's screen painted there,
// what the user types its keyboard.
#pragma once

#include "platform/model/keyboard_layout.h"

namespace terminal {

// The run from the terminal's checks to its end: the exit status, or the
// end by a signal (a Ctrl-C at a question ends as SIGINT would).
int run_in_terminal(const model::keyboard_layout& layout);

}  // namespace terminal
