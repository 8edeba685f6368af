// Runs the scenario scripts against the real SETUP.COM on FreeDOS booted by
// SeaBIOS under QEMU (freedos_machine.h), and the cases only a real DOS
// kernel can show: break requests with BREAK ON, a write-protected floppy,
// a full disk and a full root directory, and a break while the file is
// written to a slow floppy.
//
// Usage: freedos_runner DOS_BUILD_DIR SCENARIO_DIR [SCRIPT.scn|CASE...]
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "freedos_cases.h"
#include "freedos_machine.h"
#include "scenario_driver.h"

using namespace dos_test;

namespace {
// CTest's mark of a test that did not run (SKIP_RETURN_CODE).
constexpr int SKIPPED = 77;
}  // namespace

int main(int argc, char** argv) {
    auto selection = select_suite(argc, argv);
    if (!selection) {
        std::cerr << "usage: freedos_runner DOS_BUILD_DIR SCENARIO_DIR [SCRIPT.scn|CASE...]\n";
        return 2;
    }
    // FreeDOS's floppy lives outside the repository (it is not the
    // project's to carry); a machine without it skips this suite alone.
    if (!std::filesystem::exists(freedos_boot_image())) {
        std::cout << "FreeDOS suite skipped: no boot floppy at " << freedos_boot_image().string()
                  << " (configure with -DBALLSETUP_FREEDOS_IMAGE=PATH)\n";
        return SKIPPED;
    }
    try {
        return run_suite(*selection, freedos_kind(selection->programs),
                         freedos_cases(selection->programs), freedos_hooks());
    } catch (const std::exception& e) {
        std::cout << "FreeDOS tests could not run: " << e.what() << "\n";
        return 1;
    }
}
