#include "freedos_cases.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include "freedos_machine.h"
#include "scenario_driver.h"
#include "shared_hooks.h"
#include "support/scenario.h"

namespace fs = std::filesystem;

namespace dos_test {

namespace {

// BALL.CFG before the run, and what "1 j" (one player, joystick) writes.
const std::vector<uint8_t> OLD_RECORD = {2,    0,    0,    0x11, 0x1E, 0x20, 0x2D,
                                         0x39, 0x48, 0x4B, 0x4D, 0x50, 0x52};
const std::vector<uint8_t> NEW_RECORD = {1,    1,    0,    0x11, 0x1E, 0x20, 0x2D,
                                         0x39, 0x48, 0x4B, 0x4D, 0x50, 0x52};

// RUN.BAT's lines right after SETUP.COM that put its exact ERRORLEVEL in
// A:\LEVEL.TXT (0 to 3, or 4 for anything higher), before STATE.COM runs
// again and sets its own.
std::string level_record() {
    std::string lines;
    for (int level = 4; level >= 1; --level)
        lines +=
            "IF ERRORLEVEL " + std::to_string(level) + " GOTO L" + std::to_string(level) + "\r\n";
    for (int level = 0; level <= 4; ++level)
        lines += ":L" + std::to_string(level) + "\r\nECHO " + std::to_string(level) +
                 "> A:\\LEVEL.TXT\r\nGOTO LEVELLED\r\n";
    return lines + ":LEVELLED\r\n";
}

// RUN.BAT with BREAK ON (DOS looks for a break request at every call) or
// OFF, the BIOS state before and after SETUP.COM, and its exact ERRORLEVEL.
std::string break_batch(bool with_state = true, bool break_on = true) {
    std::string state = with_state ? "A:\\STATE.COM\r\n" : "";
    return "@ECHO OFF\r\nBREAK " + std::string(break_on ? "ON" : "OFF") + "\r\n" + state +
           "A:\\SETUP.COM -C GAME /? --help\r\n" + level_record() + state + "A:\\HOLD.COM\r\n";
}

// What level_record() found; -1 without it.
int recorded_level(freedos& pc) {
    auto level = pc.read_boot_floppy("LEVEL.TXT").value_or(std::vector<uint8_t>{});
    if (!level.empty() && level[0] >= '0' && level[0] <= '4') return level[0] - '0';
    return -1;
}

dos_setup setup_with(const std::string& batch, bool old_ball_cfg = true) {
    dos_setup setup;
    setup.batch = batch;
    setup.fat_disk = true;
    if (old_ball_cfg) setup.files.push_back({"BALL.CFG", OLD_RECORD});
    return setup;
}

// Ctrl-Break: QEMU's keyboard sends E0 46 E0 C6 for Pause with Ctrl down.
void ctrl_break(freedos& pc) {
    pc.type({pressed("LCTRL")});
    pc.type({pressed("PAUSE"), released("PAUSE")});
    pc.type({released("LCTRL")});
}

// SETUP.COM's prompts in order, each answered once it shows; the last is
// only waited for. The prompt that never came, or "" when each did.
struct prompt {
    const char* text;
    const char* answer;
};
std::string answer_prompts(freedos& pc, std::initializer_list<prompt> prompts) {
    for (const prompt& p : prompts) {
        if (!wait_until([&] { return shows(pc, p.text); }))
            return std::string("SETUP.COM never showed \"") + p.text + "\"";
        if (p.answer != nullptr) tap(pc, p.answer);
    }
    return "";
}

constexpr prompt COUNT_PROMPT = {"1 Player or 2 Player", "1"};
constexpr prompt DEVICE_PROMPT = {"Keyboard or Joystick", nullptr};

// What a run ended with, once RUN.BAT has.
struct outcome {
    bool ended = false;
    int level = -1;
    std::vector<std::string> screen;
    std::vector<pc_state> states;  // STATE.COM's records
    std::optional<std::vector<uint8_t>> ball_cfg;
    std::vector<std::string> names;
};

// FreeCOM asks whether to end the batch file after a break request has
// ended a program: no, so that RUN.BAT records the state and status.
outcome finish(freedos& pc) {
    outcome o;
    o.ended = wait_until([&] {
        if (shows(pc, "Terminate batch file")) tap(pc, "n");
        if (shows(pc, "(A)bort, (I)gnore, (R)etry, (F)ail?")) tap(pc, "i");
        return pc.batch_ended();
    });
    if (!o.ended) {
        o.screen = pc.screen();
        return o;
    }
    o.screen = pc.screen();
    o.level = recorded_level(pc);
    o.states = state_records(pc.read("STATE.DAT").value_or(std::vector<uint8_t>{}));
    o.ball_cfg = pc.read("BALL.CFG");
    o.names = pc.directory().value_or(std::vector<std::string>{});
    return o;
}

std::string screen_of(const outcome& o) {
    std::vector<std::string> rows;
    for (const auto& r : o.screen) rows.push_back(r);
    return screen_text(rows);
}

bool screen_has(const outcome& o, const std::string& text) {
    return std::any_of(o.screen.begin(), o.screen.end(),
                       [&](const std::string& r) { return r.find(text) != std::string::npos; });
}

std::string cfg_text(const std::optional<std::vector<uint8_t>>& cfg) {
    return cfg ? "[" + scenario::hex_text(*cfg) + "]" : "missing";
}

std::string hex4(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

// Ctrl-Break while the remap screen captures keys: Ctrl is a key like any
// other there, Pause's bytes with it (E0 46 E0 C6) offer Scroll Lock's
// code, and nothing stops the program.
std::vector<std::string> break_during_capture(const fs::path& programs) {
    const std::string name = "break_during_capture";
    freedos pc(programs, freedos_boot_image(), setup_with(break_batch()));
    auto step = [&](const char* key_name, const std::string& then) {
        tap(pc, key_name);
        return wait_until([&] { return shows(pc, then); });
    };
    if (!wait_until([&] { return shows(pc, "1 Player or 2 Player"); }) ||
        !step("1", "Keyboard or Joystick") || !step("k", "SPACE") ||
        !step("y", "Press key selection") ||
        !wait_until([&] { return pc.keyboard_captured() == true; }))
        return {name + ": SETUP.COM never began the capture"};
    pc.type({pressed("LCTRL")});
    if (!wait_until([&] { return shows(pc, "CTRL"); })) return {name + ": Ctrl was not taken"};
    pc.type({pressed("PAUSE"), released("PAUSE")});
    pc.type({released("LCTRL")});
    // Whether Scroll Lock's offer was seen before its withdrawal depends on
    // when the program looked: type keys until the capture is over.
    for (const char* next : {"a", "s", "d", "f"}) {
        // The slot that waits shows CP437 B1h (a shaded block).
        if (!wait_until([&] { return pc.keyboard_captured() != true || shows(pc, "\xB1"); })) break;
        if (pc.keyboard_captured() != true) break;
        // Let go only once the slot shows the key, or the offer is
        // withdrawn before the program has looked.
        auto before = pc.screen();
        pc.type({pressed(next)});
        wait_until([&] { return pc.screen() != before; });
        pc.type({released(next)});
    }
    auto o = finish(pc);
    if (!o.ended) return {name + ": RUN.BAT never ended; the screen shows:\n" + screen_of(o)};
    std::vector<std::string> failures;
    if (o.level != 0) failures.push_back(name + ": ERRORLEVEL " + std::to_string(o.level));
    if (!o.ball_cfg || o.ball_cfg->size() != 13 || (*o.ball_cfg)[0] != 1 ||
        (*o.ball_cfg)[3] != 0x1D)
        failures.push_back(name + ": BALL.CFG " + cfg_text(o.ball_cfg));
    return failures;
}

// The fifth key's press and release with Right Ctrl's and Right Alt's
// bytes (E0 1D E0 9D E0 38 E0 B8) right behind them, then Scroll Lock's make,
// all queued at QEMU's keyboard at once: the capture gives the keyboard
// back to the BIOS while they come in, so some of them cross the
// hand-over. None may be split across it: afterwards the BIOS holds no
// modifier and no prefix mark, and a line typed at DOS arrives as typed.
// Which key the capture takes depends on when it looked (Scroll Lock's
// make, last, is always there to take); what must hold does not.
// One player, the keyboard, the remap taken: A, S, D and F learned, the
// capture waiting for the fifth key. What never came, or "".
std::string learn_four_keys(freedos& pc) {
    // The remap question drops keys typed before its screen is whole (the
    // labels, SPACE the last): Y again if the first one went that way.
    auto missing =
        answer_prompts(pc, {COUNT_PROMPT, {"Keyboard or Joystick", "k"}, {"SPACE", nullptr}});
    if (!missing.empty()) return missing;
    for (int tries = 0; tries < 3 && !shows(pc, "Press key selection"); ++tries) {
        tap(pc, "y");
        wait_until([&] { return shows(pc, "Press key selection"); });
    }
    // The slot that waits shows CP437 B1h (a shaded block).
    auto slot_waits = [&] {
        return wait_until([&] { return pc.keyboard_captured() == true && shows(pc, "\xB1"); });
    };
    for (const char* next : {"a", "s", "d", "f"}) {
        if (!slot_waits()) return "the capture never asked for a key";
        auto before = pc.screen();
        pc.type({pressed(next)});
        wait_until([&] { return pc.screen() != before; });
        pc.type({released(next)});
    }
    if (!slot_waits()) return "the capture never asked for the fifth key";
    return "";
}

// "ok", Enter and Ctrl-Z typed at DOS's COPY CON once RUN.BAT says TYPE NOW.
void type_line_at_dos(freedos& pc) {
    for (const char* k : {"o", "k", "ENTER"}) tap(pc, k);
    pc.type({pressed("LCTRL"), pressed("z"), released("z"), released("LCTRL")});
    tap(pc, "ENTER");
}

// What differs if A:\TYPED.TXT does not start with the line typed.
std::string typed_line_differs(freedos& pc) {
    auto typed = pc.read_boot_floppy("TYPED.TXT");
    const std::vector<uint8_t> line = {'o', 'k', '\r', '\n'};
    if (!typed || typed->size() < line.size() ||
        !std::equal(line.begin(), line.end(), typed->begin()))
        return "the line typed at DOS arrived as " +
               (typed ? "[" + scenario::hex_text(*typed) + "]" : "nothing");
    return "";
}

std::vector<std::string> keys_across_the_hand_over(const fs::path& programs) {
    const std::string name = "keys_across_the_hand_over";
    std::string batch =
        "@ECHO OFF\r\nA:\\SETUP.COM\r\nA:\\STATE.COM\r\nECHO TYPE NOW\r\n"
        "COPY CON A:\\TYPED.TXT\r\nA:\\HOLD.COM\r\n";
    freedos pc(programs, freedos_boot_image(), setup_with(batch, false));
    if (auto missing = learn_four_keys(pc); !missing.empty()) return {name + ": " + missing};
    pc.type({pressed("g"), released("g"), pressed("RCTRL"), released("RCTRL"), pressed("RALT"),
             released("RALT"), pressed("SCROLLLOCK")});
    if (!wait_until([&] { return shows(pc, "TYPE NOW"); }))
        return {name + ": DOS never came back; the screen shows:\n" + screen_text(pc.screen())};
    pc.type({released("SCROLLLOCK")});
    type_line_at_dos(pc);
    auto o = finish(pc);
    if (!o.ended) return {name + ": RUN.BAT never ended; the screen shows:\n" + screen_of(o)};
    std::vector<std::string> failures;
    if (o.states.size() != 1) {
        failures.push_back(name + ": STATE.COM left " + std::to_string(o.states.size()) +
                           " records");
    } else if (const pc_state& s = o.states[0];
               (s.flags17 & 0x0F) != 0 || (s.flags18 & 0x07) != 0 || (s.flags96 & 0x0F) != 0) {
        // Shift, Ctrl or Alt down (0040:0017 bits 0-3, 0040:0018 bits 0-2),
        // a prefix pending or a right-hand key down (0040:0096 bits 0-3).
        failures.push_back(name + ": the BIOS holds " + hex4(s.flags17 << 8 | s.flags18) + " " +
                           hex4(s.flags96) + " (0040:0017-0018, 0040:0096)");
    }
    if (auto why = typed_line_differs(pc); !why.empty()) failures.push_back(name + ": " + why);
    // One player, the keyboard: a, s, d, f, then whichever of G, Right
    // Ctrl, Right Alt and Scroll Lock the capture took.
    const std::vector<uint8_t> first = {1, 0, 0, 0x1E, 0x1F, 0x20, 0x21};
    bool fifth_known = o.ball_cfg && o.ball_cfg->size() == 13 &&
                       std::equal(first.begin(), first.end(), o.ball_cfg->begin()) &&
                       std::string("\x22\x1D\x38\x46").find(static_cast<char>((*o.ball_cfg)[7])) !=
                           std::string::npos;
    if (!fifth_known) failures.push_back(name + ": BALL.CFG " + cfg_text(o.ball_cfg));
    std::cout << "      " << name << ": fifth key "
              << (o.ball_cfg && o.ball_cfg->size() == 13 ? hex4((*o.ball_cfg)[7]) : "none") << "\n";
    return failures;
}

// The last answer, J, with the floppy slowed to three operations a second;
// back once that many operations have reached it since (or the run ended).
void answer_j_on_a_slowed_floppy(freedos& pc, int operations) {
    pc.qmp().execute("block_set_io_throttle",
                     "{\"device\":\"fd1\",\"bps\":0,\"bps_rd\":0,\"bps_wr\":0,\"iops\":3,"
                     "\"iops_rd\":0,\"iops_wr\":0}");
    long start = pc.disk_operations();
    tap(pc, "j");
    wait_until([&] { return pc.disk_operations() >= start + operations || pc.batch_ended(); });
}

// Ctrl-Break while BALL.CFG is replaced on a floppy slowed to three
// operations a second, after each number of operations since J: BALL.CFG
// holds the old or the new record whole, and nothing else is left.
std::vector<std::string> break_during_write(const fs::path& programs) {
    std::vector<std::string> failures;
    for (int operations : {0, 1, 2, 3, 5, 8}) {
        std::string name = "break_during_write after " + std::to_string(operations) + " operations";
        freedos pc(programs, freedos_boot_image(), setup_with(break_batch()));
        if (auto missing = answer_prompts(pc, {COUNT_PROMPT, DEVICE_PROMPT}); !missing.empty()) {
            failures.push_back(name + ": " + missing);
            continue;
        }
        answer_j_on_a_slowed_floppy(pc, operations);
        ctrl_break(pc);
        auto o = finish(pc);
        if (!o.ended) {
            failures.push_back(name + ": RUN.BAT never ended; the screen shows:\n" + screen_of(o));
            continue;
        }
        // Where the break landed, for the log: which record, which status.
        std::cout << "      " << name << ": "
                  << (o.ball_cfg == OLD_RECORD   ? "old record"
                      : o.ball_cfg == NEW_RECORD ? "new record"
                                                 : "BALL.CFG " + cfg_text(o.ball_cfg))
                  << ", ERRORLEVEL " << o.level << "\n";
        if (o.ball_cfg != OLD_RECORD && o.ball_cfg != NEW_RECORD)
            failures.push_back(name + ": BALL.CFG " + cfg_text(o.ball_cfg));
        std::vector<std::string> left;
        for (const auto& n : o.names)
            if (n != "BALL.CFG") left.push_back(n);
        if (!left.empty()) {
            std::string names;
            for (const auto& n : left) names += " " + n;
            failures.push_back(name + ": left behind:" + names);
        }
    }
    return failures;
}

// The reset button pressed while the record goes over an old BALL.CFG on
// a floppy slowed to three operations a second, after each number of
// operations since J: BALL.CFG holds the old or the new record whole, and
// nothing else is on the floppy.
std::vector<std::string> reset_during_write(const fs::path& programs) {
    std::vector<std::string> failures;
    for (int operations : {0, 1, 2, 3, 4, 5, 6, 8}) {
        std::string name = "reset_during_write after " + std::to_string(operations) + " operations";
        freedos pc(programs, freedos_boot_image(), setup_with(break_batch(false)));
        if (auto missing = answer_prompts(pc, {COUNT_PROMPT, DEVICE_PROMPT}); !missing.empty()) {
            failures.push_back(name + ": " + missing);
            continue;
        }
        answer_j_on_a_slowed_floppy(pc, operations);
        pc.reset();
        auto cfg = pc.read("BALL.CFG");
        std::cout << "      " << name << ": "
                  << (cfg == OLD_RECORD   ? "old record"
                      : cfg == NEW_RECORD ? "new record"
                                          : "BALL.CFG " + cfg_text(cfg))
                  << "\n";
        if (cfg != OLD_RECORD && cfg != NEW_RECORD)
            failures.push_back(name + ": BALL.CFG " + cfg_text(cfg));
        auto names = pc.directory().value_or(std::vector<std::string>{});
        if (names != std::vector<std::string>{"BALL.CFG"}) {
            std::string listed;
            for (const auto& n : names) listed += " " + n;
            failures.push_back(name + ": B: holds" + listed);
        }
    }
    return failures;
}

// Started in 50 rows (mode 3 with the 8x8 font) full of text: at the first
// prompt and after the run every row below the dialog's 25 is blank, and
// the cursor shape the BIOS keeps is the one from before.
std::vector<std::string> tall_screen(const fs::path& programs) {
    const std::string name = "tall_screen";
    constexpr int ROWS = 50;
    dos_setup setup = tall_screen_setup("A:\\", ROWS);
    setup.fat_disk = true;
    freedos pc(programs, freedos_boot_image(), setup);
    // What the rows below the dialog's hold but spaces, from the text
    // screen in memory.
    auto lower_rows = [&] {
        auto cells = pc.memory(0xB8000 + 25 * 160, (ROWS - 25) * 160);
        std::string rows;
        for (std::size_t i = 0; i < cells.size(); i += 2)
            if (cells[i] != ' ' && cells[i] != 0) rows += static_cast<char>(cells[i]);
        return rows;
    };
    // PAUSE holds the full screen until a key.
    if (!wait_until(
            [&] { return lower_rows().find("row" + std::to_string(ROWS)) != std::string::npos; }))
        return {name + ": the batch file never filled " + std::to_string(ROWS) +
                " rows; below the 25th: " + lower_rows()};
    tap(pc, "SPACE");
    std::vector<std::string> failures;
    if (auto missing = answer_prompts(pc, {{"1 Player or 2 Player", nullptr}}); !missing.empty())
        return {name + ": " + missing};
    if (auto left = lower_rows(); !left.empty())
        failures.push_back(name + ": rows below 25 hold \"" + left + "\" at the prompt");
    tap(pc, "1");
    if (auto missing = answer_prompts(pc, {DEVICE_PROMPT}); !missing.empty())
        return {name + ": " + missing};
    tap(pc, "j");
    if (!wait_until([&] { return pc.batch_ended(); }))
        return {name + ": RUN.BAT never ended; the screen shows:\n" + screen_text(pc.screen())};
    if (auto left = lower_rows(); !left.empty())
        failures.push_back(name + ": rows below 25 hold \"" + left + "\" after the run");
    auto more = cursor_kept(name, pc);
    failures.insert(failures.end(), more.begin(), more.end());
    return failures;
}

// B: write-protected: the reason from DOS's extended error, status 1, and
// whatever BALL.CFG held before still there. Without one, or with one
// shorter than the record, the store would create a file; with one of the
// record's length or longer, it would write over its start in place.
std::vector<std::string> write_protected_floppy(const fs::path& programs, const std::string& name,
                                                const std::optional<std::vector<uint8_t>>& old) {
    freedos_options options;
    options.write_protected = true;
    dos_setup setup = setup_with(break_batch(false), false);
    if (old) setup.files.push_back({"BALL.CFG", *old});
    freedos pc(programs, freedos_boot_image(), setup, options);
    // The kernel writes to B: when the batch file makes it the current
    // drive, and asks what to do: ignore, as the floppy is meant to refuse.
    if (!wait_until([&] {
            if (shows(pc, "(A)bort, (I)gnore, (R)etry, (F)ail?")) tap(pc, "i");
            return shows(pc, "1 Player or 2 Player");
        }))
        return {name + ": SETUP.COM never showed its first prompt; the screen shows:\n" +
                screen_text(pc.screen())};
    tap(pc, "1");
    if (!wait_until([&] { return shows(pc, "Keyboard or Joystick"); }))
        return {name + ": SETUP.COM never asked for the input device"};
    tap(pc, "j");
    auto o = finish(pc);
    if (!o.ended) return {name + ": RUN.BAT never ended; the screen shows:\n" + screen_of(o)};
    std::vector<std::string> failures;
    if (!screen_has(o, "Cannot write ball.cfg: the disk is write-protected."))
        failures.push_back(name + ": the screen shows:\n" + screen_of(o));
    if (o.level != 1) failures.push_back(name + ": ERRORLEVEL " + std::to_string(o.level));
    if (o.ball_cfg != old) failures.push_back(name + ": BALL.CFG " + cfg_text(o.ball_cfg));
    return failures;
}

}  // namespace

std::vector<machine_case> freedos_cases(const fs::path& programs) {
    return {
        {"break_during_capture", [programs] { return break_during_capture(programs); }},
        // The two cases on a slowed floppy, which mostly wait, one after
        // the other: in two shards they go to different ones.
        {"break_during_write", [programs] { return break_during_write(programs); }},
        {"reset_during_write", [programs] { return reset_during_write(programs); }},
        {"keys_across_the_hand_over", [programs] { return keys_across_the_hand_over(programs); }},
        {"write_protected_floppy",
         [programs] { return write_protected_floppy(programs, "write_protected_floppy", {}); }},
        {"write_protected_floppy_shorter_file",
         [programs] {
             return write_protected_floppy(
                 programs, "write_protected_floppy_shorter_file",
                 std::vector<uint8_t>(OLD_RECORD.begin(), OLD_RECORD.begin() + 5));
         }},
        {"write_protected_floppy_in_place",
         [programs] {
             return write_protected_floppy(programs, "write_protected_floppy_in_place", OLD_RECORD);
         }},
        {"write_protected_floppy_in_place_longer",
         [programs] {
             auto longer = OLD_RECORD;
             longer.insert(longer.end(), {'t', 'a', 'i', 'l'});
             return write_protected_floppy(programs, "write_protected_floppy_in_place_longer",
                                           longer);
         }},
        {"tall_screen", [programs] { return tall_screen(programs); }},
    };
}

namespace {

// The break scripts' look: STATE.COM's records before and after SETUP.COM
// hold the same cursor shape, and its exact ERRORLEVEL is the status RUN.BAT
// recorded (a stopped run's 1, not merely 1 or more).
script_hook break_kept_state(bool on) {
    auto hook = dos_break(on);
    hook.options.state_recorded = true;
    hook.options.after_setup = level_record();
    hook.options.afterwards = [name = hook.name](dos_machine& box) {
        auto failures = cursor_kept(name, box, false);
        int level = recorded_level(dynamic_cast<freedos&>(box));
        if (auto status = box.exit_status(); !status || level != *status)
            failures.push_back(name + ": ERRORLEVEL " + std::to_string(level));
        return failures;
    };
    return hook;
}

// A line typed at COPY CON, which must arrive whole.
typing_at_dos line_at_copy_con() {
    return {"COPY CON A:\\TYPED.TXT\r\n",
            [](dos_machine& box) { type_line_at_dos(dynamic_cast<freedos&>(box)); },
            [](dos_machine& box) -> std::vector<std::string> {
                auto& pc = dynamic_cast<freedos&>(box);
                if (!wait_until([&] { return pc.batch_ended(); }))
                    return {"COPY CON never ended; the screen shows:\n" + shown_text(pc)};
                if (auto why = typed_line_differs(pc); !why.empty()) return {why};
                return {};
            }};
}

}  // namespace

std::vector<script_hook> freedos_hooks() {
    return {break_kept_state(true), break_kept_state(false),
            keyboard_after_setup(true, "A:\\", line_at_copy_con()),
            keyboard_after_setup(false, "A:\\", line_at_copy_con())};
}

}  // namespace dos_test
