/*
 * Each query settles the program first, so that the model, the outcome and the files are read only
 * while the program waits for input or after it has ended. The derived class supplies the wait,
 * the outcome and the way to the model. The model is reached only inside a `look` callback, which
 * copies plain values out before the answer is returned.
 */
#include "support/stepped_machine.h"

#include "support/file_bytes.h"
#include "support/host_call_faults.h"
#include "support/model_runner.h"
#include "support/scratch_directory.h"

namespace scenario {

program_phase stepped_machine::settle() {
    auto now = wait_for_program();
    // What the program left is read back without the faults it ran with.
    if (now == host::stepped_run::phase::ended) clear_host_faults();
    return now == host::stepped_run::phase::waits ? program_phase::waits : program_phase::ended;
}

std::optional<bool> stepped_machine::keyboard_captured() {
    settle();
    bool captured = false;
    look([&](const model::machine& pc) { captured = capturing(pc); });
    return captured;
}

std::optional<shown_state::cursor_state> stepped_machine::cursor() {
    settle();
    shown_state::cursor_state state{};
    look([&](const model::machine& pc) {
        // One is added to each, so a model cursor at column 0, row 0 shows as 1, 1.
        state = {pc.cursor_visible(), pc.screen.cursor_column() + 1, pc.screen.cursor_row() + 1};
    });
    return state;
}

std::optional<int> stepped_machine::exit_status() {
    settle();
    auto outcome = outcome_so_far();
    // No outcome yet, a failed run and an interrupted one all give no status.
    if (!outcome || outcome->how == host::run_outcome::end::failed ||
        outcome->how == host::run_outcome::end::interrupted)
        return std::nullopt;
    return outcome->status;
}

std::string stepped_machine::failure() {
    settle();
    auto outcome = outcome_so_far();
    return outcome ? outcome->error : "";
}

// A file that is not there reads as no bytes.
std::optional<std::vector<uint8_t>> stepped_machine::read(const std::string& name) {
    settle();
    return read_bytes(name);
}

std::optional<std::vector<std::string>> stepped_machine::directory() {
    settle();
    return names_here();
}

}  // namespace scenario
