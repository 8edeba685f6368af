#include "support/model_runner.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/model/cp437.h"
#include "platform/model/machine.h"
#include "platform/model/program_run.h"
#include "program_state.h"
#include "setup/config.h"
#include "setup/dialog.h"
#include "support/host_call_faults.h"
#include "support/scenario_checks.h"
#include "support/scratch_directory.h"

namespace scenario {

namespace {

std::vector<uint8_t> read_file(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> directory_names() {
    std::vector<std::string> names;
    DIR* dir = ::opendir(".");
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// What the model shows, for the script's checks.
class shown_on_model : public shown_state {
  public:
    shown_on_model(const model::machine& pc, std::optional<int> status)
        : pc_(pc), status_(status) {}

    std::vector<std::string> screen() override {
        std::vector<std::string> rows;
        for (int row = 0; row < 25; ++row)
            rows.push_back(model::cp437_to_utf8(pc_.screen.row_text(row)));
        return rows;
    }
    std::optional<cursor_state> cursor() override {
        return cursor_state{pc_.cursor_visible(), pc_.screen.cursor_column() + 1,
                            pc_.screen.cursor_row() + 1};
    }
    std::optional<int> exit_status() override { return status_; }
    std::optional<std::vector<uint8_t>> file(const std::string& name) override {
        return read_file(name.c_str());
    }
    std::optional<std::vector<std::string>> directory() override { return directory_names(); }

  private:
    const model::machine& pc_;
    std::optional<int> status_;
};

class runner : public model::input_source {
  public:
    runner(const script& s, model::machine& pc, std::vector<ready_state>* ready,
           const std::function<void(const model::machine&)>& on_wait)
        : script_(s), pc_(pc), ready_(ready), on_wait_(on_wait) {}

    void wait_for_input(model::machine& pc) override {
        if (on_wait_) on_wait_(pc);
        while (arrived_.empty() && steps_.empty()) {
            if (next_ == script_.body.size())
                throw std::runtime_error(
                    "the program waits for a key and the script has none left");
            const directive& d = script_.body[next_++];
            if (d.what == verb::burst) {
                arrive(d, pc);
                continue;
            }
            auto steps = input_steps(d);
            if (steps.empty()) check(d, false);
            steps_.insert(steps_.end(), steps.begin(), steps.end());
        }
        auto& from = arrived_.empty() ? steps_ : arrived_;
        // Screens before the keys a script types one by one; a burst's keys
        // are in the terminal already and wait for no screen.
        if (ready_ != nullptr && arrived_.empty()) ready_->push_back({screen(), capturing(pc)});
        pc.queue_keyboard_bytes(from.front());
        from.pop_front();
    }

    // As the terminal frontend does: everything of a burst that is still
    // in the terminal reaches the BIOS when the program asks for keys.
    void poll_input(model::machine& pc) override {
        if (on_wait_) on_wait_(pc);
        for (; !arrived_.empty(); arrived_.pop_front()) pc.queue_keyboard_bytes(arrived_.front());
    }

    // A burst's bytes are in the terminal: decoded as the frontend would,
    // handed over one step per wait, all at once when polled.
    void arrive(const directive& d, const model::machine& pc) {
        for (auto& step : burst_steps(d.text, !capturing(pc))) arrived_.push_back(std::move(step));
    }

    // After the program has ended: the rest of the script.
    void finish(int status) {
        status_ = status;
        for (; next_ < script_.body.size(); ++next_) {
            const directive& d = script_.body[next_];
            if (!d.is_input()) check(d, true);
        }
    }

    std::vector<std::string> failures;

  private:
    screen_rows screen() const {
        screen_rows rows;
        for (int row = 0; row < 25; ++row)
            rows.push_back(model::cp437_to_utf8(pc_.screen.row_text(row)));
        return rows;
    }

    void failed(const directive& d, const std::string& what) {
        failures.push_back(script_.name + ":" + std::to_string(d.line) + ": " + what);
    }

    void check(const directive& d, bool ended) {
        shown_on_model shown(pc_, ended ? std::optional<int>(status_) : std::nullopt);
        auto what = failed_check(d, shown);
        if (!what.empty()) failed(d, what);
    }

    const script& script_;
    model::machine& pc_;
    std::vector<ready_state>* ready_;
    const std::function<void(const model::machine&)>& on_wait_;
    std::size_t next_ = 0;
    std::deque<std::vector<uint8_t>> steps_;
    std::deque<std::vector<uint8_t>> arrived_;
    int status_ = -1;
};

void prepare(const directive& d) {
    auto& faults = host_faults().faults;
    // A full disk takes all but the last byte of a write, and the last one
    // not at all.
    const call_fault disk_full = {.call = host_call::write, .error = ENOSPC, .short_write = true};
    if (d.what == verb::fault) {
        const std::string& what = d.text;
        if (what == "create-denied")
            faults.push_back({.call = host_call::create, .error = EACCES});
        else if (what == "disk-full")
            faults.push_back(disk_full);
        else if (what == "close-fails")
            faults.push_back({.call = host_call::close, .error = EIO});
        else if (what == "write-fails")
            faults.push_back({.call = host_call::write, .error = EIO});
        else
            throw std::runtime_error("unknown fault " + what);
    } else if (d.what == verb::disk) {
        // A disk with no free block: the blocks a file has still take bytes.
        call_fault no_free_block = disk_full;
        no_free_block.past_end_only = true;
        faults.push_back(no_free_block);
    } else if (d.what == verb::before) {
        const char* name = d.text.c_str();
        if (d.kind == before_kind::directory) {
            ::mkdir(name, 0755);
        } else {
            write_file(name, d.bytes);
            if (d.kind == before_kind::read_only_file) ::chmod(name, 0444);
        }
    }
}

}  // namespace

key_row player_row(int player) {
    key_row r;
    for (int s = 0; s < 5; ++s) r[s] = run_state().key_map[player - 1][s];
    return r;
}

bool capturing(const model::machine& pc) {
    return !(pc.vectors.keyboard == model::machine::BIOS_KEYBOARD_HANDLER);
}

std::vector<std::string> run_on_model(const script& s, std::vector<ready_state>* ready,
                                      const std::function<void(const model::machine&)>& on_wait) {
    scratch_directory directory;
    model::machine pc;
    model::program_run program{pc};
    clear_host_faults();
    for (const auto& d : s.before_start) {
        prepare(d);
        if (d.what == verb::codepage) pc.code_page = static_cast<uint16_t>(d.number);
        if (d.what == verb::burst) continue;  // waits in the terminal, below
        for (const auto& step : input_steps(d)) pc.queue_keyboard_bytes(step);
    }
    runner run(s, pc, ready, on_wait);
    for (const auto& d : s.before_start)
        if (d.what == verb::burst) run.arrive(d, pc);
    pc.input = &run;
    int status = -1;
    try {
        status = run_setup();
    } catch (const std::exception& e) {
        clear_host_faults();
        run.failures.push_back(s.name + ": " + e.what());
        return run.failures;
    }
    clear_host_faults();
    if (on_wait) on_wait(pc);
    run.finish(status);
    return run.failures;
}

}  // namespace scenario
