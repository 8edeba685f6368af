/*
 * Turns a parsed scenario script into files, a disk state and a batch file for a DOS machine, runs
 * it there, and gathers the mismatches as text. select_suite decides what to run; run_suite
 * filters that list and hands each script to run_scenario, which plays it on the model first and
 * holds the machine to what the model recorded. The batch file and the host meet through marker
 * lines echoed to the screen: the host types only once it sees them. The tall-screen functions at
 * the end serve machine cases instead of scripts: one builds a batch file, the others play it and
 * compare the records it left.
 */
#include "scenario_driver.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "support/model_machine.h"
#include "support/scenario_checks.h"
#include "support/scenario_run.h"
#include "text_screen_reader.h"

namespace dos_test {

namespace {

// setup_for and type_ahead both use this list, so the batch runs WAITKEYS.COM exactly when there
// is something to type.
std::vector<key_event> input_before_start(const scenario::script& s) {
    std::vector<key_event> input;
    for (const auto& d : s.before_start) {
        auto events = scenario::key_events(d);
        input.insert(input.end(), events.begin(), events.end());
    }
    return input;
}

// Keys typed ahead that leave something in the BIOS buffer: every press but
// those of Shift, Ctrl, Alt, the locks and Pause.
int keys_typed_ahead(const scenario::script& s) {
    // Releases do not count: Shift down, A down, A up, Shift up are four events but one key.
    int keys = 0;
    for (const auto& e : input_before_start(s))
        if (e.press && !e.key.modifier && e.key.sequence != model::key_sequence::pause) ++keys;
    return keys;
}

std::vector<dos_file> files_before(const scenario::script& s) {
    std::vector<dos_file> files;
    for (const auto& d : s.before_start) {
        if (d.what != scenario::verb::before) continue;
        dos_file file;
        file.name = d.text;
        // FAT keeps short names in upper case, whatever the script uses.
        for (auto& c : file.name) c = static_cast<char>(std::toupper(c));
        file.directory = d.kind == scenario::before_kind::directory;
        file.read_only = d.kind == scenario::before_kind::read_only_file;
        file.bytes = d.bytes;
        files.push_back(file);
    }
    return files;
}

// What a "disk" directive asks for: "full", "root-full", "root-one-free" or
// nothing.
std::string disk_state(const scenario::script& s) {
    // The first disk directive decides; later ones are not looked at.
    for (const auto& d : s.before_start)
        if (d.what == scenario::verb::disk) return d.text;
    return "";
}

}  // namespace

// The first codepage directive decides, and a script without one gets 437. Outside the unnamed
// namespace because machine kinds ask too, to refuse scripts they cannot show.
int code_page(const scenario::script& s) {
    for (const auto& d : s.before_start)
        if (d.what == scenario::verb::codepage) return d.number;
    return 437;
}

namespace {

// Shown while WAITKEYS.COM waits for keys typed before SETUP.COM starts.
constexpr const char* TYPE_AHEAD = "TYPE AHEAD NOW";
// Shown once SETUP.COM has ended and RUN.BAT goes on at DOS.
constexpr const char* AT_DOS = "TYPE NOW";

// The batch lines are appended in the order DOS must run them: preparation, screen mode, first
// state record, typed-ahead keys, SETUP.COM, then the exit status with the second state record and
// the marker.
dos_setup setup_for(const scenario::script& s, const std::string& home,
                    const run_options& options) {
    const std::string& start_mode = options.start_mode;
    dos_setup setup;
    setup.files = files_before(s);
    setup.disk = disk_state(s);
    setup.code_page = code_page(s);
    // DOS attributes such as read-only and a full disk need a FAT disk.
    setup.fat_disk = (!setup.disk.empty() && setup.disk != "cdrom") ||
                     std::any_of(setup.files.begin(), setup.files.end(), [](const dos_file& f) {
                         return f.read_only || !f.attributes.empty();
                     });
    setup.batch = "@ECHO OFF\r\n" + options.before_setup;
    std::string state;
    // Before STATE.COM, so that the first record holds the mode SETUP.COM starts in.
    if (!start_mode.empty()) setup.batch += home + "SETMODE.COM " + start_mode + "\r\n";
    // Both runs of STATE.COM hang on this one condition, so the records come as a pair, before and
    // after SETUP.COM.
    if (!start_mode.empty() || options.state_recorded) {
        setup.batch += home + "STATE.COM\r\n";
        state = home + "STATE.COM\r\n";
    }
    // Asks for any input, not for a count above zero: a script that only presses Shift still gets
    // the marker type_ahead waits for, with "WAITKEYS.COM 0".
    if (!input_before_start(s).empty())
        setup.batch += "ECHO " + std::string(TYPE_AHEAD) + "\r\n" + home + "WAITKEYS.COM " +
                       std::to_string(keys_typed_ahead(s)) + "\r\n";
    // SETUP.COM reads nothing from its command line: words after it, even
    // ballsetup's options, change nothing in any scenario.
    setup.batch += home + "SETUP.COM -C GAME /? --help\r\n" + options.after_setup;
    std::string at_dos;
    if (options.at_dos) at_dos = "ECHO " + std::string(AT_DOS) + "\r\n" + options.at_dos_batch;
    // The second STATE.COM and the marker go through record_status instead of ahead of it, since a
    // program run first would replace the exit code DOS keeps.
    setup.batch += record_status(home, state + at_dos);
    return setup;
}

// The keys typed before SETUP.COM starts, once WAITKEYS.COM waits for
// them.
std::string type_ahead(const scenario::script& s, const machine_kind& kind, dos_machine& box) {
    // Returns an empty string on success, else the failure text.
    auto ahead = input_before_start(s);
    if (ahead.empty()) return "";
    if (!wait_until([&] { return shows(box, TYPE_AHEAD); }))
        return s.name + " (" + kind.name + "): WAITKEYS.COM never ran";
    // All events go in one call, so they must fit the machine's keyboard queue. FreeDOS throws
    // above 16 bytes: a plain key takes one byte down and one up, so eight such keys just fit.
    box.type(ahead);
    return "";
}

}  // namespace

// Bytes directives rule a script out in either part, bursts only in the body, and faults are
// looked for only before the start.
bool runs_on_dos(const scenario::script& s) {
    using scenario::verb;
    if (!s.runs_on("DOS")) return false;
    for (const auto& d : s.before_start)
        if (d.what == verb::fault) return false;
    auto uses_bytes = [](const scenario::directive& d) { return d.what == verb::bytes; };
    // A burst while SETUP.COM runs would need all its keys in the BIOS's
    // buffer before the program looks, which typing into a machine cannot
    // promise; typed before the start they simply wait there.
    auto bursts = [](const scenario::directive& d) { return d.what == verb::burst; };
    return std::none_of(s.body.begin(), s.body.end(), uses_bytes) &&
           std::none_of(s.body.begin(), s.body.end(), bursts) &&
           std::none_of(s.before_start.begin(), s.before_start.end(), uses_bytes);
}

std::vector<std::string> run_scenario(const scenario::script& s, const machine_kind& kind,
                                      const run_options& options) {
    auto box = kind.start(setup_for(s, kind.home, options));
    // The model first, while the machine starts: where its program waits
    // for each key.
    std::vector<scenario::ready_state> ready;
    {
        // The model's run fills `ready`, which the machine's plan then points to; it must be
        // complete before the second run_script and outlive it.
        scenario::model_machine model(s);
        scenario::run_plan on_model;
        on_model.record = &ready;
        scenario::run_script(s, model, on_model);
    }
    scenario::run_plan plan;
    plan.label = kind.name;
    plan.held_to = &ready;
    plan.before_body = [&](dos_machine& m) { return type_ahead(s, kind, m); };
    // Where something else holds vector 9, its address says nothing about SETUP.COM: FreeDOS's
    // keyboard_captured only checks that the vector lies outside the BIOS and the kernel.
    plan.capture_seen = !options.vector_9_held;
    // With at_dos the batch goes on after SETUP.COM, so the marker on the screen tells that the
    // program has ended.
    if (options.at_dos) {
        plan.ended = [](dos_machine& m) { return shows(m, AT_DOS); };
        plan.after_input = [&](dos_machine& m) -> std::vector<std::string> {
            if (!wait_until([&] { return shows(m, AT_DOS); }))
                return {s.name + " (" + kind.name +
                        "): DOS never came back after SETUP.COM; the screen shows:\n" +
                        shown_text(m)};
            return options.at_dos(m);
        };
    }
    auto failures = scenario::run_script(s, *box, plan);
    // Runs even when the script has failed, while the machine still exists to be read; its
    // failures are added to the others.
    if (options.afterwards) {
        auto more = options.afterwards(*box);
        failures.insert(failures.end(), more.begin(), more.end());
    }
    return failures;
}

std::optional<suite_selection> select_suite(int argc, char** argv) {
    if (argc < 3) return std::nullopt;
    suite_selection selection;
    selection.programs = argv[1];
    if (argc > 3) {
        // Naming anything turns off the full set: with only scripts named no case runs, and with
        // only cases named no script does.
        selection.every_case = false;
        for (int i = 3; i < argc; ++i) {
            if (std::filesystem::path(argv[i]).extension() == ".scn")
                selection.scripts.push_back(std::filesystem::path(argv[2]) / argv[i]);
            else
                selection.cases.push_back(argv[i]);
        }
    } else {
        for (const auto& e : std::filesystem::directory_iterator(argv[2]))
            if (e.path().extension() == ".scn") selection.scripts.push_back(e.path());
    }
    // Directory order is unspecified. Shards are separate runs that count through this list, so
    // they must all see the same order to split it without gaps or overlaps.
    std::sort(selection.scripts.begin(), selection.scripts.end());
    if (const char* shard = std::getenv("BALLSETUP_SUITE_SHARD"); shard != nullptr && *shard) {
        // "2/4" is the second of four shards; "3", "0/4" and "5/4" are refused.
        if (std::sscanf(shard, "%d/%d", &selection.shard, &selection.shards) != 2 ||
            selection.shards < 1 || selection.shard < 1 || selection.shard > selection.shards) {
            std::cerr << "BALLSETUP_SUITE_SHARD must be K/N with 1 <= K <= N\n";
            return std::nullopt;
        }
    }
    return selection;
}

namespace {
// run_suite points to this for a script without a hook, which leaves a null pointer free to mean a
// hook unknown here.
const run_options NO_OPTIONS{};
}  // namespace

int run_suite(const suite_selection& selection, const machine_kind& kind,
              const std::vector<machine_case>& cases, const std::vector<script_hook>& hooks) {
    int passed = 0, failed = 0, skipped = 0;
    auto report = [&](const std::string& name, const std::vector<std::string>& failures,
                      std::chrono::steady_clock::time_point start) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        if (failures.empty()) {
            ++passed;
            std::cout << "ok    " << name << " (" << ms.count() << " ms)" << std::endl;
        } else {
            ++failed;
            std::cout << "FAIL  " << name << "\n";
            for (const auto& f : failures) std::cout << f << "\n";
            std::cout.flush();
        }
    };
    int item = 0;
    // Deals items out in turn: shard 2 of 3 takes items 1, 4 and 7, counted from 0. Each call
    // advances the count, so call it once per item. Scripts and cases share the count, and a
    // script skipped later has still used its number.
    auto in_this_shard = [&] { return item++ % selection.shards == selection.shard - 1; };
    for (const auto& path : selection.scripts) {
        if (!in_this_shard()) continue;
        auto s = scenario::load(path.string());
        if (!runs_on_dos(s) || !s.runs_on(kind.name)) {
            ++skipped;
            continue;
        }
        const run_options* options = &NO_OPTIONS;
        // With several hook directives the last one decides.
        for (const auto& d : s.before_start) {
            if (d.what != scenario::verb::hook) continue;
            auto hook = std::find_if(hooks.begin(), hooks.end(),
                                     [&](const script_hook& h) { return h.name == d.text; });
            options = hook == hooks.end() ? nullptr : &hook->options;
        }
        if (options == nullptr) {
            ++skipped;
            std::cout << "skip  " << s.name << ": no such hook here\n";
            continue;
        }
        if (kind.cannot_run) {
            auto why = kind.cannot_run(s);
            if (!why.empty()) {
                ++skipped;
                std::cout << "skip  " << s.name << ": " << why << "\n";
                continue;
            }
        }
        auto start = std::chrono::steady_clock::now();
        // The time includes starting the machine. An exception, such as QEMU failing to start, is
        // not counted as a failure here: it leaves run_suite and ends the whole run.
        report(s.name, run_scenario(s, kind, *options), start);
    }
    for (const auto& c : cases) {
        if (!selection.every_case && std::find(selection.cases.begin(), selection.cases.end(),
                                               c.name) == selection.cases.end())
            continue;
        if (!in_this_shard()) continue;
        auto start = std::chrono::steady_clock::now();
        report(c.name, c.run(), start);
    }
    std::cout << kind.name << " scenarios: " << passed << " passed, " << failed << " failed, "
              << skipped << " skipped\n";
    // Skipped items do not fail the suite.
    return failed == 0 ? 0 : 1;
}

dos_setup tall_screen_setup(const std::string& home, int rows) {
    dos_setup setup;
    std::string text;
    // Short rows: nothing before SETUP.COM lights the prompt's cells.
    for (int row = 0; row < rows + 2; ++row) text += "row " + std::to_string(row) + "\r\n";
    setup.files.push_back({"ROWS.TXT", std::vector<uint8_t>(text.begin(), text.end())});
    // PAUSE holds the filled screen until the host has seen it. STATE.COM and CRTC.COM then run on
    // both sides of SETUP.COM, leaving the two records each that cursor_kept compares.
    setup.batch = "@ECHO OFF\r\n" + home + "SETMODE.COM 3L\r\nTYPE ROWS.TXT\r\nPAUSE\r\n" + home +
                  "STATE.COM\r\n" + home + "CRTC.COM\r\n" + home + "SETUP.COM\r\n" + home +
                  "STATE.COM\r\n" + home + "CRTC.COM\r\n" + record_status(home);
    return setup;
}

// Call it once the batch has ended: both records must be written, and reading a file stops a
// FreeDOS machine.
std::vector<std::string> cursor_kept(const std::string& name, dos_machine& box, bool crtc_checked) {
    std::vector<std::string> failures;
    // A missing file counts as no records and is reported as such.
    auto states = state_records(box.read("STATE.DAT").value_or(std::vector<uint8_t>{}));
    if (states.size() != 2) {
        failures.push_back(name + ": STATE.COM left " + std::to_string(states.size()) + " records");
    } else if (states[0].cursor_shape != states[1].cursor_shape) {
        char text[64];
        std::snprintf(text, sizeof text, "%04X after, %04X before", states[1].cursor_shape,
                      states[0].cursor_shape);
        failures.push_back(name + ": cursor shape (0040:0060) " + text);
    }
    // CRTC.COM's records: the controller's cursor start and end lines.
    if (!crtc_checked) return failures;
    // Two bytes from each run: 06 07 06 07 passes, while 06 07 00 07 reports "00/07 after, 06/07
    // before".
    auto lines = box.read("CRTC.DAT").value_or(std::vector<uint8_t>{});
    if (lines.size() != 4) {
        failures.push_back(name + ": CRTC.COM left " + std::to_string(lines.size()) + " bytes");
    } else if (lines[0] != lines[2] || lines[1] != lines[3]) {
        char text[64];
        std::snprintf(text, sizeof text, "%02X/%02X after, %02X/%02X before", lines[2], lines[3],
                      lines[0], lines[1]);
        failures.push_back(name + ": the cursor's scan lines " + std::string(text));
    }
    return failures;
}

// Judges by pixels, since a machine's screen() may cover only 25 rows, as FreeDOS's does. A step
// that never comes about ends the check at once; other mismatches are collected.
std::vector<std::string> tall_screen(const std::string& name, dos_machine& box,
                                     const std::function<std::optional<image>()>& picture, int rows,
                                     bool crtc_checked) {
    constexpr int CELL_LINES = 8;
    auto differs = [](const image& shot, int x, int y) {
        const uint8_t* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
        // The bottom right corner: no text reaches it.
        const uint8_t* q = &shot.rgb[(static_cast<std::size_t>(shot.height) * shot.width - 1) * 3];
        return p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
    };
    // A cell is lit if any pixel differs from the corner's colour, so no palette need be known.
    // Cells are 8 pixels wide in a 640-pixel picture and 9 in a 720-pixel one.
    auto lit = [&](const image& shot, int row, int column) {
        int cell_w = shot.width / 80;
        for (int y = row * CELL_LINES; y < (row + 1) * CELL_LINES && y < shot.height; ++y)
            for (int x = column * cell_w; x < (column + 1) * cell_w; ++x)
                if (differs(shot, x, y)) return true;
        return false;
    };
    auto below_blank = [&](const image& shot) {
        for (int row = 25; row < rows; ++row)
            for (int column = 0; column < 80; ++column)
                if (lit(shot, row, column)) return false;
        return true;
    };
    std::optional<image> shot;
    // For 50 rows the picture needs 400 lines, but 25 rows of 16 lines give 400 too, so text near
    // the bottom is required as well. The size is tested before any pixel is read.
    if (!wait_until([&] {
            shot = picture();
            return shot && shot->width >= 640 && shot->height >= rows * CELL_LINES &&
                   lit(*shot, rows - 2, 0);
        }))
        return {name + ": the batch file never filled " + std::to_string(rows) + " rows"};
    // Releases the batch file's PAUSE.
    tap(box, "SPACE");
    // The "row N" lines are too short to reach columns 30 and 45, so light there comes from
    // SETUP.COM's prompt.
    if (!wait_until([&] {
            shot = picture();
            return shot && shot->width >= 640 && lit(*shot, 11, 30) && lit(*shot, 11, 45);
        }))
        return {name + ": SETUP.COM never showed a prompt"};
    std::vector<std::string> failures;
    if (!below_blank(*shot)) failures.push_back(name + ": rows below 25 hold text at the prompt");
    tap(box, "1");
    tap(box, "j");
    if (!wait_until([&] { return box.exit_status().has_value(); })) {
        failures.push_back(name + ": SETUP.COM did not end");
        return failures;
    }
    // Taken after the batch has ended, so it shows what SETUP.COM left behind. Having no picture
    // counts as a failure too.
    shot = picture();
    if (!shot || !below_blank(*shot))
        failures.push_back(name + ": rows below 25 hold text after the run");
    auto more = cursor_kept(name, box, crtc_checked);
    failures.insert(failures.end(), more.begin(), more.end());
    return failures;
}

}  // namespace dos_test
