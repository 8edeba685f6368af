// ballsetup on a pseudo-terminal of its own, as a user's terminal runs it:
// bytes typed with real pauses between the writes, the output read back,
// the window resized, the terminal closed.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>

namespace scenario {

class pty_run {
  public:
    enum class leader {
        program,  // the program leads the terminal's session
        // A shell leads it that ignores SIGHUP and does not pass it on:
        // when the terminal goes, no SIGHUP reaches the program.
        deaf_shell,
        // A shell with job control leads it and runs the program as its
        // foreground job: a suspend stops the program, and the shell sees
        // its end (a signal's as 128 and its number).
        job_control_shell,
    };

    // The program runs with TERM=`term` in a UTF-8 locale.
    pty_run(const char* program, leader who = leader::program, const char* term = "xterm-256color");
    ~pty_run();
    pty_run(const pty_run&) = delete;
    pty_run& operator=(const pty_run&) = delete;

    // Writes all of `bytes` to the terminal at once.
    void type(const std::string& bytes);
    // Waits, with a generous bound, until the output so far holds `text`.
    bool shows(const std::string& text);
    // Waits, with a generous bound, until the program has read every byte
    // typed and waits for more without a time limit: nothing of what it
    // read waits for more bytes, and it has acted on all of it. For the
    // program as leader, typing from its first screen on (it reads no file
    // from then until it ends).
    bool waits_without_limit();
    void resize(int columns, int rows);
    // The terminal goes away: its master side is closed.
    void hang_up();
    // Waits, with a generous bound, for the run to end. Its wait status
    // (as waitpid gives it), or -1 if it did not end.
    int end_status();

    // The end's wait status (of the session's leader, as end_status()),
    // without waiting; nothing while it runs.
    std::optional<int> ended();

    // Reads what the program wrote, waiting up to `wait_ms` for it; false
    // once the terminal has closed.
    bool read_some(int wait_ms = 100);

    const std::string& seen() const { return seen_; }
    // The session's leader: the program, or the shell.
    pid_t pid() const { return pid_; }
    pid_t program_pid() const { return program_pid_; }
    int master() const { return master_; }
    // The terminal's side, as the program has it.
    int slave() const { return slave_; }
    const termios& settings_before() const { return before_; }
    termios settings() const;

  private:
    [[noreturn]] void lead(const char* program, leader who, const char* term, int report);

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    pid_t program_pid_ = -1;
    int end_ = -1;
    termios before_{};
    std::string seen_;
    unsigned long long typed_ = 0;
    // What the program had read when the first byte was typed, if one was.
    long long read_before_typing_ = -1;
};

// An 80x25 pseudo-terminal with a new process on it, as forkpty() makes
// one: 0 in the child, whose controlling terminal and standard input and
// output it is; in the parent the child's pid, and the terminal's master
// side in `master`; -1 if none could be made.
pid_t fork_on_pty(int& master);
// In such a child: runs `program` with TERM=`term`, LC_ALL=`locale` unless
// that is null, in `directory` unless that is null; never returns.
[[noreturn]] void run_on_pty(const char* program, const char* term, const char* locale,
                             const char* directory = nullptr);

// The bytes of a file in the current directory, empty if there is none.
std::string file_text(const char* name);

}  // namespace scenario
