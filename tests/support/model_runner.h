// Runs a scenario script against the utility on a fresh modeled PC, in a
// fresh temporary directory.
#pragma once

#include <string>
#include <vector>

#include "support/scenario.h"

namespace scenario {

// Every check that did not hold, as "file:line: what"; empty when all did.
std::vector<std::string> run_on_model(const script& s);

// Back to a freshly started program: the utility's statics as at start-up.
void restart_program_state();

}  // namespace scenario
