// A PC that a scenario runs on, driven as a person would: keys pressed and
// released on its keyboard, its text screen read, files read back from the
// directory the program ran in. The modeled PC (model_machine.h) is one;
// DOSBox, FreeDOS under QEMU and DOSBox-X (tests/dos/) are the others. The
// scenario driver (scenario_run.h) runs every script on any of them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/model/physical_keys.h"
#include "support/scenario_checks.h"

namespace scenario {

// How long anything may take before a runner gives up: far more than a
// loaded machine needs, so that only a real fault runs into it.
constexpr auto PATIENCE = std::chrono::seconds(90);

// Polls `done` until it holds or PATIENCE has passed.
template <class Condition>
bool wait_until(Condition done) {
    auto give_up = std::chrono::steady_clock::now() + PATIENCE;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// One make or break of a physical key.
struct key_event {
    bool press;
    model::physical_key key;
};

// The text rows of the screen.
using screen_rows = std::vector<std::string>;

// What a person sees, and what a machine shows, when the program asks for
// the next input step: the screen (UTF-8), and whether a capture has the
// keyboard.
struct ready_state {
    screen_rows screen;
    bool capturing = false;
};

// Where the program is, on a machine that can tell.
enum class program_phase : uint8_t {
    unknown,  // the machine cannot tell: the driver waits for what it shows
    waits,    // it waits for input
    ended,
};

class machine {
  public:
    virtual ~machine() = default;

    // Presses and releases in order, as a person types them. The caller
    // sends keys held down together in one call, and waits for the screen
    // only while every key is up. A press of a key already down is one
    // typematic repeat of it.
    virtual void type(const std::vector<key_event>& events) = 0;

    // Whether the machine repeats a key held down on its own, in its own
    // time (DOSBox does): then the caller reads the screen only while every
    // key is up. Otherwise it waits for the program before every press and
    // release, and a script's repeats go out as further make codes.
    virtual bool repeats_held_keys() const { return true; }

    // The 80x25 text screen as 25 rows of code page 437 bytes without
    // trailing spaces; empty while it cannot be read.
    virtual std::vector<std::string> screen() = 0;

    // Whether a program has taken the keyboard interrupt (vector 9 points
    // away from the BIOS); nothing if the machine cannot tell. Before a key
    // that a capture must see, the screen alone may be ready a moment early.
    virtual std::optional<bool> keyboard_captured() { return std::nullopt; }

    // The text cursor; nothing if the machine cannot tell.
    virtual std::optional<shown_state::cursor_state> cursor() { return std::nullopt; }

    // The program's exit status; nothing until it has ended (on DOS: until
    // RUN.BAT has recorded it).
    virtual std::optional<int> exit_status() = 0;

    // A file of the directory the program ran in, once it has ended;
    // nothing if there is no such file.
    virtual std::optional<std::vector<uint8_t>> read(const std::string& name) = 0;

    // The names in the directory the program ran in, sorted, without the
    // files the machine itself put there; nothing if the machine cannot
    // tell them from its own.
    virtual std::optional<std::vector<std::string>> directory() = 0;
    // DOS gives names in upper case.
    virtual bool upper_case_names() const { return true; }

    // On a machine that knows when the program waits for input (the
    // model): returns once it waits or has ended. Others answer unknown at
    // once, and the driver waits for what they show.
    virtual program_phase settle() { return program_phase::unknown; }
    // Why the run broke off other than by the program's end (the model's
    // run threw); empty while it has not.
    virtual std::string failure() { return ""; }
    // The script has no more input: a program that waits for more fails.
    virtual void end_of_input() {}

    // What only the model takes; a DOS machine never gets a script that
    // needs them. Raw keyboard bytes as one step:
    virtual void bytes(const std::vector<uint8_t>& raw) {
        (void)raw;
        throw std::logic_error("this machine takes no raw keyboard bytes");
    }
    // Terminal bytes that arrive in one read, decoded as the terminal
    // frontend decodes them: the program gets one step each time it waits,
    // and all that are left when it asks whether a key waits.
    virtual void burst(const std::string& terminal_bytes) {
        (void)terminal_bytes;
        throw std::logic_error("this machine has no terminal");
    }
};

}  // namespace scenario
