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
    // DOSBox-X's own lines stand above; below the line, nothing.
    auto rows = box.screen();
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
                guarded("tall_screen",
                        [&] {
                            dosbox_x box(options, tall_screen_setup("C:\\", 50), nullptr);
                            return tall_screen(
                                "tall_screen", box, [&] { return box.frame(); }, 50);
                        }),
                guarded("remap_one_player_on_386",
                        [&] {
                            return runs_on_386(options, scenarios / "remap_one_player.scn", atlas);
                        }),
            });
    } catch (const std::exception& e) {
        std::cout << "DOSBox-X tests could not run: " << e.what() << "\n";
        return 1;
    }
}
