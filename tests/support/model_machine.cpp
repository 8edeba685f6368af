#include "support/model_machine.h"

#include <sys/stat.h>

#include <cerrno>

#include "setup/dialog.h"
#include "support/file_bytes.h"
#include "support/host_call_faults.h"
#include "support/model_runner.h"

namespace scenario {

void prepare_host(const directive& d) {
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
            write_bytes(name, d.bytes);
            if (d.kind == before_kind::read_only_file) ::chmod(name, 0444);
        }
    }
}

model_machine::model_machine(const script& s, wait_hook on_wait) : pc_(run_.pc()) {
    clear_host_faults();
    std::vector<std::vector<uint8_t>> arrived;
    for (const auto& d : s.before_start) {
        prepare_host(d);
        if (d.what == verb::codepage) pc_.code_page = static_cast<uint16_t>(d.number);
        // Keys typed before the start wait in the keyboard controller; a
        // burst waits in the terminal.
        if (d.what == verb::burst)
            for (auto& step : burst_steps(d.text, true)) arrived.push_back(std::move(step));
        else if (d.what == verb::bytes)
            pc_.queue_keyboard_bytes(d.bytes);
        for (const auto& action : d.keys) press_or_release({action.press, action.key});
    }
    stepped_.emplace(run_, std::move(on_wait), std::move(arrived));
}

model_machine::~model_machine() {
    stepped_.reset();
    clear_host_faults();
}

bool model_machine::waits() {
    return settle() == program_phase::waits;
}

void model_machine::press_or_release(const key_event& e) {
    if (!e.press) {
        pc_.release_key(e.key);
    } else if (!pc_.keys.is_down(e.key)) {
        pc_.press_key(e.key);
    } else if (pc_.keys.repeating() != e.key.name || !pc_.repeat_key()) {
        throw std::logic_error(
            std::string(e.key.name) +
            " is down, but another key was pressed after it: it does not repeat");
    }
}

// Each make or break is one step, handed over when the program waits for
// input, as a person types while it runs; after its end they go nowhere.
void model_machine::type(const std::vector<key_event>& events) {
    for (const auto& e : events) {
        if (!waits()) return;
        press_or_release(e);
        stepped_->resume();
    }
}

void model_machine::bytes(const std::vector<uint8_t>& raw) {
    if (!waits()) return;
    pc_.queue_keyboard_bytes(raw);
    stepped_->resume();
}

// Decoded as the frontend would at this moment: Esc and a key are Alt+key
// at the prompts, two keys at a capture. Bytes that make no key (the start
// of a sequence) leave the program waiting.
void model_machine::burst(const std::string& terminal_bytes) {
    if (!waits()) return;
    stepped_->arrive(burst_steps(terminal_bytes, !capturing(pc_)));
}

void model_machine::end_of_input() {
    stepped_->end_input(false);
}

std::vector<std::string> model_machine::screen() {
    settle();
    std::vector<std::string> rows;
    for (int row = 0; row < 25; ++row) rows.push_back(pc_.screen.row_text(row));
    return rows;
}

}  // namespace scenario
