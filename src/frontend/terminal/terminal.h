// The user's terminal for the length of a run: raw input, the alternate
// screen, the kitty keyboard protocol where the terminal speaks it, the
// Linux console's raw keyboard mode where the program runs on one. Every
// mode taken is given back on every way out: a normal end, an error, a
// terminating or crash signal, and around a suspend.
#pragma once

#include <string>

namespace terminal {

enum class keyboard_kind {
    plain,        // characters and escape sequences, no releases
    kitty,        // every key with press, repeat and release
    console_raw,  // the Linux console sends PC scan codes itself
};

struct terminal_size {
    int columns;
    int rows;
};

// Size of the terminal on standard output, or {0, 0} if it cannot be told.
terminal_size current_size();

class session {
  public:
    // Take the terminal. On failure returns false with a one-line reason
    // and leaves the terminal as it was.
    bool open(std::string& error);
    // Give everything back; safe to call more than once.
    void close();
    ~session() { close(); }

    keyboard_kind keyboard() const { return keyboard_; }

    // Write all of `bytes` to the terminal.
    void write(const std::string& bytes);

    enum class read_result { input, timed_out, interrupted };
    // Wait up to `timeout_ms` (-1: no limit) for input and append it to
    // `into`; a signal interrupts the wait. Throws when the terminal is gone.
    read_result read(std::string& into, int timeout_ms);

    // Set by signals: the screen must be drawn again (resume, resize).
    bool take_redraw_request();

    // Input that arrived while the terminal was being probed.
    std::string early_input;

  private:
    void detect_kitty();

    bool open_ = false;
    keyboard_kind keyboard_ = keyboard_kind::plain;
};

}  // namespace terminal
