// Hooks (a script's "hook NAME") that more than one DOS runner makes, built
// once; each runner gives the part only its machine can do.
#pragma once

#include "scenario_driver.h"

namespace dos_test {

// break-on and break-off: DOS's BREAK set so before SETUP.COM (ON: DOS
// looks for a break request at every call, not only at console calls).
script_hook dos_break(bool on);

}  // namespace dos_test
