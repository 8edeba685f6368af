// The utility in a thread of its own, stopped wherever it waits for input,
// for a caller that must not block inside the model's wait: a frontend
// with an event loop of its own, or a test that steps the program and
// knows exactly when it is ready for the next key.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "host/setup_run.h"
#include "platform/model/machine.h"

namespace host {

class stepped_run : private model::input_source {
  public:
    enum class phase : uint8_t { runs, waits, ended };
    // Called in the program's thread, with the machine, whenever the
    // program waits for or looks for input, and once more when it has
    // ended (where a frontend would bring its screen up to date).
    using wait_hook = std::function<void(const model::machine&)>;

    // Starts the program on `run`'s machine, with `typed_before` already
    // come, as keys typed before a program starts wait in the terminal.
    explicit stepped_run(setup_run& run, wait_hook on_wait = nullptr,
                         std::vector<std::vector<uint8_t>> typed_before = {});
    // Ends the input (a program still waiting stops as on a break) and
    // waits for the program's end.
    ~stepped_run() override;
    stepped_run(const stepped_run&) = delete;
    stepped_run& operator=(const stepped_run&) = delete;

    // A step of set-1 bytes that has come, as a terminal holds keys until
    // they are read: a wait for input takes the first, a look for waiting
    // keys every one.
    void arrive(std::vector<uint8_t> step);
    // Steps that came at once (one read of a terminal): the program finds
    // all of them there the first time it looks.
    void arrive(std::vector<std::vector<uint8_t>> steps);
    // For a caller that put bytes into the machine itself while the
    // program waited (settle() said so): the program goes on with them.
    void resume();
    // No more input: a program that waits for more ends, stopped as a
    // break stops it (`as_break`), or failing.
    void end_input(bool as_break);

    // Waits until the program waits or has ended.
    phase settle();
    // The same, waiting at most `limit`; runs if it still does.
    phase settle_within(std::chrono::milliseconds limit);
    // How the run ended; nothing while it goes on.
    std::optional<run_outcome> outcome();

    // `look` with the machine while the program does not run: it waits
    // for input or has ended.
    template <class Look>
    auto while_stopped(Look look) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return phase_ != phase::runs; });
        return look(static_cast<const model::machine&>(run_.pc()));
    }

  private:
    void wait_for_input(model::machine& pc) override;
    void poll_input(model::machine& pc) override;

    setup_run& run_;
    wait_hook on_wait_;
    std::mutex mutex_;
    std::condition_variable changed_;
    phase phase_ = phase::runs;
    bool handed_ = false;  // the caller put a step in the keyboard controller
    bool closed_ = false;  // no more input will come
    bool close_as_break_ = true;
    std::deque<std::vector<uint8_t>> arrived_;
    std::optional<run_outcome> outcome_;
    std::thread thread_;
};

}  // namespace host
