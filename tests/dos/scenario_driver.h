// Runs a scenario script on a DOS machine (dos_machine.h) through the one
// scenario driver (support/scenario_run.h): first on the model, whose
// states where the program waits for each key the machine is then held to;
// then the script's checks of screen, files, directory and exit status.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dos_machine.h"
#include "support/scenario.h"
#include "support/scenario_checks.h"
#include "support/scenario_run.h"
#include "text_screen_reader.h"

namespace dos_test {

// Whether a script can run on a DOS machine: not those that inject faults
// or feed raw bytes or bursts while the program runs.
bool runs_on_dos(const scenario::script& s);

// How a run may differ from the script alone.
struct run_options {
    // A video mode (one hex digit) that SETMODE.COM sets before SETUP.COM
    // starts; STATE.COM then records the PC before SETUP.COM starts and
    // once it has ended, in STATE.DAT where SETUP.COM runs.
    std::string start_mode;
    // STATE.COM records the PC so without a mode set too.
    bool state_recorded = false;
    // RUN.BAT's lines before SETUP.COM (BREAK ON, a resident program), and
    // right after it, where ERRORLEVEL is still its exit status.
    std::string before_setup, after_setup;
    // A program loaded before SETUP.COM holds vector 9 itself: whether a
    // capture has the keyboard cannot be told from the vector.
    bool vector_9_held = false;
    // DOS's part once SETUP.COM has ended and its status is recorded:
    // RUN.BAT's lines there, and what the runner does once DOS has come to
    // them and the script's keys have all gone out, before the script's
    // checks (keys typed at DOS, say); what did not hold.
    std::string at_dos_batch;
    std::function<std::vector<std::string>(dos_machine&)> at_dos;
    // Further checks once the script has run; what did not hold.
    std::function<std::vector<std::string>(dos_machine&)> afterwards;
};

// The code page a script's DOS shows ("codepage"), 437 without one.
int code_page(const scenario::script& s);

// Everything that did not hold, one line each; empty when all did.
std::vector<std::string> run_scenario(const scenario::script& s, const machine_kind& kind,
                                      const run_options& options = {});

using scenario::key_events;

// The rows with a '|' before each, one a line, for a failure message.
using scenario::screen_text;

// A run started with more rows than the dialog's 25 (mode 3 with the 8x8
// font, SETMODE.COM 3L: 43 rows on an EGA, 50 on a VGA), each row holding
// text, then STATE.COM and CRTC.COM, SETUP.COM, STATE.COM and CRTC.COM from
// `home`. The batch
// file waits at PAUSE with the full screen for a key.
dos_setup tall_screen_setup(const std::string& home, int rows);
// Such a run, one player on the joystick: at the first prompt and after
// the run, every row below the dialog's is blank in the machine's picture
// (rows of 8 pixel lines), and the cursor shape the BIOS keeps (0040:0060,
// from STATE.DAT) and the scan lines the CRT controller holds (CRTC.DAT)
// are the ones from before. What did not hold.
std::vector<std::string> tall_screen(const std::string& name, dos_machine& box,
                                     const std::function<std::optional<image>()>& picture, int rows,
                                     bool crtc_checked = true);
// After such a run: the cursor shape in STATE.DAT's two records the same,
// and where `crtc_checked`, the scan lines in CRTC.DAT's two.
std::vector<std::string> cursor_kept(const std::string& name, dos_machine& box,
                                     bool crtc_checked = true);

// What a runner's command line asks for:
//   RUNNER DOS_BUILD_DIR SCENARIO_DIR [SCRIPT.scn|CASE...]
// every script and every machine case without names, only the named ones
// with them.
struct suite_selection {
    std::filesystem::path programs;  // SETUP.COM and the helper programs
    std::vector<std::filesystem::path> scripts;
    std::vector<std::string> cases;
    bool every_case = true;
    // BALLSETUP_SUITE_SHARD=K/N: only every Nth of the selected scripts and
    // cases, from the Kth on, so that CTest can run one suite as N tests
    // side by side. 1/1 without it.
    int shard = 1, shards = 1;
};
std::optional<suite_selection> select_suite(int argc, char** argv);

// A case only this machine can show; returns what did not hold.
struct machine_case {
    std::string name;
    std::function<std::vector<std::string>()> run;
};

// What a script's "hook NAME" asks of this machine's runner: how the run
// differs (STATE.COM's records, say) and what it checks afterwards.
struct script_hook {
    std::string name;
    run_options options;
};

// Runs the selected scripts that run on DOS, then the selected cases, and
// prints a line for each and a summary. The exit status for the runner. A
// script that names a hook runs with it; without it here, it is skipped.
int run_suite(const suite_selection& selection, const machine_kind& kind,
              const std::vector<machine_case>& cases, const std::vector<script_hook>& hooks = {});

}  // namespace dos_test
