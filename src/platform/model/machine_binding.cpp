/*
 * Keeps the current binding in one file-level pointer; each binding remembers the one before it,
 * so bindings must end in reverse order of construction.
 */
#include "platform/model/machine_binding.h"

#include <stdexcept>

namespace model {

namespace {
machine_binding* bound = nullptr;
}  // namespace

machine_binding::machine_binding(machine& machine) : pc(machine), previous_(bound) {
    bound = this;
}

machine_binding::~machine_binding() {
    bound = previous_;
}

machine_binding& machine_binding::current() {
    if (bound == nullptr) throw std::logic_error("no program runs on a modeled PC");
    return *bound;
}

}  // namespace model
