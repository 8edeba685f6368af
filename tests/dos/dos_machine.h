// A PC running DOS that a test drives as a person would (the machine of
// support/machine.h): DOSBox, FreeDOS under QEMU and DOSBox-X each give
// one; the scenario driver runs the scripts on any, as on the model.
//
// Every machine starts DOS, changes to the directory SETUP.COM is to run in
// and runs RUN.BAT from its home directory (where the helper programs
// HOLD.COM, WAITKEYS.COM, STATE.COM, ... stand). RUN.BAT records the exit
// status in the home directory's STATUS.TXT and ends in HOLD.COM, which
// leaves the screen as SETUP.COM left it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/model/physical_keys.h"
#include "support/machine.h"
#include "support/scenario.h"

namespace dos_test {

using scenario::PATIENCE;
using scenario::wait_until;
using key_event = scenario::key_event;

// A file or directory that stands where SETUP.COM runs before it starts.
struct dos_file {
    std::string name;  // upper case
    std::vector<uint8_t> bytes;
    bool read_only = false;
    bool directory = false;
    std::string attributes = "";  // further mattrib changes on a FAT disk, such as "+h +s"
};

// What a machine holds when it starts.
struct dos_setup {
    std::string batch;  // RUN.BAT, with CR LF line ends
    // In the directory SETUP.COM runs in.
    std::vector<dos_file> files;
    // A FAT disk is needed (attributes, a full disk): some machines run on
    // a folder of the host otherwise.
    bool fat_disk = false;
    // "full": no free cluster; "root-full": no free root directory entry;
    // "root-one-free": one free root directory entry;
    // "cdrom": SETUP.COM runs on an empty CD-ROM drive (machines that have
    // none refuse the script).
    std::string disk;
    // The code page DOS shows: 437, or 850 with a German keyboard layout
    // (machines that cannot load it refuse the script).
    int code_page = 437;
};

// The file RUN.BAT writes in the home directory once SETUP.COM has ended,
// and its words for the exit status; `before_hold` are further lines run
// before HOLD.COM.
constexpr const char* STATUS_FILE = "STATUS.TXT";
std::string record_status(const std::string& home, const std::string& before_hold = "");
// 0 for "OK", 1 for "FAIL"; nothing while the file is incomplete.
std::optional<int> status_of(const std::vector<uint8_t>& status_file);

// The interface every machine gives (support/machine.h).
using dos_machine = scenario::machine;

// A key as scripts name it (physical_keys.h) going down or up, and tapped:
// pressed and released in one go.
key_event pressed(const std::string& key);
key_event released(const std::string& key);
void tap(dos_machine& box, const std::string& key);
// Whether a row of the screen holds the text now.
bool shows(dos_machine& box, const std::string& text);
// The screen now, as a failure message shows it.
std::string shown_text(dos_machine& box);

// How to start one kind of machine.
struct machine_kind {
    std::string name;  // "DOSBox", "FreeDOS"
    std::string home;  // the helper programs' directory as DOS names it, e.g. "C:\"
    std::function<std::unique_ptr<dos_machine>(const dos_setup&)> start;
    // Why a script cannot run on this kind, if it cannot: something its BIOS
    // or DOS lacks, which SETUP.COM has no part in. Empty when it can.
    std::function<std::string(const scenario::script&)> cannot_run = {};
};

// One record of STATE.COM, which appends one to STATE.DAT where SETUP.COM
// runs each time it is started: the BIOS's keyboard flags at 0040:0017,
// 0040:0018 and 0040:0096, the cursor shape, the video mode and whether a
// key waits in the BIOS's buffer.
struct pc_state {
    uint8_t flags17, flags18, flags96;
    uint16_t cursor_shape;
    uint8_t video_mode;
    uint8_t keys_waiting;  // non-zero when the BIOS buffer holds a key
};
// The whole records in STATE.DAT's bytes.
std::vector<pc_state> state_records(const std::vector<uint8_t>& state_dat);

// The names of SETUP.COM and the tests' helper programs, as the DOS build
// makes them: what every machine is given.
std::vector<std::string> dos_program_files();

}  // namespace dos_test
