/*
 * Live runs form a stack linked through previous_ with bound at its top, so they must be destroyed
 * in reverse order of construction.
 */
#include "platform/model/program_run.h"

#include <stdexcept>

namespace model {

namespace {
program_run* bound = nullptr;
}  // namespace

program_run::program_run(machine& machine) : pc(machine), previous_(bound) {
    bound = this;
}

program_run::~program_run() {
    bound = previous_;
}

program_run& program_run::current() {
    if (bound == nullptr) throw std::logic_error("no program runs on a modeled PC");
    return *bound;
}

}  // namespace model

program_state& run_state() {
    return model::program_run::current().state;
}
