// ballsetup on a pseudo-terminal, given signals at the worst moments: a
// second ending signal while the first one's restore is still writing, and
// a suspend while a screen is half written. Each time the program lets go
// of the terminal, the settings read on the terminal's side must be the
// ones it had before the run, and the control strings that give it back
// must not land inside an unfinished sequence.
//
// The moments are made, not waited for: output is held up (the terminal's
// output suspended, or nobody reading it) until the program is seen in a
// write that cannot finish, and the signals are sent then. Every wait is
// for something visible in /proc or on the terminal, with a generous bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_paths.h"
#include "support/pty_run.h"
#include "support/scratch_directory.h"

namespace {

const char* program;

using clock_type = std::chrono::steady_clock;
constexpr auto BOUND = std::chrono::seconds(30);

// Calls `done` until it is true or the bound has passed.
bool eventually(const std::function<bool()>& done) {
    auto deadline = clock_type::now() + BOUND;
    while (!done()) {
        if (clock_type::now() > deadline) return false;
        ::poll(nullptr, 0, 10);
    }
    return true;
}

std::string proc_file(pid_t pid, const char* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Whether `bytes` ends between characters and control sequences, not inside
// a sequence or a UTF-8 character.
bool ends_whole(const std::string& bytes) {
    enum { ground, escape, csi, text_string, string_escape } state = ground;
    int continuation = 0;
    for (unsigned char c : bytes) {
        switch (state) {
            case ground:
                if (c == 0x1b) {
                    state = escape;
                } else if ((c & 0xC0) == 0x80) {
                    if (continuation > 0) --continuation;
                } else {
                    continuation = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
                }
                break;
            case escape:
                if (c == '[')
                    state = csi;
                else if (c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X')
                    state = text_string;
                else if (c < 0x20 || c > 0x2F)  // not an intermediate byte
                    state = ground;
                break;
            case csi:
                if (c >= 0x40 && c <= 0x7E) state = ground;
                break;
            case text_string:
                if (c == 0x07) state = ground;
                if (c == 0x1b) state = string_escape;
                break;
            case string_escape:
                state = c == '\\' ? ground : text_string;
                break;
        }
    }
    return state == ground && continuation == 0;
}

// xterm's erase of the whole display, with which every drawing after a
// resize starts (alone, or in its clear after home).
const std::string CLEAR = "\x1b[2J";

// Whether the output `before` the string that gives the terminal back ends
// where one of the drawings in it, from `from` on, ended: the write under
// way when the suspend came was finished first.
bool ends_a_drawing(const std::string& before, std::size_t from) {
    constexpr std::size_t TAIL = 16;
    if (before.size() < TAIL) return false;
    std::string tail = before.substr(before.size() - TAIL);
    for (auto at = before.find(CLEAR, from); at != std::string::npos;
         at = before.find(CLEAR, at + 1)) {
        if (at >= TAIL && before.compare(at - TAIL, TAIL, tail) == 0) return true;
    }
    return false;
}

// The first control sequence of the string that gives the terminal back
// (xterm's keypad mode restored), which nothing else sends.
const std::string LEAVING = "\x1b[?1035r";

// ballsetup in the foreground of a pseudo-terminal of its own, under a
// small stand-in for a shell: a suspended program whose parent is in
// another session would not stop (an orphaned process group ignores
// SIGTSTP). What the test looks at in /proc is the program's.
class pty_program : public scenario::pty_run {
  public:
    pty_program() : pty_run(program, leader::job_control_shell) {}

    bool started() const { return program_pid() > 0; }
    pid_t pid() const { return program_pid(); }
    const termios& before() const { return settings_before(); }
    termios now() const { return settings(); }

    // Reads what the program wrote, for up to `wait_ms`; false at the end.
    bool read_output(int wait_ms) { return read_some(wait_ms); }

    // In a write to the terminal that cannot finish: seen twice, a while
    // apart, in the write system call.
    bool blocked_in_write() {
        auto in_write = [&] {
            return proc_file(pid(), "syscall").rfind(std::to_string(SYS_write) + " ", 0) == 0;
        };
        if (!in_write()) return false;
        ::poll(nullptr, 0, 100);
        return in_write();
    }

    bool pending(int sig) {
        std::istringstream status(proc_file(pid(), "status"));
        std::string line;
        unsigned long long mask = 0;
        while (std::getline(status, line)) {
            if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
                mask |= std::stoull(line.substr(7), nullptr, 16);
        }
        return (mask >> (sig - 1)) & 1;
    }

    bool stopped() {
        std::string stat = proc_file(pid(), "stat");
        auto paren = stat.rfind(')');
        return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'T';
    }

    // The program's end as the shell saw it: its exit status, or 128 and
    // the signal that ended it; -1 while it runs.
    int ended(int wait_ms = 0) {
        read_output(wait_ms);
        auto status = pty_run::ended();
        return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }

    // Reads the output until the program has ended, and what it left.
    int end() {
        int status = -1;
        eventually([&] { return (status = ended(10)) != -1; });
        for (std::size_t size = 0; size != seen().size() || size == 0;) {
            size = seen().size();
            if (!read_output(0) || size == seen().size()) break;
        }
        return status;
    }
};

constexpr char PROMPT[] = "1 Player or 2 Player?(1/2) :";

// The call that gives the terminal back broken off by a signal (a drain
// that waits on a slow line): it is made again, and the terminal's
// settings are the ones it had before the run.
TEST(TerminalSignals, RestoreBrokenOffIsMadeAgain) {
    scenario::scratch_directory dir;
    setenv("LD_PRELOAD", EINTR_SHIM, 1);
    // The shim is no sanitized library; it must not stop the program.
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    scenario::pty_run run(program);
    unsetenv("LD_PRELOAD");
    unsetenv("ASAN_OPTIONS");
    ASSERT_TRUE(run.shows("1 Player or 2 Player?(1/2) :"));
    run.type("\x03");
    int status = run.end_status();
    EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGINT)
        << "wait status " << status;
    EXPECT_TRUE(same_settings(run.settings(), run.settings_before())) << "left raw";
}

TEST(TerminalSignals, SecondEndingSignalDuringTheRestoreWaitsForIt) {
    scenario::scratch_directory dir;
    pty_program run;
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.shows(PROMPT));

    // The terminal's output is suspended: the restore's first write stops.
    ASSERT_EQ(::tcflow(run.slave(), TCOOFF), 0);
    ::kill(run.pid(), SIGTERM);
    ASSERT_TRUE(eventually([&] { return run.blocked_in_write(); }))
        << "the program never wrote on SIGTERM";
    ::kill(run.pid(), SIGHUP);
    // Either the hang-up waits for the restore, or it has ended the program.
    ASSERT_TRUE(eventually([&] { return run.pending(SIGHUP) || run.ended() != -1; }));
    ASSERT_EQ(::tcflow(run.slave(), TCOON), 0);

    int status = run.end();
    EXPECT_TRUE(status == 128 + SIGTERM || status == 128 + SIGHUP) << "status " << status;
    EXPECT_TRUE(same_settings(run.now(), run.before())) << "the terminal stays raw";
    EXPECT_NE(run.seen().find(LEAVING), std::string::npos) << "the terminal was not given back";
}

TEST(TerminalSignals, SuspendDuringAWriteWaitsForItsEnd) {
    scenario::scratch_directory dir;
    pty_program run;
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.shows(PROMPT));

    // Nobody reads the terminal while resizes make the program draw the
    // screen again and again, until a drawing stops half written.
    int resizes = 0;
    ASSERT_TRUE(eventually([&] {
        struct winsize size = {static_cast<unsigned short>(24 + resizes++ % 2), 80, 0, 0};
        ::ioctl(run.master(), TIOCSWINSZ, &size);
        return run.blocked_in_write();
    })) << "the program's output never filled the terminal";
    std::size_t read_before = run.seen().size();

    ::kill(run.pid(), SIGTSTP);
    // The suspend is held while the write lasts. (Not asserted: where it
    // is not, the output read below shows what it did.)
    eventually([&] { return run.pending(SIGTSTP) || !run.blocked_in_write(); });

    ASSERT_TRUE(eventually([&] {
        run.read_output(10);
        return run.stopped();
    })) << "the program did not stop";
    while (run.read_output(100) && run.seen().find(LEAVING, read_before) == std::string::npos) {
    }
    auto leaving = run.seen().find(LEAVING, read_before);
    ASSERT_NE(leaving, std::string::npos) << "the terminal was not given back";
    std::string before = run.seen().substr(0, leaving);
    EXPECT_TRUE(ends_whole(before) && ends_a_drawing(before, read_before))
        << "the control strings that give the terminal back cut into a write: ..."
        << testing::PrintToString(run.seen().substr(leaving > 60 ? leaving - 60 : 0, 80));
    EXPECT_TRUE(same_settings(run.now(), run.before())) << "stopped with the terminal raw";

    // Back in the foreground, it takes the terminal again; and gives it
    // back when it ends.
    ::kill(run.pid(), SIGCONT);
    ASSERT_TRUE(eventually([&] {
        run.read_output(10);
        return (run.now().c_lflag & ICANON) == 0;
    }));
    ::kill(run.pid(), SIGTERM);
    EXPECT_EQ(run.end(), 128 + SIGTERM);
    EXPECT_TRUE(same_settings(run.now(), run.before())) << "the terminal stays raw";
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    static const std::vector<std::string> programs =
        scenario::program_paths(argc, argv, {"BALLSETUP"});
    program = programs[0].c_str();
    return RUN_ALL_TESTS();
}
