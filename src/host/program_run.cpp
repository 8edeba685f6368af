/*
 * Keeps the current run: building one makes it current and its destructor brings the previous one
 * back, so nested runs must end in reverse order.
 */
#include "host/program_run.h"

#include <stdexcept>

namespace host {

namespace {
program_run* bound = nullptr;
}  // namespace

program_run::program_run(model::machine& machine)
    : pc(machine), binding_(machine), previous_(bound) {
    bound = this;
}

program_run::~program_run() {
    bound = previous_;
}

program_run& program_run::current() {
    if (bound == nullptr) throw std::logic_error("no program runs on a modeled PC");
    return *bound;
}

}  // namespace host

program_state& run_state() {
    return host::program_run::current().state;
}
