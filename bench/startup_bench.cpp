// Starts build/ballsetup on a pseudo-terminal of 80x25 and reports the time
// until the first prompt is drawn and the program's peak memory: once with
// a terminal that answers the keyboard-protocol query at once, as most
// terminals do, and once with one that never answers.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pty_child.h"

// Each mode gets its own totals over twenty fresh child processes, so the silent terminal's
// figures never mix with the answering one's.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_bench PATH_TO_BALLSETUP\n");
        return 2;
    }
    char program[4096];
    if (!bench::absolute_program(argv[1], program)) return 1;
    for (bool answers : {true, false}) {
        constexpr int RUNS = 20;
        double total_ms = 0, worst_ms = 0;
        long peak_kib = 0;
        for (int run = 0; run < RUNS; ++run) {
            int master = -1;
            // The clock starts before the fork, so the time includes making the pseudo-terminal
            // and launching the program.
            auto start = std::chrono::steady_clock::now();
            pid_t pid = bench::spawn_on_pty(program, "/tmp", master);
            std::string seen;
            bool answered = false;
            char buffer[4096];
            // The search covers everything read so far, because a prompt may arrive split between
            // two reads.
            while (seen.find("Player?(1/2) :") == std::string::npos) {
                ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n <= 0) break;
                seen.append(buffer, static_cast<std::size_t>(n));
                // The query stays in the collected output, so without the flag each later read
                // would send the reply again.
                if (answers && !answered && seen.find("\x1b[c") != std::string::npos) {
                    ::write(master, "\x1b[?62;22c", 9);
                    answered = true;
                }
            }
            // The loop also ends when a read fails or the child closes its side, so the prompt is
            // looked for again.
            if (seen.find("Player?(1/2) :") == std::string::npos) {
                std::fprintf(stderr, "ballsetup never showed its first prompt\n");
                return 1;
            }
            // Taken before the kill and the wait, which keeps shutdown out of the figure.
            double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            total_ms += ms;
            if (ms > worst_ms) worst_ms = ms;
            ::kill(pid, SIGTERM);
            int status = 0;
            struct rusage usage {};
            ::wait4(pid, &status, 0, &usage);
            // wait4 reports this child alone; the largest of the twenty peaks is kept, not their
            // average.
            if (usage.ru_maxrss > peak_kib) peak_kib = usage.ru_maxrss;
            ::close(master);
        }
        // Twenty runs adding up to 600 ms print an average of 30.0 ms. The goal is only printed:
        // missing it leaves the exit status at 0.
        std::printf(
            "%s: start to first screen %.1f ms on average, %.1f ms at worst (%d runs; goal: "
            "at most 50 ms); peak memory (max RSS) %ld KiB\n",
            answers ? "terminal that answers" : "terminal that stays silent", total_ms / RUNS,
            worst_ms, RUNS, peak_kib);
    }
    return 0;
}
