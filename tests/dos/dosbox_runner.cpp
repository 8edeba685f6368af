// Runs the scenario scripts against the real SETUP.COM in DOSBox 0.74
// (dosbox_machine.h), and the cases only a PC can show: the BIOS as
// SETUP.COM leaves it, the cursor on each adapter, too little memory.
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
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "dosbox_machine.h"
#include "scenario_driver.h"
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
struct pc_state {
    uint8_t flags17, flags18, flags96;
    uint16_t cursor_shape;
};

std::vector<pc_state> read_states(dosbox& box) {
    std::vector<pc_state> states;
    auto bytes = box.read("STATE.DAT").value_or(std::vector<uint8_t>{});
    for (std::size_t i = 0; i + 5 <= bytes.size(); i += 5)
        states.push_back({bytes[i], bytes[i + 1], bytes[i + 2],
                          static_cast<uint16_t>(bytes[i + 3] | bytes[i + 4] << 8)});
    return states;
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

dos_setup state_setup() {
    dos_setup setup;
    setup.batch = STATE_BATCH;
    return setup;
}

bool shows(dos_machine& box, const std::string& text) {
    for (const auto& row : box.screen())
        if (row.find(text) != std::string::npos) return true;
    return false;
}

// Presses (+name) and releases (-name) of the keys as scripts name them, in
// order.
void send(dos_machine& box, const std::vector<std::string>& events) {
    std::vector<key_event> keys;
    for (const auto& e : events) keys.push_back({e[0] == '+', *model::key_by_name(e.substr(1))});
    box.type(keys);
}

void tap(dos_machine& box, const std::string& name) {
    send(box, {"+" + name, "-" + name});
}

// Shift held over Y, released once the capture has begun: the release goes
// to the capture, never to the BIOS, which must not count Shift as held
// after the run.
std::vector<std::string> shift_released_during_capture(const fs::path& programs,
                                                       const glyph_atlas& atlas) {
    std::vector<std::string> failures;
    dosbox box(programs, state_setup(), &atlas);
    auto step = [&](const std::string& text) {
        if (wait_until([&] { return shows(box, text); })) return true;
        failures.push_back("shift_released_during_capture: never showed \"" + text + "\"");
        return false;
    };
    if (!step("1 Player or 2 Player")) return failures;
    tap(box, "1");
    if (!step("Keyboard or Joystick")) return failures;
    tap(box, "k");
    // Fire's label is drawn last, just before the keyboard is flushed.
    if (!step("SPACE")) return failures;
    // The one screen read with a key down: DOSBox repeats only the key
    // pressed last, so once Y is up the held Shift sends nothing more until
    // it is released.
    send(box, {"+LSHIFT", "+y", "-y"});
    bool capturing = step("Press key selection");
    send(box, {"-LSHIFT"});
    if (!capturing) return failures;
    for (const char* key : {"a", "s", "d", "f", "g"}) tap(box, key);
    if (!wait_until([&] { return read_states(box).size() == 2 && box.find("STATUS.TXT"); })) {
        failures.push_back("shift_released_during_capture: SETUP.COM did not end");
        return failures;
    }
    auto states = read_states(box);
    std::string held = held_keys(states[1]);
    if (!held.empty())
        failures.push_back("shift_released_during_capture: the BIOS still counts keys as held:" +
                           held);
    auto cfg = box.read("ball.cfg").value_or(std::vector<uint8_t>{});
    std::vector<uint8_t> want = {1,    0,    0,    0x1E, 0x1F, 0x20, 0x21,
                                 0x22, 0x48, 0x4B, 0x4D, 0x50, 0x52};
    if (cfg != want)
        failures.push_back("shift_released_during_capture: ball.cfg holds [" +
                           scenario::hex_text(cfg) + "]");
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
// Afterwards the BIOS keeps the cursor shape it had before the run.
std::vector<std::string> cursor_hidden(const fs::path& programs, const std::string& machine) {
    std::vector<std::string> failures;
    std::string name = "cursor_hidden_on_" + machine;
    dosbox box(programs, state_setup(), nullptr, machine);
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
    if (states[1].cursor_shape != states[0].cursor_shape)
        failures.push_back(name + ": cursor shape " + hex(states[1].cursor_shape) + " after, " +
                           hex(states[0].cursor_shape) + " before");
    return failures;
}

// TIGHT.COM has DOS load SETUP.COM into a block that holds its file but not
// its data and stack: one line, status 1, and nothing run over.
std::vector<std::string> too_little_memory(const fs::path& programs) {
    dos_setup setup;
    setup.batch =
        "@ECHO OFF\r\nC:\\TIGHT.COM > C:\\OUT.TXT\r\n"
        "IF ERRORLEVEL 255 GOTO NOLOAD\r\nIF ERRORLEVEL 1 GOTO FAILED\r\n"
        "ECHO OK> C:\\STATUS.TXT\r\nGOTO HOLD\r\n"
        ":NOLOAD\r\nECHO NOLOAD> C:\\STATUS.TXT\r\nGOTO HOLD\r\n"
        ":FAILED\r\nECHO FAIL> C:\\STATUS.TXT\r\n:HOLD\r\nC:\\HOLD.COM\r\n";
    dosbox box(programs, setup, nullptr);
    std::string status;
    wait_until([&] {
        auto bytes = box.read("STATUS.TXT").value_or(std::vector<uint8_t>{});
        status.assign(bytes.begin(), bytes.end());
        return status.find("\r\n") != std::string::npos;
    });
    if (status != "FAIL\r\n") return {"too_little_memory: status " + status};
    auto out = box.read("OUT.TXT").value_or(std::vector<uint8_t>{});
    std::string text(out.begin(), out.end());
    if (text != "Not enough memory.\r\n") return {"too_little_memory: SETUP.COM printed: " + text};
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
        return run_suite(
            *selection, dosbox_kind(programs, atlas),
            {
                {"shift_released_during_capture",
                 [&] { return shift_released_during_capture(programs, atlas); }},
                {"cursor_hidden_on_vga", [&] { return cursor_hidden(programs, "svga_s3"); }},
                {"cursor_hidden_on_ega", [&] { return cursor_hidden(programs, "ega"); }},
                {"too_little_memory", [&] { return too_little_memory(programs); }},
            });
    } catch (const std::exception& e) {
        std::cout << "DOSBox tests could not run: " << e.what() << "\n";
        return 1;
    }
}
