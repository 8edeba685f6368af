/*
 * Runs the program in a second thread and lets a caller step it from outside. The program's thread
 * takes steps from arrived_, or sleeps on changed_ with phase_ at waits; the caller adds steps or
 * closes the input, and sleeps until phase_ leaves runs. mutex_ guards the phase, the flags, the
 * queue and the outcome, while on_wait_ is called without it.
 */
#include "host/stepped_run.h"

#include <stdexcept>

namespace host {

stepped_run::stepped_run(setup_run& run, wait_hook on_wait,
                         std::vector<std::vector<uint8_t>> typed_before)
    : run_(run), on_wait_(std::move(on_wait)) {
    for (auto& step : typed_before)
        if (!step.empty()) arrived_.push_back(std::move(step));
    run_.pc().input = this;
    thread_ = std::thread([this] {
        run_outcome outcome = run_.run();
        bool finished = outcome.how == run_outcome::end::written ||
                        outcome.how == run_outcome::end::not_written;
        // Called before phase_ becomes ended, so a caller woken by settle() finds the hook
        // finished.
        if (finished && on_wait_) on_wait_(run_.pc());
        std::lock_guard lock(mutex_);
        outcome_ = std::move(outcome);
        phase_ = phase::ended;
        changed_.notify_all();
    });
}

stepped_run::~stepped_run() {
    end_input(true);
    thread_.join();
    // Cleared after the join, as the program's thread may use it until then.
    run_.pc().input = nullptr;
}

// In the program's thread.
void stepped_run::wait_for_input(model::machine& pc) {
    if (on_wait_) on_wait_(pc);
    std::unique_lock lock(mutex_);
    if (arrived_.empty()) {
        phase_ = phase::waits;
        changed_.notify_all();
        changed_.wait(lock, [&] { return handed_ || closed_ || !arrived_.empty(); });
        phase_ = phase::runs;
        if (handed_) {
            handed_ = false;
            return;
        }
        // Closing drops no steps: with two queued at end_input(), two waits are served and the
        // third throws.
        if (arrived_.empty()) {
            if (close_as_break_) throw model::program_stopped();
            throw std::runtime_error("the program waits for a key and none is left");
        }
    }
    pc.queue_keyboard_bytes(arrived_.front());
    arrived_.pop_front();
}

// In the program's thread: everything that has come reaches the BIOS when
// the program asks whether keys wait.
void stepped_run::poll_input(model::machine& pc) {
    if (on_wait_) on_wait_(pc);
    std::lock_guard lock(mutex_);
    for (; !arrived_.empty(); arrived_.pop_front()) pc.queue_keyboard_bytes(arrived_.front());
}

void stepped_run::arrive(std::vector<uint8_t> step) {
    std::vector<std::vector<uint8_t>> steps;
    steps.push_back(std::move(step));
    arrive(std::move(steps));
}

void stepped_run::arrive(std::vector<std::vector<uint8_t>> steps) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        for (auto& step : steps)
            if (!step.empty()) arrived_.push_back(std::move(step));
        // Empty steps wake nobody: with phase_ at runs and the program still asleep, settle()
        // would block.
        if (arrived_.empty()) return;
        // Set here, not left to the woken thread, or a settle() right after this call could return
        // the old waits.
        if (phase_ == phase::waits) phase_ = phase::runs;
    }
    changed_.notify_all();
}

void stepped_run::resume() {
    {
        std::lock_guard lock(mutex_);
        // Outside a wait handed_ must stay false, or the next wait would return with no key.
        if (phase_ != phase::waits) return;
        handed_ = true;
        phase_ = phase::runs;
    }
    changed_.notify_all();
}

void stepped_run::end_input(bool as_break) {
    {
        std::lock_guard lock(mutex_);
        // The first close decides as_break; the destructor's later call changes nothing.
        if (closed_) return;
        closed_ = true;
        close_as_break_ = as_break;
        if (phase_ == phase::waits) phase_ = phase::runs;
    }
    changed_.notify_all();
}

stepped_run::phase stepped_run::settle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return phase_ != phase::runs; });
    return phase_;
}

stepped_run::phase stepped_run::settle_within(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return phase_ != phase::runs; });
    return phase_;
}

std::optional<run_outcome> stepped_run::outcome() {
    std::lock_guard lock(mutex_);
    return outcome_;
}

}  // namespace host
