/*
 * Runs run_setup on a modeled PC and turns the way it ends into an outcome with a message for the
 * user. The constructor sets the machine up from the options, and run binds a program_run to it
 * for one call, so that run_state() reaches this run's state. A file problem, whether met by
 * refusal_before_run or at the end of a run, is worded by file_failure_text.
 */
#include "host/setup_run.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>

#include "host/program_run.h"
#include "setup/config_file.h"
#include "setup/dialog.h"

namespace host {

std::string error_reason(int error_number) {
    std::string reason = std::strerror(error_number);
    // The reason follows a colon in the message, so "Permission denied" becomes "permission
    // denied".
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z')
        reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
    return reason;
}

void end_by_signal(int signal) {
    // The default action is put back before the signal is unblocked, so that one already pending
    // ends the process there instead of reaching an earlier handler. _exit is reached only if
    // raise returns; for SIGINT, which is 2, the status is then 130.
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

run_options interactive_options(uint8_t break_character, const model::keyboard_layout* layout) {
    return {.break_character = break_character,
            .key_reads_check_break = true,
            .hold_ending_signals = true,
            .layout = layout};
}

setup_run::setup_run(const run_options& options) {
    pc_.break_character = options.break_character;
    pc_.key_reads_check_break = options.key_reads_check_break;
    pc_.files.hold_ending_signals = options.hold_ending_signals;
    pc_.bios.set_layout(options.layout);
}

run_outcome setup_run::run() {
    // Built anew for each call, so the state starts value-initialised; its destructor gives up the
    // binding on every return below, the early ones included.
    program_run program(pc_);
    run_outcome outcome;
    try {
        outcome.status = run_setup();
    } catch (const model::program_stopped& e) {
        outcome.how = run_outcome::end::interrupted;
        outcome.error = e.what();
        outcome.message = "interrupted; nothing was written";
        return outcome;
    } catch (const std::exception& e) {
        outcome.how = run_outcome::end::failed;
        outcome.status = 1;
        outcome.error = e.what();
        outcome.message = outcome.error + "; ball.cfg was not written";
        return outcome;
    }
    outcome.how = outcome.status == 0 ? run_outcome::end::written : run_outcome::end::not_written;
    if (outcome.status != 0) outcome.message = file_failure_text(pc_.files.last_store());
    return outcome;
}

std::string refusal_before_run() {
    using platform::file_status;
    model::host_files files;
    switch (files.check(CONFIG_FILE_NAME)) {
        case file_status::read_only:
        case file_status::is_directory:
        case file_status::not_a_file:
        case file_status::broken_link:
        case file_status::no_access:
        case file_status::write_protected:
        case file_status::name_in_several_cases:
            return file_failure_text(files.last_store());
        default:
            // Not sure to fail: the end of the run will tell.
            return "";
    }
}

std::string file_failure_text(const model::host_files::outcome& outcome) {
    using platform::file_status;
    if (outcome.status == file_status::name_in_several_cases) {
        std::string names;
        for (std::size_t i = 0; i < outcome.names.size(); ++i) {
            if (i > 0) names += i + 1 == outcome.names.size() ? " and " : ", ";
            // Three names read "A, B and C", two read "A and B".
            names += outcome.names[i];
        }
        return std::string("cannot write ") + CONFIG_FILE_NAME + ": " + names + " are " +
               (outcome.names.size() == 2 ? "both" : "all") +
               " here, and a DOS program sees only one of them";
    }
    const std::string name = outcome.names.empty() ? CONFIG_FILE_NAME : outcome.names.front();
    // "The disk reported an error" is EIO's; any other error is named, and
    // so is the system's refusal, which DOS words "access denied".
    bool named = (outcome.status == file_status::io_error && outcome.error != EIO) ||
                 outcome.status == file_status::no_access;
    // An error number of 0 has no reason to name, so the status's own text is used. With EACCES,
    // no_access gives the system's words; io_error with EIO keeps the status's text.
    std::string reason = named && outcome.error != 0 ? error_reason(outcome.error)
                                                     : file_status_text(outcome.status);
    return "cannot write " + name + ": " + reason;
}

}  // namespace host
