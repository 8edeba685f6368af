// The modeled PC as a machine a scenario runs on (machine.h): the utility
// runs on a fresh model::machine with a fresh state, in a thread of its
// own, in a fresh scratch directory that is the current one while the
// machine lives. Its thread stops whenever the program waits for input,
// so the driver knows exactly when the program is ready for the next key,
// and reads the screen, cursor and files only then or once it has ended.
#pragma once

#include <optional>

#include "host/setup_run.h"
#include "host/stepped_run.h"
#include "platform/model/machine.h"
#include "support/scenario.h"
#include "support/scratch_directory.h"
#include "support/stepped_machine.h"

namespace scenario {

// The files, and the faults of the host's file calls, a script asks for
// above its start, on a machine that runs the program on the host.
void prepare_host(const directive& d);

class model_machine : public stepped_machine {
  public:
    // Called in the program's thread, with the modeled PC, whenever the
    // program waits for or looks for input (where the terminal frontend
    // draws the screen), and once more when it has ended.
    using wait_hook = host::stepped_run::wait_hook;

    // Everything above the script's start is done here: the files, the
    // faults of the host's file calls, the code page, and the keys typed
    // before the program starts. Then the program starts.
    explicit model_machine(const script& s, wait_hook on_wait = nullptr);
    ~model_machine() override;

    void type(const std::vector<key_event>& events) override;
    std::vector<std::string> screen() override;
    void end_of_input() override;
    void bytes(const std::vector<uint8_t>& raw) override;
    void burst(const std::string& terminal_bytes) override;

  private:
    host::stepped_run::phase wait_for_program() override { return stepped_->settle(); }
    std::optional<host::run_outcome> outcome_so_far() override { return stepped_->outcome(); }
    void look(const std::function<void(const model::machine&)>& look) override { look(pc_); }
    void press_or_release(const key_event& e);
    // Waits for the program; true if it waits for input.
    bool waits();

    scratch_directory directory_;
    host::setup_run run_;
    model::machine& pc_;
    std::optional<host::stepped_run> stepped_;
};

}  // namespace scenario
