// The utility on a modeled PC, for any frontend: a fresh machine with the
// frontend's break character and keyboard layout, run_setup on it, and
// how the run ended, in the words its user reads.
#pragma once

#include <cstdint>
#include <string>

#include "platform/model/host_files.h"
#include "platform/model/machine.h"

namespace model {
class keyboard_layout;
}

namespace host {

struct run_options {
    // The character that is a break request (Ctrl-C on DOS; a terminal's
    // interrupt character); 0 for none.
    uint8_t break_character = 0x03;
    // DOS looks for it on every key read too, not only where the program
    // prints or asks whether a key waits: a user expects it to end a
    // program that waits for a key.
    bool key_reads_check_break = false;
    // Ending signals wait while ball.cfg is being changed (a program's
    // run; a test that signals itself turns it off).
    bool hold_ending_signals = false;
    // The layout whose characters the BIOS types; none for its own US one.
    const model::keyboard_layout* layout = nullptr;
};

// What a frontend's user gets: every break checked, signals held.
run_options interactive_options(uint8_t break_character, const model::keyboard_layout* layout);

struct run_outcome {
    enum class end : uint8_t {
        written,      // status 0
        not_written,  // status 1: ball.cfg could not be written
        interrupted,  // a break request stopped the run: it ends as SIGINT would
        failed,       // the model refused to go on (status 1)
    };
    end how = end::failed;
    int status = 1;
    // The line for standard error, without the program's name; empty for
    // none.
    std::string message;
    // What stopped the run, for interrupted and failed.
    std::string error;
};

class setup_run {
  public:
    explicit setup_run(const run_options& options = {});
    setup_run(const setup_run&) = delete;
    setup_run& operator=(const setup_run&) = delete;

    // The machine, to set up before the run (its input, files, code page)
    // and to look at after it.
    model::machine& pc() { return pc_; }

    // The dialog, to its end, in the calling thread.
    run_outcome run();

  private:
    model::machine pc_;
};

// Why ball.cfg was not written, in one line. The dialog's own line on the
// modeled screen is SETUP.COM's, in DOS's words and for DOS's one name;
// this one names the file that was meant.
std::string file_failure_text(const model::host_files::outcome& outcome);

// The line file_failure_text() would give at the end of a run that is sure
// to fail to store ball.cfg in the current directory, from what can be seen
// there now without writing; empty where nothing is sure. A player then
// learns no keys for nothing. (Things can change during the dialog: the
// end of the run checks again.)
std::string refusal_before_run();

// A system error as the program's messages word it (strerror, lower case).
std::string error_reason(int error_number);

// Ends the program as `signal` ends it by default (a shell says 128 plus
// its number), whatever it did with that signal before.
[[noreturn]] void end_by_signal(int signal);

}  // namespace host
