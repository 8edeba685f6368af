// The window frontend as a machine a scenario runs on (machine.h): the
// window on SDL's offscreen video driver, keys sent to it as SDL's key
// events, the screen read back cell by cell from what the window drew.
// The program runs as in the model machine, in a thread of its own that
// stops wherever it waits for input.
#pragma once

#include <memory>
#include <set>

#include "frontend/window/window_session.h"
#include "support/machine.h"
#include "support/scenario.h"
#include "support/scratch_directory.h"

namespace scenario {

class window_machine : public machine {
  public:
    explicit window_machine(const script& s);
    ~window_machine() override;

    void type(const std::vector<key_event>& events) override;
    bool repeats_held_keys() const override { return false; }
    std::vector<std::string> screen() override;
    std::optional<bool> keyboard_captured() override;
    std::optional<shown_state::cursor_state> cursor() override;
    std::optional<int> exit_status() override;
    std::optional<std::vector<uint8_t>> read(const std::string& name) override;
    std::optional<std::vector<std::string>> directory() override;
    bool upper_case_names() const override { return false; }
    program_phase settle() override;
    std::string failure() override;
    void end_of_input() override;

    // An event of the window's own (closed, lost the keyboard), once the
    // program waits.
    void window_event(const SDL_Event& event);
    // How the run ended, once it has.
    std::optional<host::run_outcome> outcome();

  private:
    void send(const key_event& e);

    scratch_directory directory_;
    std::unique_ptr<window::window_session> session_;
    std::set<SDL_Scancode> down_;
};

}  // namespace scenario
