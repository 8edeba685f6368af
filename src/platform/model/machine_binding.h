// Which modeled PC the platform calls reach. A run or a test binds one
// for as long as the binding lives; bindings nest: the one made last is
// current until it ends, and then the one before it is current again.
#pragma once

#include "platform/model/machine.h"

namespace model {

class machine_binding {
  public:
    explicit machine_binding(machine& pc);
    ~machine_binding();
    machine_binding(const machine_binding&) = delete;
    machine_binding& operator=(const machine_binding&) = delete;

    // The binding the platform calls belong to; throws if none is made.
    static machine_binding& current();

    machine& pc;
    // The platform layer's own: the int 23h handler that was there before
    // break requests were ignored.
    platform::far_pointer saved_break_vector{};

  private:
    machine_binding* previous_;
};

}  // namespace model
