// The user's terminal for the length of a run: raw input, the alternate
// screen, the kitty keyboard protocol where the terminal speaks it, the
// Linux console's raw keyboard mode where the program runs on one. Every
// mode taken is given back on every way out: a normal end, an error, a
// terminating or crash signal, and around a suspend.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Size of the terminal on standard output; where the kernel gives 0, from
// LINES and COLUMNS, then terminfo's lines# and cols#; 0 where none tells.
terminal_size current_size();

// The terminal's answers to the keyboard-protocol query, taken out of its
// input whenever they come: the protocol's flags (CSI ? flags u), then the
// device attributes (CSI ? ... c), which every terminal sends. What starts
// like an answer but runs longer than any answer (MAX_ANSWER bytes) is
// input after all: nothing is held without bound, and each byte is looked
// at a bounded number of times.
class query_answers {
  public:
    static constexpr std::size_t MAX_ANSWER = 64;

    void ask() { asking_ = true; }
    bool asking() const { return asking_; }
    // Whether the answer, once complete, said yes.
    bool kitty() const { return kitty_flags_; }
    // Takes the answers out of what was held and then `bytes`, returns the
    // rest; holds back what may be the start of an answer.
    std::string take(std::string bytes);
    // What is held back: the start of an answer, or ESC or ESC [ alone,
    // which may be keys.
    const std::string& held() const { return held_; }
    // What is held is input after all.
    std::string let_go();

  private:
    bool asking_ = false;
    bool kitty_flags_ = false;  // the flags part has come
    std::string held_;
};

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

    // Whether the screen is blank: taking the terminal cleared it, and
    // nothing has been written since.
    bool screen_blank() const;

    // Whether the terminal has a screen of its own for the run, which
    // takes the dialog away when the run ends; without one the session
    // clears the screen on the way out.
    bool alternate_screen() const { return alternate_screen_; }

    enum class read_result { input, timed_out, interrupted };
    // Wait up to `timeout_ms` (-1: no limit) for input and append it to
    // `into`; a signal interrupts the wait. Ends the run as a hang-up
    // does when the terminal is gone.
    // The terminal's answer to the keyboard-protocol query is taken out of
    // the input here, whenever it comes: keyboard() may change from plain
    // to kitty on a read, and the bytes of that read were still plain.
    read_result read(std::string& into, int timeout_ms);

    // Wait up to `timeout_ms` without reading; a signal ends the wait early.
    // False if the terminal has hung up or failed meanwhile.
    bool wait_unless_gone(int timeout_ms);
    // The terminal is gone: give back what can be, and end as SIGHUP ends
    // the run, whether or not a SIGHUP came.
    [[noreturn]] void end_as_hang_up();
    // Give everything back and end as `sig` ends a program, so that a shell
    // sees what it expects (128 plus the signal's number).
    [[noreturn]] void end_by_signal(int sig);

    // The terminal's interrupt character as the user set it (stty intr),
    // 0 if there is none.
    uint8_t interrupt_character() const;

    // Set by signals: the screen must be drawn again (resume, resize).
    bool take_redraw_request();

    // On the Linux console, what was typed before the raw keyboard mode was
    // taken: characters, not scan codes.
    std::string early_input;

  private:
    // Write a control string that puts nothing on the screen.
    void send_control(const std::string& bytes);
    void answered(bool kitty);

    bool open_ = false;
    bool alternate_screen_ = false;
    keyboard_kind keyboard_ = keyboard_kind::plain;
    query_answers answers_;
};

}  // namespace terminal
