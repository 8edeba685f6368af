/*
 * Runs a parsed script on a freshly built modeled PC and hands back the driver's failed checks,
 * with two small readers of the running program's state for tests.
 */
#include "support/model_runner.h"

#include "platform/model/machine.h"
#include "program_state.h"
#include "support/model_machine.h"
#include "support/scenario_run.h"

namespace scenario {

key_row player_row(int player) {
    key_row r;
    // Players count from 1, rows from 0: player 2 reads key_map[1].
    for (int s = 0; s < 5; ++s) r[s] = run_state().key_map[player - 1][s];
    return r;
}

bool capturing(const model::machine& pc) {
    return !(pc.vectors.keyboard == model::vector_table::BIOS_KEYBOARD_HANDLER);
}

std::vector<std::string> run_on_model(const script& s, std::vector<ready_state>* ready,
                                      const std::function<void(const model::machine&)>& on_wait) {
    model_machine pc(s, on_wait);
    run_plan plan;
    plan.record = ready;
    return run_script(s, pc, plan);
}

}  // namespace scenario
