// The terminal as the modeled PC's keyboard: while the program waits, the
// screen is brought up to date and what the user types becomes scan codes.
#pragma once

#include <deque>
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
    terminal_keyboard(session& term, screen_painter& painter);

    // One key event when the program waits with nothing pending. While the
    // terminal is too small to show the dialog, nothing is read: keys wait
    // in the terminal until the screen can be seen again.
    void wait_for_input(model::machine& pc) override;
    // Everything the terminal already holds, at once, without waiting: the
    // program asks what keys wait, and a PC's BIOS would have them all.
    void poll_input(model::machine& pc) override;

    // Bring the terminal up to date with the modeled screen.
    void repaint(model::machine& pc);

  private:
    void take_early_input();
    void queue(std::vector<step>& found);
    void read(int timeout_ms);
    void decode(const std::string& bytes, keyboard_kind kind);
    void settle();
    void hold_while_too_small(model::machine& pc);

    session& term_;
    screen_painter& painter_;
    input_decoder decoder_;
    std::string raw_;  // console scan code bytes not yet a whole key event
    std::deque<step> steps_;
    bool too_small_ = false;
};

}  // namespace terminal
