// Runs the scenario scripts against the real SETUP.COM in DOSBox-X
// (dosbox_x_machine.h), and the cases only other CPUs can show: on an 8086
// and on a 286 SETUP.COM must refuse to run, in one line and with status 1;
// on a 386 it runs as anywhere.
//
// Nothing here may depend on how fast the machine is: the runner waits for
// what it can see (the screen, a file) with generous limits, and never holds
// a key while it waits, since DOSBox-X repeats a held key in emulated time.
//
// Usage: dosbox_x_runner DOS_BUILD_DIR SCENARIO_DIR [SCRIPT.scn|CASE...]
// The driver and its Node modules are where the build put them, or where
// BALLSETUP_DOSBOX_X_DRIVER and BALLSETUP_DOSBOX_X_MODULES say.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "dosbox_x_machine.h"
#include "platform/model/cp437.h"
#include "scenario_driver.h"
#include "shared_hooks.h"
#include "support/scenario.h"

namespace fs = std::filesystem;
using namespace dos_test;

namespace {

std::string setting(const char* variable, const char* built_in) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : built_in;
}

std::string readable(std::vector<std::string> rows) {
    for (auto& r : rows) r = model::cp437_to_utf8(r);
    return screen_text(rows);
}

// A case that could not run at all is a failure like any other.
machine_case guarded(const std::string& name, std::function<std::vector<std::string>()> run) {
    return {name, [name, run] {
                try {
                    return run();
                } catch (const std::exception& e) {
                    return std::vector<std::string>{name + ": " + e.what()};
                }
            }};
}

constexpr const char* TOO_OLD = "SETUP needs a 386 or later";

// On a CPU before the 386 SETUP.COM says so in one line, prints nothing
// more, and ends with status 1 before it runs a single 386 instruction.
std::vector<std::string> refuses_cpu(dosbox_x_options options, const std::string& cputype,
                                     const glyph_atlas& atlas) {
    std::string name = "refuses_" + cputype;
    options.cputype = cputype;
    dos_setup setup;
    setup.batch = "@ECHO OFF\r\nC:\\SETUP.COM -C GAME /? --help\r\n" + record_status("C:\\");
    dosbox_x box(options, setup, &atlas);
    std::optional<int> status;
    if (!wait_until([&] { return (status = box.exit_status()).has_value(); }))
        return {name + ": SETUP.COM did not end; the screen:\n" + readable(box.screen())};
    std::vector<std::string> failures;
    if (*status != 1) failures.push_back(name + ": exit status " + std::to_string(*status));
    // DOSBox-X's own lines stand above; below the line, nothing. The status
    // file is there as soon as DOS writes it, the picture that shows the
    // line only once DOSBox-X draws its next frame.
    std::vector<std::string> rows;
    wait_until([&] {
        rows = box.screen();
        return std::find(rows.begin(), rows.end(), TOO_OLD) != rows.end();
    });
    auto line = std::find(rows.begin(), rows.end(), TOO_OLD);
    bool alone = line != rows.end() &&
                 std::all_of(line + 1, rows.end(), [](const std::string& r) { return r.empty(); });
    if (!alone) failures.push_back(name + ": the screen differs:\n" + readable(rows));
    return failures;
}

// The same script as the suite's, on a 386.
std::vector<std::string> runs_on_386(dosbox_x_options options, const fs::path& script,
                                     const glyph_atlas& atlas) {
    options.cputype = "386";
    return run_scenario(scenario::load(script.string()), dosbox_x_kind(options, atlas));
}

// BALL.CFG before a run with a break in it.
const std::vector<uint8_t> OLD_RECORD = {2,    0,    0,    0x11, 0x1E, 0x20, 0x2D,
                                         0x39, 0x48, 0x4B, 0x4D, 0x50, 0x52};

// RUN.BAT for a run in A: with the old BALL.CFG beside SETUP.COM.
dos_setup break_setup(bool break_on) {
    dos_setup setup;
    setup.batch = std::string("@ECHO OFF\r\nBREAK ") + (break_on ? "ON" : "OFF") +
                  "\r\nC:\\SETUP.COM\r\n" + record_status("C:\\");
    setup.fat_disk = true;
    setup.files.push_back({"BALL.CFG", OLD_RECORD});
    return setup;
}

// Waits for the run's end; its status, or a failure.
std::optional<int> wait_for_status(dosbox_x& box) {
    std::optional<int> status;
    wait_until([&] { return (status = box.exit_status()).has_value(); });
    return status;
}

std::string cfg_text(const std::optional<std::vector<uint8_t>>& cfg) {
    return cfg ? "[" + scenario::hex_text(*cfg) + "]" : "missing";
}

// One player on the keyboard, Y to remap: whether the capture came to ask
// for the first key.
bool reaches_capture(dos_machine& box) {
    if (!wait_until([&] { return shows(box, "1 Player or 2 Player"); })) return false;
    for (auto [answer, then] : {std::pair<const char*, const char*>{"1", "Keyboard or Joystick"},
                                {"k", "SPACE"},
                                {"y", "Press key selection"}}) {
        tap(box, answer);
        if (!wait_until([&] { return shows(box, then); })) return false;
    }
    return true;
}

// Ctrl-Break while the remap screen captures keys: Ctrl is a key like any
// other there, and nothing stops the run.
std::vector<std::string> break_during_capture(const dosbox_x_options& options,
                                              const glyph_atlas& atlas) {
    const std::string name = "break_during_capture";
    dosbox_x box(options, break_setup(true), &atlas);
    if (!reaches_capture(box)) return {name + ": SETUP.COM never began the capture"};
    box.type({pressed("LCTRL"), pressed("PAUSE"), released("PAUSE"), released("LCTRL")});
    // Whether Pause's offer (Scroll Lock's code) was taken depends on when
    // the program looked: keys until the run is over.
    std::optional<int> status;
    for (const char* next : {"a", "s", "d", "f", "g"}) {
        if ((status = box.exit_status())) break;
        auto before = box.screen();
        tap(box, next);
        wait_until(
            [&] { return box.screen() != before || (status = box.exit_status()).has_value(); });
    }
    if (!status) status = wait_for_status(box);
    if (!status) return {name + ": SETUP.COM did not end:\n" + readable(box.screen())};
    std::vector<std::string> failures;
    if (*status != 0) failures.push_back(name + ": exit status " + std::to_string(*status));
    auto cfg = box.read("BALL.CFG");
    if (!cfg || cfg->size() != 13 || (*cfg)[0] != 1 || (*cfg)[3] != 0x1D)
        failures.push_back(name + ": BALL.CFG " + cfg_text(cfg));
    return failures;
}

// One driver runs machine after machine, each a new instance booted anew:
// a file one of them leaves on C: is not there for the next.
std::vector<std::string> fresh_after_another(const dosbox_x_options& options,
                                             const glyph_atlas& atlas) {
    const std::string name = "fresh_after_another";
    {
        dos_setup leaves;
        leaves.batch = "@ECHO OFF\r\nECHO LEFT>C:\\LEFT.TXT\r\n" + record_status("C:\\");
        dosbox_x first(options, leaves, &atlas);
        if (!wait_for_status(first)) return {name + ": the first machine's batch never ended"};
        if (!first.read("LEFT.TXT")) return {name + ": the first machine left no LEFT.TXT"};
    }
    dos_setup looks;
    looks.batch = "@ECHO OFF\r\n" + record_status("C:\\");
    dosbox_x second(options, looks, &atlas);
    if (!wait_for_status(second)) return {name + ": the second machine's batch never ended"};
    if (second.read("LEFT.TXT")) return {name + ": the machine before left LEFT.TXT on C:"};
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    auto selection = select_suite(argc, argv);
    if (!selection) {
        std::cerr << "usage: dosbox_x_runner DOS_BUILD_DIR SCENARIO_DIR [SCRIPT.scn|CASE...]\n";
        return 2;
    }
    dosbox_x_options options;
    options.programs = selection->programs;
    options.driver = setting("BALLSETUP_DOSBOX_X_DRIVER", BALLSETUP_DOSBOX_X_DRIVER);
    options.node_modules = setting("BALLSETUP_DOSBOX_X_MODULES", BALLSETUP_DOSBOX_X_MODULES);
    fs::path scenarios = argv[2];
    try {
        auto atlas = calibrate_dosbox_x(options);
        std::cout << "glyph atlas: " << atlas.size() << " distinct glyphs" << std::endl;
        return run_suite(
            *selection, dosbox_x_kind(options, atlas),
            {
                guarded("refuses_8086", [&] { return refuses_cpu(options, "8086", atlas); }),
                guarded("refuses_286", [&] { return refuses_cpu(options, "286", atlas); }),
                guarded("break_during_capture",
                        [&] { return break_during_capture(options, atlas); }),
                guarded("tall_screen",
                        [&] {
                            dosbox_x box(options, tall_screen_setup("C:\\", 50), nullptr);
                            return tall_screen(
                                "tall_screen", box, [&] { return box.frame(); }, 50);
                        }),
                guarded("fresh_after_another", [&] { return fresh_after_another(options, atlas); }),
                guarded("remap_one_player_on_386",
                        [&] {
                            return runs_on_386(options, scenarios / "remap_one_player.scn", atlas);
                        }),
            },
            {dos_break(true), dos_break(false),
             keyboard_after_setup(true, "C:\\", two_keys_at_dos("C:\\"))});
    } catch (const std::exception& e) {
        std::cout << "DOSBox-X tests could not run: " << e.what() << "\n";
        return 1;
    }
}
