// Bytes written to the terminal, by ballsetup and by a curses program that
// draws the same screens (curses_dialog): each runs on an 80x25
// pseudo-terminal (xterm-256color, UTF-8) and is typed the same keys one at
// a time, as a user types them, each after the screen has settled; the
// bytes that each key brings are counted, and the whole run. Also the peak
// memory of each.
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pty_child.h"

namespace {

struct run_result {
    std::vector<std::size_t> steps;  // [0] start-up, then one per key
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

run_result run(const char* program, const std::vector<std::string>& keys) {
    run_result result;
    char work[] = "/tmp/ballsetup-bench-XXXXXX";
    if (::mkdtemp(work) == nullptr) return result;
    int master = -1;
    pid_t pid = bench::spawn_on_pty(program, work, master, "C.UTF-8");
    std::string seen;
    bool answered = false;
    settle(master, seen, answered);
    result.steps.push_back(seen.size());
    for (const auto& key : keys) {
        std::string bytes = key_bytes(key, seen);
        (void)!::write(master, bytes.data(), bytes.size());
        std::size_t before = seen.size();
        settle(master, seen, answered);
        result.steps.push_back(seen.size() - before);
    }
    // Whatever comes until the program has gone.
    char buffer[4096];
    for (;;) {
        struct pollfd fd = {master, POLLIN, 0};
        if (::poll(&fd, 1, 3000) <= 0) break;
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(n));
        result.steps.back() += static_cast<std::size_t>(n);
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
        return i < r.steps.size() ? static_cast<double>(r.steps[i]) : 0.0;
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
    return 0;
}
