// Bytes written to the terminal, by ballsetup and by a curses program that
// draws the same screens (curses_dialog): each runs on an 80x25
// pseudo-terminal (xterm-256color, UTF-8) and is typed the same keys one at
// a time, as a user types them, each after the screen has settled; the
// bytes that each key brings are counted, and the whole run. Also the peak
// memory of each.
//
// Then each screen change of ballsetup's run beside its floor
// (screen_floor.h) for the terminal's description, on xterm-256color and on
// the Linux console's: the bytes are played back in the tests' terminal to
// get the screens before and after each change.
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/terminal/terminfo.h"
#include "pty_child.h"
#include "screen_floor.h"
#include "support/replay_terminal.h"

namespace {

struct run_result {
    std::vector<std::string> steps;  // [0] start-up, then one per key
    std::size_t total = 0;
    long peak_kib = 0;
    bool ok = false;
};

// Output until it has been quiet for a moment (at least one byte first,
// unless nothing comes at all).
void settle(int master, std::string& seen, bool& answered) {
    constexpr int QUIET_MS = 150, NOTHING_MS = 3000;
    bool any = false;
    for (;;) {
        struct pollfd fd = {master, POLLIN, 0};
        if (::poll(&fd, 1, any ? QUIET_MS : NOTHING_MS) <= 0) return;
        char buffer[4096];
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) return;
        seen.append(buffer, static_cast<std::size_t>(n));
        any = true;
        // Answer the device-attributes query as a terminal without the
        // kitty keyboard protocol does.
        if (!answered && seen.find("\x1b[c") != std::string::npos) {
            (void)!::write(master, "\x1b[?62;22c", 9);
            answered = true;
        }
    }
}

// The terminal sends cursor keys one way in normal mode and another in
// keypad-transmit mode.
std::string key_bytes(const std::string& key, const std::string& seen) {
    bool keypad = seen.rfind("\x1b[?1h") != std::string::npos &&
                  (seen.rfind("\x1b[?1l") == std::string::npos ||
                   seen.rfind("\x1b[?1l") < seen.rfind("\x1b[?1h"));
    std::string prefix = keypad ? "\x1bO" : "\x1b[";
    if (key == "UP") return prefix + "A";
    if (key == "DOWN") return prefix + "B";
    if (key == "RIGHT") return prefix + "C";
    if (key == "LEFT") return prefix + "D";
    if (key == "SPACE") return " ";
    return key;
}

run_result run(const char* program, const std::vector<std::string>& keys,
               const char* term = "xterm-256color") {
    run_result result;
    char work[] = "/tmp/ballsetup-bench-XXXXXX";
    if (::mkdtemp(work) == nullptr) return result;
    int master = -1;
    pid_t pid = bench::spawn_on_pty(program, work, master, "C.UTF-8", term);
    std::string seen;
    bool answered = false;
    settle(master, seen, answered);
    result.steps.push_back(seen);
    for (const auto& key : keys) {
        std::string bytes = key_bytes(key, seen);
        (void)!::write(master, bytes.data(), bytes.size());
        std::size_t before = seen.size();
        settle(master, seen, answered);
        result.steps.push_back(seen.substr(before));
    }
    // Whatever comes until the program has gone.
    char buffer[4096];
    for (;;) {
        struct pollfd fd = {master, POLLIN, 0};
        if (::poll(&fd, 1, 3000) <= 0) break;
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(n));
        result.steps.back().append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    struct rusage usage {};
    ::kill(pid, SIGTERM);
    ::wait4(pid, &status, 0, &usage);
    ::close(master);
    result.total = seen.size();
    result.peak_kib = usage.ru_maxrss;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::string cleanup = std::string("rm -rf ") + work;
    (void)!std::system(cleanup.c_str());
    return result;
}

void row(const char* what, double ours, double curses, const char* goal = "") {
    std::printf("  %-44s %9.0f %9.0f   %s\n", what, ours, curses, goal);
}

const char* verdict(bool met) {
    return met ? "met" : "NOT MET";
}

// The output cut into escape sequences, control characters and printed
// characters.
std::vector<std::string> pieces(const std::string& bytes) {
    std::vector<std::string> out;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t end = i + 1;
        if (byte(i) == 0x1b && end < bytes.size()) {
            char kind = bytes[end++];
            if (kind == '[') {
                while (end < bytes.size() && (byte(end) < 0x40 || byte(end) > 0x7e)) ++end;
                ++end;
            } else if (kind == '(' || kind == ')') {
                ++end;
            }
        } else if (byte(i) >= 0xc0) {
            while (end < bytes.size() && (byte(end) & 0xc0) == 0x80) ++end;
        }
        end = std::min(end, bytes.size());
        out.push_back(bytes.substr(i, end - i));
        i = end;
    }
    return out;
}

// The session's own strings, which neither draw nor move the cursor: the
// alternate screen, the keypad's and keyboard's modes, the queries, the
// window's title stack, the character sets' designations. Whatever the
// terminal's civis and cnorm are made of is the painter's.
bool session_piece(const std::string& piece, const std::vector<std::string>& cursor_pieces) {
    if (piece.size() < 2 || piece[0] != '\x1b') return false;
    if (std::find(cursor_pieces.begin(), cursor_pieces.end(), piece) != cursor_pieces.end())
        return false;
    if (piece[1] != '[') return std::string_view("=>()78").find(piece[1]) != std::string::npos;
    if (piece.size() > 2 && std::string_view("?<=>").find(piece[2]) != std::string::npos)
        return true;
    return std::string_view("chlt").find(piece.back()) != std::string::npos;
}

bench::screen_state state_of(const scenario::replay_terminal& t, bool place_known) {
    bench::screen_state s;
    for (int r = 0; r < bench::screen_state::ROWS; ++r) {
        for (int c = 0; c < bench::screen_state::COLUMNS; ++c) {
            // A cell of the line-drawing set differs from the same byte
            // in the normal one (not met in UTF-8).
            const auto& cell = t.at(r, c);
            s.cells[r][c] = cell.character + (cell.line_drawing ? 0x110000 : 0);
        }
    }
    if (place_known && !t.wrap_pending()) {
        s.row = t.row();
        s.column = t.column();
    }
    s.cursor_visible = t.cursor_visible();
    return s;
}

// Each step of a run of ballsetup on `term` beside the floor of the change
// it makes: the session's own strings are counted apart, and the floor
// starts from the screen those that open a step leave.
void floor_report(const char* term, const run_result& r, const std::vector<const char*>& labels) {
    if (!terminal::load_terminfo(term)) {
        std::printf("  no terminfo description of %s\n", term);
        return;
    }
    terminal::capabilities caps = terminal::terminal_capabilities(terminal::charset::utf8);
    std::string el = terminal::terminfo_string("el");
    std::vector<std::string> cursor_pieces;
    for (const auto* s : {&caps.hide_cursor, &caps.show_cursor})
        for (auto& p : pieces(*s)) cursor_pieces.push_back(p);

    if (!r.ok) std::printf("  the run on %s did not finish as expected\n", term);
    // At the start nothing is known of the screen or the cursor.
    scenario::replay_terminal screen(0, 0, 0);
    std::printf("\n  each screen change on %-20s %12s %9s %7s   %s\n", term, "floor", "ballsetup",
                "over", "goal: at most 3 % over");
    std::size_t floors = 0, painted = 0, session = 0;
    bool all_met = true;
    for (std::size_t i = 0; i < r.steps.size(); ++i) {
        std::vector<std::string> parts = pieces(r.steps[i]);
        std::size_t k = 0, own = 0;
        for (; k < parts.size() && session_piece(parts[k], cursor_pieces); ++k) {
            screen.feed(parts[k]);
            own += parts[k].size();
        }
        bench::screen_state before = state_of(screen, i > 0);
        for (; k < parts.size(); ++k) {
            screen.feed(parts[k]);
            if (session_piece(parts[k], cursor_pieces)) own += parts[k].size();
        }
        bench::screen_state after = state_of(screen, true);
        std::size_t floor = bench::screen_floor(caps, el, before, after);
        std::size_t bytes = r.steps[i].size() - own;
        bool met = bytes * 100 <= floor * 103;
        all_met = all_met && met;
        floors += floor;
        painted += bytes;
        session += own;
        double over = floor > 0
                          ? 100.0 * (static_cast<double>(bytes) - static_cast<double>(floor)) /
                                static_cast<double>(floor)
                          : 0.0;
        std::printf("  %-55s %9zu %9zu %6.1f %%  %s\n", i < labels.size() ? labels[i] : "a step",
                    floor, bytes, over, verdict(met));
    }
    std::printf("  %-55s %9zu %9zu %6.1f %%  every change: %s\n", "whole run", floors, painted,
                floors > 0 ? 100.0 * (static_cast<double>(painted) - static_cast<double>(floors)) /
                                 static_cast<double>(floors)
                           : 0.0,
                verdict(all_met));
    std::printf("  (and %zu bytes of the session's own strings, counted on neither side)\n",
                session);
    for (const auto& unknown : screen.unknown())
        std::printf("  the replay did not know %s: the figures above may be off\n",
                    unknown.c_str());
    terminal::unload_terminfo();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: terminal_output_bench BALLSETUP CURSES_DIALOG\n");
        return 2;
    }
    // Two players: player 1 on the keyboard remaps all five keys, player 2
    // takes the joystick.
    const std::vector<std::string> two = {"2",     "k",    "y",     "UP", "LEFT",
                                          "RIGHT", "DOWN", "SPACE", "j"};
    // One keyboard player who keeps the keys.
    const std::vector<std::string> decline = {"1", "k", "n"};

    char ballsetup[4096], curses[4096];
    if (!bench::absolute_program(argv[1], ballsetup) || !bench::absolute_program(argv[2], curses))
        return 1;
    run_result ours = run(ballsetup, two), theirs = run(curses, two);
    run_result ours_decline = run(ballsetup, decline), theirs_decline = run(curses, decline);
    for (auto* r : {&ours, &theirs, &ours_decline, &theirs_decline}) {
        if (!r->ok || r->steps.size() < 4) {
            std::printf("  a run did not finish as expected; figures below may be off\n");
            break;
        }
    }
    auto at = [](const run_result& r, std::size_t i) {
        return i < r.steps.size() ? static_cast<double>(r.steps[i].size()) : 0.0;
    };
    auto keys = [&](const run_result& r) {
        double sum = 0;
        for (std::size_t i = 4; i <= 7; ++i) sum += at(r, i);
        return sum / 4;
    };
    std::printf("  %-44s %9s %9s\n", "bytes to the terminal", "ballsetup", "curses");
    row("start-up and the player-count screen", at(ours, 0), at(theirs, 0));
    row("player count -> player 1's device prompt", at(ours, 1), at(theirs, 1));
    row("device prompt -> remap screen", at(ours, 2), at(theirs, 2));
    row("Y: remap screen -> first slot waiting", at(ours, 3), at(theirs, 3));
    row("a captured key (average of four)", keys(ours), keys(theirs));
    row("fifth key: remap screen -> player 2's prompt", at(ours, 8), at(theirs, 8));
    row("J: the end of the run", at(ours, 9), at(theirs, 9));
    row("the end of a run after a decline", at(ours_decline, 3), at(theirs_decline, 3));
    row("whole two-player run", static_cast<double>(ours.total), static_cast<double>(theirs.total));
    std::printf(
        "  goals: whole run at most 1.1 x curses (%.2f x): %s; at most 930 bytes: %s; a captured "
        "key at most 36 bytes: %s\n",
        static_cast<double>(ours.total) / static_cast<double>(theirs.total),
        verdict(ours.total * 10 <= theirs.total * 11), verdict(ours.total <= 930),
        verdict(keys(ours) <= 36));
    std::printf(
        "  peak memory (max RSS) of the two-player run: ballsetup %ld KiB, curses %ld KiB\n",
        ours.peak_kib, theirs.peak_kib);

    const std::vector<const char*> steps = {"start-up and the player-count screen",
                                            "player count -> player 1's device prompt",
                                            "device prompt -> remap screen",
                                            "Y: remap screen -> first slot waiting",
                                            "first key captured -> second slot",
                                            "second key -> third slot",
                                            "third key -> fourth slot",
                                            "fourth key -> fifth slot",
                                            "fifth key: remap screen -> player 2's prompt",
                                            "J: the end of the run"};
    floor_report("xterm-256color", ours, steps);
    floor_report("linux", run(ballsetup, two, "linux"), steps);
    return 0;
}
