// The window frontend as a machine a scenario runs on (machine.h): the
// window on SDL's offscreen video driver, keys sent to it as SDL's key
// events, the screen read back cell by cell from what the window drew.
// The program runs as in the model machine, in a thread of its own that
// stops wherever it waits for input.
#pragma once

#include <memory>
#include <set>

#include "frontend/window/window_session.h"
#include "support/scenario.h"
#include "support/scratch_directory.h"
#include "support/stepped_machine.h"

namespace scenario {

class window_machine : public stepped_machine {
  public:
    explicit window_machine(const script& s);
    ~window_machine() override;

    void type(const std::vector<key_event>& events) override;
    std::vector<std::string> screen() override;
    void end_of_input() override;

    // An event of the window's own (closed, lost the keyboard), once the
    // program waits.
    void window_event(const SDL_Event& event);
    // The window made this size, as a window manager does, once the
    // program waits.
    void resize(int width, int height);
    // How the run ended, once it has.
    std::optional<host::run_outcome> outcome() {
        settle();
        return outcome_so_far();
    }

  private:
    host::stepped_run::phase wait_for_program() override { return session_->settle(); }
    std::optional<host::run_outcome> outcome_so_far() override { return session_->outcome(); }
    void look(const std::function<void(const model::machine&)>& look) override {
        session_->while_stopped([&](const model::machine& pc) { look(pc); });
    }
    void send(const key_event& e);

    scratch_directory directory_;
    std::unique_ptr<window::window_session> session_;
    std::set<SDL_Scancode> down_;
};

}  // namespace scenario
