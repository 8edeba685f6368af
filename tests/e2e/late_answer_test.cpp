// ballsetup on a pseudo-terminal whose answer to the keyboard-protocol
// query comes late, in pieces, and says yes: the first screen does not wait
// for it, keys typed before and with it are all taken the plain way, and
// after it the kitty protocol is pushed, used and popped on the way out.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/scratch_directory.h"

namespace {

const char* program;

class pty_run {
  public:
    pty_run() {
        struct winsize size = {25, 80, 0, 0};
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            ::setenv("TERM", "xterm-256color", 1);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::execl(program, program, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~pty_run() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(master_);
    }

    void type(const std::string& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Waits, with a generous bound, until the output so far holds `text`.
    bool shows(const std::string& text) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (seen_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            struct pollfd fd = {master_, POLLIN, 0};
            if (::poll(&fd, 1, 100) <= 0) continue;
            char buffer[4096];
            ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) return false;
            seen_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    int exit_status() {
        while (shows("\x01never")) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& seen() const { return seen_; }

  private:
    int master_ = -1;
    pid_t pid_ = -1;
    std::string seen_;
};

TEST(LateKeyboardProtocolAnswer, FirstScreenFirstAndNoKeyLost) {
    scenario::scratch_directory dir;
    pty_run run;
    // The query is out and unanswered, and the prompt is on the screen.
    ASSERT_TRUE(run.shows("\x1b[?u"));
    ASSERT_TRUE(run.shows("1 Player or 2 Player?(1/2) :"));
    run.type("2");
    ASSERT_TRUE(run.shows("Player 1 input device"));
    // The answer in two pieces, a key typed right behind it.
    run.type("\x1b[?1");
    run.type("u\x1b[?62;22ck");
    ASSERT_TRUE(run.shows("Remap keyboard(Y/N)?"));
    ASSERT_TRUE(run.shows("\x1b[>"));  // the protocol is taken
    // Keys as the kitty protocol sends them, press and release.
    run.type("\x1b[110u\x1b[110;1:3u");
    ASSERT_TRUE(run.shows("Player 2 input device"));
    run.type("\x1b[106u\x1b[106;1:3u");
    EXPECT_EQ(run.exit_status(), 0);
    EXPECT_NE(run.seen().find("\x1b[<u"), std::string::npos) << "protocol not given back";
    std::ifstream file("ball.cfg", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, std::string("\x02\x00\x01\x11\x1e\x20\x2d\x39\x48\x4b\x4d\x50\x52", 13));
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: late_answer_test PATH_TO_BALLSETUP\n");
        return 2;
    }
    static char path[4096];
    if (::realpath(argv[1], path) == nullptr) return 2;
    program = path;
    return RUN_ALL_TESTS();
}
