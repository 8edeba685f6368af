// A PC running DOS that a test drives as a person would: keys pressed and
// released on its keyboard, its text screen read, files read back from the
// disk SETUP.COM ran on. DOSBox, FreeDOS under QEMU and others each give
// one; the scenario driver (scenario_driver.h) runs the scripts on any.
//
// Every machine starts DOS, changes to the directory SETUP.COM is to run in
// and runs RUN.BAT from its home directory (where the helper programs
// HOLD.COM, WAITKEYS.COM, STATE.COM, ... stand). RUN.BAT records the exit
// status in the home directory's STATUS.TXT and ends in HOLD.COM, which
// leaves the screen as SETUP.COM left it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/model/physical_keys.h"

namespace dos_test {

// How long anything may take before a runner gives up: far more than a
// loaded machine needs, so that only a real fault runs into it.
constexpr auto PATIENCE = std::chrono::seconds(90);

// Polls `done` until it holds or PATIENCE has passed.
template <class Condition>
bool wait_until(Condition done) {
    auto give_up = std::chrono::steady_clock::now() + PATIENCE;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// One make or break of a physical key.
struct key_event {
    bool press;
    model::physical_key key;
};

// A file or directory that stands where SETUP.COM runs before it starts.
struct dos_file {
    std::string name;  // upper case
    std::vector<uint8_t> bytes;
    bool read_only = false;
    bool directory = false;
};

// What a machine holds when it starts.
struct dos_setup {
    std::string batch;  // RUN.BAT, with CR LF line ends
    // In the directory SETUP.COM runs in.
    std::vector<dos_file> files;
    // A FAT disk is needed (attributes, a full disk): some machines run on
    // a folder of the host otherwise.
    bool fat_disk = false;
    // "full": no free cluster; "root-full": no free root directory entry.
    std::string disk;
};

// The file RUN.BAT writes in the home directory once SETUP.COM has ended,
// and its words for the exit status.
constexpr const char* STATUS_FILE = "STATUS.TXT";
std::string record_status(const std::string& home);
// 0 for "OK", 1 for "FAIL"; nothing while the file is incomplete.
std::optional<int> status_of(const std::vector<uint8_t>& status_file);

class dos_machine {
  public:
    virtual ~dos_machine() = default;

    // Presses and releases in order, as a person types them. The caller
    // sends keys held down together in one call, and waits for the screen
    // only while every key is up.
    virtual void type(const std::vector<key_event>& events) = 0;

    // The 80x25 text screen as 25 rows of code page 437 bytes without
    // trailing spaces; empty while it cannot be read.
    virtual std::vector<std::string> screen() = 0;

    // The exit status RUN.BAT recorded; nothing until it has.
    virtual std::optional<int> exit_status() = 0;

    // A file of the directory SETUP.COM ran in, once the exit status is
    // there; nothing if there is no such file.
    virtual std::optional<std::vector<uint8_t>> read(const std::string& name) = 0;

    // The names in the directory SETUP.COM ran in, upper case and sorted,
    // without the files the machine itself put there; nothing if the machine
    // cannot tell them from its own.
    virtual std::optional<std::vector<std::string>> directory() = 0;
};

// How to start one kind of machine.
struct machine_kind {
    std::string name;  // "DOSBox", "FreeDOS"
    std::string home;  // the helper programs' directory as DOS names it, e.g. "C:\"
    std::function<std::unique_ptr<dos_machine>(const dos_setup&)> start;
};

}  // namespace dos_test
