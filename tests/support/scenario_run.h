// The one scenario driver: runs a script's steps on any machine (machine.h),
// the model and every DOS machine alike, and makes its checks there
// (scenario_checks.h). What differs is only when it looks. On the model it
// knows when the program waits for input, and looks then; it can record
// those moments' states. A DOS machine is held to them: before each key it
// must show the screen the model showed when the program asked for that
// key, so no key arrives before the program is ready for it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/machine.h"
#include "support/scenario.h"

namespace scenario {

struct run_plan {
    // The machine's name in failure messages ("DOSBox"); none on the model.
    std::string label;
    // The model's state each time the program asked for the next key, in
    // step order: the machine must show it before that key.
    const std::vector<ready_state>* held_to = nullptr;
    // On a machine that knows when the program waits: those states,
    // recorded (fewer when the program ended before the script's last
    // steps). The keys of a burst are in the terminal already and wait for
    // nothing.
    std::vector<ready_state>* record = nullptr;
    // Before the script's body, what this machine needs (the keys typed
    // ahead on DOS); what did not hold, or empty.
    std::function<std::string(machine&)> before_body;
    // Once the script's last key has gone out, before the checks after it:
    // what this machine does then (keys typed at DOS once the program has
    // ended); what did not hold.
    std::function<std::vector<std::string>(machine&)> after_input;
    // Whether the machine shows that its program has ended, on one whose
    // exit status comes only later (RUN.BAT goes on at DOS first); without
    // it, the status tells.
    std::function<bool(machine&)> ended;
    // Whether the machine's word on a capture having the keyboard counts:
    // not where a program loaded before holds vector 9 itself.
    bool capture_seen = true;
};

// Every check that did not hold, as "file:line: what" ("file:line (LABEL):
// what"); empty when all did.
std::vector<std::string> run_script(const script& s, machine& m, const run_plan& plan = {});

// The events of a key directive (type, press, release, tap, repeat, burst);
// empty for a check.
std::vector<key_event> key_events(const directive& d);

}  // namespace scenario
