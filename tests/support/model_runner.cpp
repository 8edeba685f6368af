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

#include "hardware/capture.h"
#include "hardware/console.h"
#include "hardware/held_key.h"
#include "platform/model/cp437.h"
#include "platform/model/machine.h"
#include "setup/config.h"
#include "setup/dialog.h"
#include "support/host_call_faults.h"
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
            if (d.verb == "burst") {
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
        for (auto& step : burst_steps(d, !capturing(pc))) arrived_.push_back(std::move(step));
    }

    // After the program has ended: the rest of the script.
    void finish(int status) {
        status_ = status;
        for (; next_ < script_.body.size(); ++next_) {
            const directive& d = script_.body[next_];
            if (input_steps(d).empty()) check(d, true);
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
        if (d.verb == "screen") {
            for (int row = 0; row < 25; ++row) {
                std::string shown = model::cp437_to_utf8(pc_.screen.row_text(row));
                if (shown != d.screen[row]) {
                    std::string all;
                    for (int r = 0; r < 25; ++r) {
                        all += '|';
                        all += model::cp437_to_utf8(pc_.screen.row_text(r));
                        all += '\n';
                    }
                    failed(d, "row " + std::to_string(row + 1) + " is\n|" + shown + "\nnot\n|" +
                                  d.screen[row] + "\nwhole screen:\n" + all);
                    return;
                }
            }
        } else if (d.verb == "cursor") {
            bool want_visible = !d.words.empty() && d.words[0] == "visible";
            if (pc_.cursor_visible() != want_visible)
                failed(d, std::string("the cursor is ") +
                              (pc_.cursor_visible() ? "visible" : "hidden"));
            if (want_visible && d.words.size() == 3) {
                int column = std::stoi(d.words[1]), row = std::stoi(d.words[2]);
                if (pc_.screen.cursor_column() + 1 != column || pc_.screen.cursor_row() + 1 != row)
                    failed(d, "the cursor is at column " +
                                  std::to_string(pc_.screen.cursor_column() + 1) + ", row " +
                                  std::to_string(pc_.screen.cursor_row() + 1));
            }
        } else if (d.verb == "file") {
            std::string name = file_name(d);
            auto want = file_bytes(d);
            auto got = read_file(name.c_str());
            if (got != want)
                failed(d, name + " holds [" + hex_text(got) + "], not [" + hex_text(want) + "]");
        } else if (d.verb == "exit") {
            if (!ended)
                failed(d, "the program is still running");
            else if (status_ != std::stoi(d.words.at(0)))
                failed(d, "the exit status is " + std::to_string(status_));
        } else if (d.verb == "directory") {
            std::vector<std::string> want = d.words;
            std::sort(want.begin(), want.end());
            auto got = directory_names();
            if (got != want) {
                std::string names;
                for (const auto& n : got) names += " " + n;
                failed(d, "the directory holds" + names);
            }
        } else if (d.verb == "before" || d.verb == "fault" || d.verb == "disk") {
            failed(d, d.verb + " belongs above start");
        }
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
    if (d.verb == "fault") {
        const std::string& what = d.words.at(0);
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
    } else if (d.verb == "disk") {
        // A disk with no free block: the blocks a file has still take bytes.
        call_fault no_free_block = disk_full;
        no_free_block.past_end_only = true;
        faults.push_back(no_free_block);
    } else if (d.verb == "before") {
        const char* name = d.words.at(0).c_str();
        if (d.words.size() > 1 && d.words[1] == "directory") {
            ::mkdir(name, 0755);
        } else if (d.words.size() > 1 && d.words[1] == "read-only") {
            write_file(name, hex_bytes(d.words, 2));
            ::chmod(name, 0444);
        } else {
            write_file(name, hex_bytes(d.words, 1));
        }
    }
}

}  // namespace

key_row player_row(int player) {
    key_row r;
    for (int s = 0; s < 5; ++s) r[s] = key_map[player - 1][s];
    return r;
}

bool capturing(const model::machine& pc) {
    return !(pc.keyboard_vector == model::machine::BIOS_KEYBOARD_HANDLER);
}

void restart_program_state() {
    // As SETUP.COM finds its statics when it starts: the host runs many
    // programs' worth of dialogs in one process.
    clear_attribute_known = false;
    clear_attribute = 0x07;
    key_ready = 0;
    captured_code = 0;
    e0_prefix_seen = 0;
    pause_bytes_left = 0;
    saved_kbd_vector = {0, 0};
    held_key = 0;
    tees_replaced = false;
}

std::vector<std::string> run_on_model(const script& s, std::vector<ready_state>* ready,
                                      const std::function<void(const model::machine&)>& on_wait) {
    scratch_directory directory;
    model::machine pc;
    restart_program_state();
    clear_host_faults();
    for (const auto& d : s.before_start) {
        prepare(d);
        if (d.verb == "codepage") pc.code_page = static_cast<uint16_t>(std::stoi(d.words.at(0)));
        if (d.verb == "burst") continue;  // waits in the terminal, below
        for (const auto& step : input_steps(d)) pc.queue_keyboard_bytes(step);
    }
    runner run(s, pc, ready, on_wait);
    for (const auto& d : s.before_start)
        if (d.verb == "burst") run.arrive(d, pc);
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
