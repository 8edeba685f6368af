// Input under load: the peak memory and the processor time of
// build/ballsetup after a storm of keys typed (pasted) at its first prompt,
// and the decoder's time for one unterminated
// escape sequence of growing length (linear: twice the bytes, twice the
// time).
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/terminal/input_decoder.h"
#include "pty_child.h"

namespace {

struct storm_cost {
    long peak_kib = -1;  // -1: the run did not take every key
    double cpu_seconds = 0;
};

// Runs ballsetup on an 80x25 pseudo-terminal, types `keys` characters that
// the player-count prompt ignores, then 1 and j to end the run.
storm_cost after_storm(const char* program, long keys) {
    int master = -1;
    pid_t pid = bench::spawn_on_pty(program, "/tmp", master);
    std::string input(static_cast<std::size_t>(keys), '7');
    input += "1j";
    std::size_t sent = 0;
    bool answered = false, prompt = false;
    std::string seen;
    char buffer[4096];
    for (;;) {
        struct pollfd fd = {
            master, static_cast<short>(POLLIN | (prompt && sent < input.size() ? POLLOUT : 0)), 0};
        if (::poll(&fd, 1, 10000) <= 0) break;
        if (fd.revents & POLLIN) {
            ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            if (!prompt) seen.append(buffer, static_cast<std::size_t>(n));
            if (!answered && seen.find("\x1b[c") != std::string::npos) {
                ::write(master, "\x1b[?62;22c", 9);
                answered = true;
            }
            if (seen.find("Player?(1/2) :") != std::string::npos) prompt = true;
        } else if (fd.revents & POLLOUT) {
            ssize_t n = ::write(master, input.data() + sent,
                                std::min<std::size_t>(4096, input.size() - sent));
            if (n > 0) sent += static_cast<std::size_t>(n);
        } else if (fd.revents & (POLLHUP | POLLERR)) {
            break;
        }
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    ::close(master);
    if (sent != input.size()) return {};
    return {usage.ru_maxrss, static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                                 (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6};
}

double decode_ms(const std::string& input) {
    terminal::input_decoder decoder;
    std::vector<terminal::step> out;
    auto start = std::chrono::steady_clock::now();
    // In reads of 256 bytes, as the terminal frontend reads.
    for (std::size_t i = 0; i < input.size(); i += 256)
        decoder.feed(std::string_view(input).substr(i, 256), out);
    decoder.settle(out);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: input_bench PATH_TO_BALLSETUP\n");
        return 2;
    }
    char program[4096];
    if (!bench::absolute_program(argv[1], program)) return 1;
    for (long keys : {0L, 1000000L}) {
        storm_cost cost = after_storm(program, keys);
        if (cost.peak_kib < 0) {
            std::printf("key storm of %ld keys: the run did not take them all\n", keys);
            return 1;
        }
        std::printf("peak memory (max RSS) after %ld keys typed at a prompt: %ld KiB\n", keys,
                    cost.peak_kib);
        std::printf("processor time of the whole run with %ld keys typed at a prompt: %.2f s\n",
                    keys, cost.cpu_seconds);
    }
    struct {
        const char* what;
        std::string intro;
        char fill;
    } inputs[] = {{"unterminated sequence", "\x1b[", '7'}, {"DCS string", "\x1bP", '2'}};
    for (const auto& kind : inputs) {
        for (std::size_t mib : {1, 2, 4}) {
            std::string input = kind.intro + std::string(mib << 20, kind.fill);
            double ms = decode_ms(input);
            for (int again = 0; again < 4; ++again) ms = std::min(ms, decode_ms(input));
            std::printf("decoder, one %s of %zu MiB: %.1f ms at best of 5 (%.1f ms per MiB)\n",
                        kind.what, mib, ms, ms / static_cast<double>(mib));
        }
    }
    return 0;
}
