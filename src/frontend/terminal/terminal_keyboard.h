// The terminal as the modeled PC's keyboard: while the program waits, the
// screen is brought up to date and what the user types becomes scan codes.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>

#include "frontend/terminal/input_decoder.h"
#include "frontend/terminal/screen_painter.h"
#include "frontend/terminal/terminal.h"
#include "platform/model/machine.h"

namespace terminal {

// The smallest terminal that shows the dialog: nothing is drawn below row
// 22 but the error line on row 1.
constexpr int MIN_COLUMNS = 80;
constexpr int MIN_ROWS = 24;

// Steps for a Linux console in raw mode, which already sends set-1 bytes:
// one step per key event (a make or break with its E0 prefix), so a make
// is seen before its break even when both were read together.
std::vector<step> split_scan_codes(std::string_view bytes, std::size_t& consumed);

class terminal_keyboard : public model::input_source {
  public:
    // Characters are learned as the keys that type them in `layout`, which
    // must outlive this; `utf8`: the locale's characters are UTF-8.
    terminal_keyboard(session& term, screen_painter& painter, const model::keyboard_layout& layout,
                      bool utf8);

    // One key event when the program waits with nothing pending. While the
    // terminal is too small to show the dialog, keys wait until the screen
    // can be seen again (a hang-up ends the run meanwhile, as SIGHUP
    // would), but the terminal's interrupt character among them ends the
    // run as a break request at a prompt does (model::program_stopped),
    // whatever the dialog was at: nobody can see it.
    void wait_for_input(model::machine& pc) override;
    // Everything the terminal already holds, at once, without waiting: the
    // program asks what keys wait, and a PC's BIOS would have them all. The
    // start of a sequence that has not finished is no key yet: it keeps
    // its wait (input_decoder::wait_ms) across this, for the bytes after it.
    void poll_input(model::machine& pc) override;

    // Bring the terminal up to date with the modeled screen.
    void repaint(model::machine& pc);

  private:
    void take_early_input();
    void queue(std::vector<step>& found);
    void read(int timeout_ms);
    void decode(const std::string& bytes, keyboard_kind kind);
    void settle();
    // How much longer the decoder waits for the rest of what it holds; 0
    // once the wait is over, -1 if it holds nothing.
    int wait_left() const;
    void hold_while_too_small(model::machine& pc);

    session& term_;
    screen_painter& painter_;
    const model::keyboard_layout& layout_;
    input_decoder decoder_;
    std::string raw_;  // console scan code bytes not yet a whole key event
    std::deque<step> steps_;
    std::chrono::steady_clock::time_point last_input_{};  // when bytes last came
    bool too_small_ = false;
    // What the last paint showed: the screen's change count and the
    // cursor's visibility.
    struct painted {
        uint64_t changes;
        bool cursor_visible;
        bool operator==(const painted&) const = default;
    };
    std::optional<painted> painted_;
};

}  // namespace terminal
