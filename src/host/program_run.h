// One run of the utility on a modeled PC: the machine its platform calls
// reach, and the utility's state, value-initialised as SETUP.COM finds its
// static memory. A frontend or a test builds one around a machine; runs
// nest as their machines' bindings do.
#pragma once

#include "platform/model/machine.h"
#include "platform/model/machine_binding.h"
#include "program_state.h"

namespace host {

class program_run {
  public:
    explicit program_run(model::machine& pc);
    ~program_run();
    program_run(const program_run&) = delete;
    program_run& operator=(const program_run&) = delete;

    // The run whose state run_state() is; throws if none is built.
    static program_run& current();

    model::machine& pc;
    program_state state{};

  private:
    model::machine_binding binding_;
    program_run* previous_;
};

}  // namespace host
