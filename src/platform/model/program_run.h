// One run of the utility on a modeled PC: the binding through which the
// platform calls reach their machine and the utility reaches its state.
//
// A test or main builds one around a machine; for as long as it lives, the
// platform calls go to that machine and run_state() is its own state,
// value-initialised as SETUP.COM finds its static memory. Runs nest: the
// one built last is current until it ends, and then the one before it is
// current again.
#pragma once

#include "platform/model/machine.h"
#include "program_state.h"

namespace model {

class program_run {
  public:
    explicit program_run(machine& pc);
    ~program_run();
    program_run(const program_run&) = delete;
    program_run& operator=(const program_run&) = delete;

    // The run the platform calls belong to; throws if none is bound.
    static program_run& current();

    machine& pc;
    program_state state{};
    // The platform layer's own: the int 23h handler that was there before
    // break requests were ignored.
    platform::far_pointer saved_break_vector{};

  private:
    program_run* previous_;
};

}  // namespace model
