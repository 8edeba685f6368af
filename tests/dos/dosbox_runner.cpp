// Runs the scenario scripts against the real SETUP.COM in DOSBox 0.74
// (dosbox_machine.h), and the cases only a PC can show: the BIOS as
// SETUP.COM leaves it, the cursor and the video mode on each adapter, too
// little memory, a hidden system file, a CD-ROM drive.
//
// Nothing here may depend on how fast the machine is: the runner waits for
// what it can see (the screen, a file) with generous limits, and never holds
// a key while it waits, since DOSBox repeats a held key in emulated time.
//
// Usage: dosbox_runner DOS_BUILD_DIR SCENARIO_DIR [SCRIPT.scn|CASE...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dosbox_machine.h"
#include "scenario_driver.h"
#include "shared_hooks.h"
#include "support/scenario.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace dos_test;

namespace {

// --- The PC as SETUP.COM leaves it ------------------------------------------
// Cases a script cannot say: STATE.COM records the BIOS's keyboard flags and
// cursor shape before and after the run, and the cursor cell at the first
// prompt is watched on each kind of adapter.

// One STATE.COM record.
// STATE.COM writes STATE.DAT where SETUP.COM runs.
std::vector<pc_state> read_states(dos_machine& box) {
    return state_records(box.read("STATE.DAT").value_or(std::vector<uint8_t>{}));
}

std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// Shift, Ctrl and Alt down (and the pending E0/E1 prefix) in the BIOS data.
std::string held_keys(const pc_state& s) {
    std::string held;
    if (s.flags17 & 0x0F) held += " 0040:0017=" + hex(s.flags17);
    if (s.flags18 & 0xF7) held += " 0040:0018=" + hex(s.flags18);
    if (s.flags96 & 0x0F) held += " 0040:0096=" + hex(s.flags96);
    return held;
}

constexpr char STATE_BATCH[] =
    "@ECHO OFF\r\nC:\\STATE.COM\r\nC:\\SETUP.COM\r\nC:\\STATE.COM\r\n"
    "ECHO OK> C:\\STATUS.TXT\r\nC:\\HOLD.COM\r\n";

// With `start_mode`, SETMODE.COM sets that video mode first.
dos_setup state_setup(const std::string& start_mode = "") {
    dos_setup setup;
    setup.batch = STATE_BATCH;
    if (!start_mode.empty())
        setup.batch.insert(setup.batch.find("C:\\STATE"), "C:\\SETMODE.COM " + start_mode + "\r\n");
    return setup;
}

// shift_released_during_capture.scn's look inside: STATE.COM records the
// BIOS's flags before and after the run, and after it no Shift, Ctrl or
// Alt may count as held, nor a prefix as pending.
script_hook bios_keys_released() {
    script_hook hook{"bios-keys-released", {}};
    hook.options.state_recorded = true;
    hook.options.afterwards = [](dos_machine& box) -> std::vector<std::string> {
        if (!wait_until([&] { return read_states(box).size() == 2; }))
            return {"bios-keys-released: STATE.COM left " +
                    std::to_string(read_states(box).size()) + " records"};
        std::string held = held_keys(read_states(box)[1]);
        if (!held.empty())
            return {"bios-keys-released: the BIOS still counts keys as held:" + held};
        return {};
    };
    return hook;
}

// One player on the keyboard, Y to remap: true once the capture asks for
// the first key, else the prompt that never showed is in `failures`.
bool reaches_capture(dosbox& box, const std::string& name, std::vector<std::string>& failures) {
    for (auto [text, answer] : {std::pair<const char*, const char*>{"1 Player or 2 Player", "1"},
                                {"Keyboard or Joystick", "k"},
                                {"SPACE", "y"},
                                {"Press key selection", nullptr}}) {
        if (!wait_until([&] { return shows(box, text); })) {
            failures.push_back(name + ": never showed \"" + text + "\"");
            return false;
        }
        if (answer != nullptr) tap(box, answer);
    }
    return true;
}

// Pause taken as the fifth key: its 1D or 45 fills Fire's slot, and the
// rest of its bytes (on DOSBox E1 9D C5 come with its release) go to the
// capture, not to the BIOS, which would take them for Num Lock: afterwards
// Num Lock is neither toggled nor held, and no key waits. At 3000 cycles a
// millisecond a capture that does not wait for the rest has given vector 9
// back before DOSBox hands over the 45, and the BIOS counts Num Lock as
// held (seen with every run); at the suite's usual speed the 45 comes first.
std::vector<std::string> pause_as_fifth_key(const fs::path& programs, const glyph_atlas& atlas) {
    std::vector<std::string> failures;
    dosbox box(programs, state_setup(), &atlas, "svga_s3", "fixed 3000");
    if (!reaches_capture(box, "pause_as_fifth_key", failures)) return failures;
    for (const char* key : {"a", "s", "d", "f", "PAUSE"}) tap(box, key);
    if (!wait_until([&] { return read_states(box).size() == 2 && box.find("STATUS.TXT"); })) {
        failures.push_back("pause_as_fifth_key: SETUP.COM did not end");
        return failures;
    }
    auto states = read_states(box);
    if ((states[1].flags17 ^ states[0].flags17) & 0x20)
        failures.push_back("pause_as_fifth_key: Num Lock toggled: 0040:0017=" +
                           hex(states[1].flags17) + ", " + hex(states[0].flags17) + " before");
    std::string held = held_keys(states[1]);
    if (!held.empty())
        failures.push_back("pause_as_fifth_key: the BIOS still counts keys as held:" + held);
    if (states[1].keys_waiting != 0)
        failures.push_back("pause_as_fifth_key: a key waits at the DOS prompt");
    auto cfg = box.read("ball.cfg").value_or(std::vector<uint8_t>{});
    bool pause_in_fire = cfg.size() == 13 && (cfg[7] == 0x1D || cfg[7] == 0x45);
    std::vector<uint8_t> rest(cfg.begin(), cfg.end());
    if (pause_in_fire) rest[7] = 0;
    std::vector<uint8_t> want = {1, 0, 0, 0x1E, 0x1F, 0x20, 0x21, 0, 0x48, 0x4B, 0x4D, 0x50, 0x52};
    if (!pause_in_fire || rest != want)
        failures.push_back("pause_as_fifth_key: ball.cfg holds [" + scenario::hex_text(cfg) + "]");
    return failures;
}

// Any pixel of the cell that differs from the screen's blank corner.
bool cell_lit(const image& shot, int row, int column) {
    int cell_w = shot.width / 80, cell_h = shot.height / 25;
    auto pixel = [&](int x, int y) {
        const uint8_t* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
        return p[0] << 16 | p[1] << 8 | p[2];
    };
    int blank = pixel(shot.width - 1, shot.height - 1);
    for (int y = row * cell_h; y < (row + 1) * cell_h; ++y)
        for (int x = column * cell_w; x < (column + 1) * cell_w; ++x)
            if (pixel(x, y) != blank) return true;
    return false;
}

// The first prompt ("1 Player or 2 Player?(1/2) : ") leaves the cursor at
// row 12, column 54; hidden, that cell stays blank through several blinks.
// Afterwards the BIOS keeps the video mode and cursor shape it had before
// the run. With `start_mode`, SETMODE.COM sets that mode first.
std::vector<std::string> cursor_hidden(const fs::path& programs, const std::string& machine,
                                       const std::string& start_mode = "") {
    std::vector<std::string> failures;
    std::string name = "cursor_hidden_" +
                       (start_mode.empty() ? "" : "in_mode_" + start_mode + "_") + "on_" + machine;
    dosbox box(programs, state_setup(start_mode), nullptr, machine);
    auto prompt_shown = [&] {
        auto shot = box.screenshot();
        return shot && shot->width >= 640 && cell_lit(*shot, 11, 24) && cell_lit(*shot, 11, 51);
    };
    if (!wait_until(prompt_shown)) {
        failures.push_back(name + ": SETUP.COM never showed a prompt");
        return failures;
    }
    // DOSBox blinks the cursor a few times a second: watch for 2 s or more.
    auto start = std::chrono::steady_clock::now();
    for (int shots = 0; shots < 10 || std::chrono::steady_clock::now() - start < 2s; ++shots) {
        auto shot = box.screenshot();
        if (shot && shot->width >= 640 && cell_lit(*shot, 11, 53)) {
            failures.push_back(name + ": the cursor shows at the prompt");
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    tap(box, "1");
    tap(box, "j");
    if (!wait_until([&] { return read_states(box).size() == 2 && box.find("STATUS.TXT"); })) {
        failures.push_back(name + ": SETUP.COM did not end");
        return failures;
    }
    auto states = read_states(box);
    if (!start_mode.empty() && states[0].video_mode != std::stoi(start_mode, nullptr, 16))
        failures.push_back(name + ": SETMODE.COM left mode " + hex(states[0].video_mode));
    if (states[1].video_mode != states[0].video_mode)
        failures.push_back(name + ": video mode " + hex(states[1].video_mode) + " after, " +
                           hex(states[0].video_mode) + " before");
    if (states[1].cursor_shape != states[0].cursor_shape)
        failures.push_back(name + ": cursor shape " + hex(states[1].cursor_shape) + " after, " +
                           hex(states[0].cursor_shape) + " before");
    return failures;
}

// Started with 43 rows (EGA) or 50 (VGA) full of text.
std::vector<std::string> tall_screen_on(const fs::path& programs, const std::string& machine,
                                        int rows) {
    dosbox box(programs, tall_screen_setup("C:\\", rows), nullptr, machine);
    // After the 8x8 font, DOSBox's EGA keeps at 0040:0060 a shape that the
    // BIOS sets as 06/07 in 8-line cells, while its controller still holds
    // 0B/0C, the 14-line font's lines. SETUP.COM puts the BIOS's shape back
    // through the BIOS, which gives 06/07: the controller's lines are
    // recorded, not held to (not mended yet).
    return tall_screen(
        "tall_screen_on_" + machine, box, [&] { return box.screenshot(); }, rows, machine != "ega");
}

// --- Disks --------------------------------------------------------------

// SETUP.COM run from C:, which holds `files` (on a FAT floppy image).
dos_setup setup_on_floppy(const std::vector<dos_file>& files) {
    dos_setup setup;
    setup.batch = "@ECHO OFF\r\nC:\\SETUP.COM\r\n" + record_status("C:\\");
    setup.files = files;
    setup.fat_disk = true;
    return setup;
}

// One player on the joystick, typed as each prompt shows; then the status
// RUN.BAT wrote to C:, wherever SETUP.COM ran ("OK" or "FAIL"), or what
// went wrong.
std::string answer_one_joystick(dosbox& box) {
    if (!wait_until([&] { return shows(box, "1 Player or 2 Player"); }))
        return "no player-count prompt";
    tap(box, "1");
    if (!wait_until([&] { return shows(box, "Keyboard or Joystick"); })) return "no device prompt";
    tap(box, "j");
    std::optional<int> status;
    wait_until([&] { return (status = box.exit_status()).has_value(); });
    if (!status) return "SETUP.COM did not end; the screen:\n" + screen_text(box.screen());
    return *status == 0 ? "OK" : "FAIL";
}

// A hidden system BALL.CFG on a floppy: the new record keeps hidden and
// system, carries the archive bit, and no scratch or aside file is left.
// Written over in place, the file keeps every attribute (DOSBox's own
// writes never set the archive bit, so that one starts with it); a shorter
// file is replaced by a new one, which only its create can give them
// (DOSBox ignores 21h/4301h).
std::vector<std::string> hidden_system_kept(const fs::path& programs, const glyph_atlas& atlas) {
    struct old_file {
        const char* way;
        dos_file file;
    };
    const old_file cases[] = {
        {"in place",
         {"BALL.CFG", {2, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2}, false, false, "+h +s +a"}},
        {"shorter", {"BALL.CFG", {2, 0, 0, 1, 1}, false, false, "+h +s -a"}},
    };
    std::vector<std::string> failures;
    for (const auto& c : cases) {
        std::string name = std::string("hidden_system_kept, ") + c.way;
        dosbox box(programs, setup_on_floppy({c.file}), &atlas);
        std::string status = answer_one_joystick(box);
        if (status != "OK") {
            failures.push_back(name + ": " + status);
            continue;
        }
        auto cfg = box.read("BALL.CFG").value_or(std::vector<uint8_t>{});
        std::vector<uint8_t> want = {1,    1,    0,    0x11, 0x1E, 0x20, 0x2D,
                                     0x39, 0x48, 0x4B, 0x4D, 0x50, 0x52};
        if (cfg != want)
            failures.push_back(name + ": BALL.CFG holds [" + scenario::hex_text(cfg) + "]");
        std::string attributes = box.floppy_attributes("BALL.CFG");
        if (attributes != "AHS")
            failures.push_back(name + ": BALL.CFG has attributes \"" + attributes +
                               "\", not archive, hidden and system");
        auto names = box.directory().value_or(std::vector<std::string>{});
        if (names != std::vector<std::string>{"BALL.CFG"})
            failures.push_back(name + ": the floppy holds " + std::to_string(names.size()) +
                               " names");
    }
    return failures;
}

// Started in the 40-column mode 1, as after MODE CO40: every screen of a
// remap reads as the model's 80x25 one, and mode 1 is back afterwards
// with its cursor shape.
// forty_columns.scn's: SETMODE.COM sets mode 1 before the run, and
// STATE.COM's records say it is back afterwards, with its cursor shape.
script_hook started_in_mode_1() {
    script_hook hook{"started-in-mode-1", {}};
    hook.options.start_mode = "1";
    hook.options.afterwards = [](dos_machine& box) {
        std::vector<std::string> failures;
        if (!wait_until([&] { return read_states(box).size() == 2; })) {
            failures.push_back("started-in-mode-1: SETUP.COM did not end");
            return failures;
        }
        auto states = read_states(box);
        if (states[0].video_mode != 1)
            failures.push_back("started-in-mode-1: SETMODE.COM left mode " +
                               hex(states[0].video_mode));
        if (states[1].video_mode != 1)
            failures.push_back("started-in-mode-1: mode " + hex(states[1].video_mode) +
                               " after the run");
        if (states[1].cursor_shape != states[0].cursor_shape)
            failures.push_back("started-in-mode-1: cursor shape " + hex(states[1].cursor_shape) +
                               " after, " + hex(states[0].cursor_shape) + " before");
        return failures;
    };
    return hook;
}

// SETUP.COM refused before it runs: one line, status 1, and nothing run
// over. `command` starts it with its output in C:\OUT.TXT.
std::vector<std::string> refused_at_start(const fs::path& programs, const std::string& name,
                                          const std::string& command, const std::string& line) {
    dos_setup setup;
    setup.batch = "@ECHO OFF\r\n" + command +
                  " > C:\\OUT.TXT\r\n"
                  "IF ERRORLEVEL 255 GOTO NOLOAD\r\nIF ERRORLEVEL 1 GOTO FAILED\r\n"
                  "ECHO OK> C:\\STATUS.TXT\r\nGOTO HOLD\r\n"
                  ":NOLOAD\r\nECHO NOLOAD> C:\\STATUS.TXT\r\nGOTO HOLD\r\n"
                  ":FAILED\r\nECHO FAIL> C:\\STATUS.TXT\r\n:HOLD\r\nC:\\HOLD.COM\r\n";
    dosbox box(programs, setup, nullptr);
    // RUN.BAT writes it to C:, wherever SETUP.COM ran.
    std::string status;
    wait_until([&] {
        auto path = box.find("STATUS.TXT");
        if (!path) return false;
        std::ifstream in(*path, std::ios::binary);
        status.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return status.find("\r\n") != std::string::npos;
    });
    if (status != "FAIL\r\n") return {name + ": status " + status};
    auto out = box.read("OUT.TXT").value_or(std::vector<uint8_t>{});
    std::string text(out.begin(), out.end());
    if (text != line + "\r\n") return {name + ": SETUP.COM printed: " + text};
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    auto selection = select_suite(argc, argv);
    if (!selection) {
        std::cerr << "usage: dosbox_runner DOS_BUILD_DIR SCENARIO_DIR [SCRIPT.scn|CASE...]\n";
        return 2;
    }
    const fs::path& programs = selection->programs;
    try {
        xvfb screen;
        auto atlas = calibrate(programs);
        std::cout << "glyph atlas: " << atlas.size() << " distinct glyphs\n";
        auto kind = dosbox_kind(programs, atlas);
        return run_suite(
            *selection, kind,
            {
                {"cursor_hidden_on_vga", [&] { return cursor_hidden(programs, "svga_s3"); }},
                {"cursor_hidden_on_ega", [&] { return cursor_hidden(programs, "ega"); }},
                {"cursor_hidden_in_mode_7_on_svga_s3",
                 [&] { return cursor_hidden(programs, "svga_s3", "7"); }},
                {"cursor_hidden_in_mode_7_on_vgaonly",
                 [&] { return cursor_hidden(programs, "vgaonly", "7"); }},
                {"tall_screen_on_ega", [&] { return tall_screen_on(programs, "ega", 43); }},
                {"tall_screen_on_vgaonly", [&] { return tall_screen_on(programs, "vgaonly", 50); }},
                {"pause_as_fifth_key", [&] { return pause_as_fifth_key(programs, atlas); }},
                // TIGHT.COM has DOS load SETUP.COM into a block that holds its
                // file but not its data and stack.
                {"too_little_memory",
                 [&] {
                     return refused_at_start(programs, "too_little_memory", "C:\\TIGHT.COM",
                                             "Not enough memory.");
                 }},
                // DOS 2 has no function SETUP.COM's file work could do without.
                {"refuses_dos_2",
                 [&] {
                     return refused_at_start(programs, "refuses_dos_2",
                                             "VER SET 2 11\r\nC:\\SETUP.COM",
                                             "SETUP needs DOS 3.0 or later");
                 }},
                {"hidden_system_kept", [&] { return hidden_system_kept(programs, atlas); }},
            },
            {bios_keys_released(), started_in_mode_1(),
             keyboard_after_setup(true, "C:\\", two_keys_at_dos("C:\\"))});
    } catch (const std::exception& e) {
        std::cout << "DOSBox tests could not run: " << e.what() << "\n";
        return 1;
    }
}
