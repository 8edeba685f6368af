// What a machine whose program runs on the host, stepped by a
// host::stepped_run, shows: the cursor, the capture, the exit status and
// the files, read while the program waits for input or once it has ended.
// The model machine and the window machine are two.
#pragma once

#include <functional>
#include <optional>

#include "host/stepped_run.h"
#include "support/machine.h"

namespace scenario {

class stepped_machine : public machine {
  public:
    bool repeats_held_keys() const override { return false; }
    std::optional<bool> keyboard_captured() override;
    std::optional<shown_state::cursor_state> cursor() override;
    std::optional<int> exit_status() override;
    std::string failure() override;
    std::optional<std::vector<uint8_t>> read(const std::string& name) override;
    std::optional<std::vector<std::string>> directory() override;
    bool upper_case_names() const override { return false; }
    program_phase settle() override;

  protected:
    // Waits until the program waits for input or has ended.
    virtual host::stepped_run::phase wait_for_program() = 0;
    virtual std::optional<host::run_outcome> outcome_so_far() = 0;
    // `look` with the machine while the program does not run.
    virtual void look(const std::function<void(const model::machine&)>& look) = 0;
};

}  // namespace scenario
