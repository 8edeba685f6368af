// ballsetup on a pseudo-terminal, typed into as a user's terminal does it:
// rxvt-unicode's keys, the keys of other terminals at a capture, a sequence
// split across a flush or ending too late, long control strings, a
// hang-up and the interrupt character while the terminal is too small, and
// a terminal whose kernel size is 0x0.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/program_paths.h"
#include "support/pty_run.h"
#include "support/scratch_directory.h"

namespace {

const char* program;

using scenario::file_text;
using scenario::pty_run;

const char COUNT_PROMPT[] = "1 Player or 2 Player?(1/2) :";
const char PLAYER1_PROMPT[] = "Player 1 input device";
const char PLAYER2_PROMPT[] = "Player 2 input device";
const char REMAP_PROMPT[] = "Remap keyboard(Y/N)?";
const char CAPTURE[] = "(Press key selection.)";

std::string record(std::initializer_list<int> bytes) {
    std::string text;
    for (int b : bytes) text += static_cast<char>(b);
    return text;
}

bool exited_with(int status, int code) {
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// Answers the questions up to a keyboard player's capture, each once its
// screen shows: the player count, the keyboard, then yes to the remap.
bool reaches_capture(pty_run& run, const std::string& count, const std::string& keyboard,
                     const std::string& yes) {
    const std::pair<const char*, const std::string*> steps[] = {
        {COUNT_PROMPT, &count}, {PLAYER1_PROMPT, &keyboard}, {REMAP_PROMPT, &yes}};
    for (auto [prompt, answer] : steps) {
        if (!run.shows(prompt)) return false;
        run.type(*answer);
    }
    return run.shows(CAPTURE);
}

// rxvt-unicode's Ctrl+Left, Shift+Home, Shift+Up, Ctrl+Delete at the
// captures, each in a write of its own, a digit right behind Shift+Home:
// each is its modifier, then its key, as a PC's capture learns them, and
// the digit is a key of its own.
TEST(PtyInput, RxvtKeysAtTheCapture) {
    scenario::scratch_directory dir;
    pty_run run(program);
    ASSERT_TRUE(reaches_capture(run, "2", "k", "y"));
    for (const char* key : {"\x1bOd", "\x1b[7$", "2"}) run.type(key);
    ASSERT_TRUE(run.shows(PLAYER2_PROMPT));
    run.type("k");
    ASSERT_TRUE(run.shows("PLAYER 2"));
    ASSERT_TRUE(run.waits_without_limit());
    run.type("y");
    ASSERT_TRUE(run.waits_without_limit());
    for (const char* key : {"\x1b[a", "\x1b[3^", "j"}) run.type(key);
    int status = run.end_status();
    EXPECT_TRUE(exited_with(status, 0)) << "wait status " << status;
    EXPECT_EQ(file_text("ball.cfg"), record({0x02, 0x00, 0x00, 0x1D, 0x4B, 0x2A, 0x47, 0x03, 0x2A,
                                             0x48, 0x1D, 0x53, 0x24}));
}

// One key at a capture as a terminal sends it, in a write of its own, and
// the slots a PC's capture fills for it; keys of the main block fill the
// other slots.
struct capture_case {
    const char* what;
    const char* term;
    std::string key;
    std::vector<int> learned;
};

class PtyCapture : public testing::TestWithParam<capture_case> {};

TEST_P(PtyCapture, LearnsThePcKeys) {
    const auto& c = GetParam();
    scenario::scratch_directory dir;
    pty_run run(program, pty_run::leader::program, c.term);
    ASSERT_TRUE(reaches_capture(run, "1", "k", "y"));
    ASSERT_TRUE(run.waits_without_limit());
    run.type(c.key);
    // Taken whole before the next key comes, in a read of its own.
    ASSERT_TRUE(run.waits_without_limit());
    const char fill[] = "wasdx";
    const int fill_codes[] = {0x11, 0x1E, 0x1F, 0x20, 0x2D};
    std::string want = record({0x01, 0x00, 0x00});
    for (int code : c.learned) want += static_cast<char>(code);
    for (std::size_t i = c.learned.size(); i < 5; ++i) {
        run.type(std::string(1, fill[i]));
        want += static_cast<char>(fill_codes[i]);
    }
    want += record({0x48, 0x4B, 0x4D, 0x50, 0x52});
    int status = run.end_status();
    EXPECT_TRUE(exited_with(status, 0)) << "wait status " << status;
    EXPECT_EQ(file_text("ball.cfg"), want);
}

INSTANTIATE_TEST_SUITE_P(Table, PtyCapture,
                         testing::Values(
                             // xterm with Num Lock on, PuTTY and zutty send keypad 5 as SS3 u,
                             // qterminal as ESC [ O E.
                             capture_case{"keypad 5 as ss3 u", "xterm-256color", "\x1bOu", {0x4C}},
                             capture_case{
                                 "qterminal keypad 5", "xterm-256color", "\x1b[OE", {0x4C}},
                             // PuTTY's keypad under its own description.
                             capture_case{"putty num lock", "putty", "\x1bOP", {0x45}},
                             capture_case{"putty keypad slash", "putty", "\x1bOQ", {0x35}},
                             capture_case{"putty keypad star", "putty-256color", "\x1bOR", {0x37}},
                             capture_case{"putty keypad minus", "putty", "\x1bOS", {0x4A}},
                             capture_case{"putty keypad plus", "putty", "\x1bOl", {0x4E}},
                             // The Linux console's F1 and F5.
                             capture_case{"linux f1", "linux", "\x1b[[A", {0x3B}},
                             capture_case{"linux f5", "linux", "\x1b[[E", {0x3F}},
                             // Alt+K and Shift+Tab: the modifier, then the key; Esc alone is Esc.
                             capture_case{"alt k", "xterm-256color", "\x1bk", {0x38, 0x25}},
                             capture_case{"shift tab", "xterm-256color", "\x1b[Z", {0x2A, 0x0F}},
                             capture_case{"esc alone", "xterm-256color", "\x1b", {0x01}},
                             // Ctrl-C, the way out at a question, is keys here, as on a PC.
                             capture_case{"ctrl c", "xterm-256color", "\x03", {0x1D, 0x2E}}),
                         scenario::case_name());

// ESC [ at the first prompt, the rest of Ctrl+Up (1;5A) only once the
// program has given up waiting for it: the rest is no key, and the 2 typed
// after it answers the prompt.
TEST(PtyInput, RestOfASequenceTooLateIsNoKey) {
    scenario::scratch_directory dir;
    pty_run run(program);
    ASSERT_TRUE(run.shows(COUNT_PROMPT));
    run.type("\x1b[");
    ASSERT_TRUE(run.waits_without_limit());
    run.type("1;5A");
    ASSERT_TRUE(run.waits_without_limit());
    EXPECT_EQ(run.seen().find(PLAYER1_PROMPT), std::string::npos) << "the late rest answered";
    run.type("2");
    ASSERT_TRUE(run.shows(PLAYER1_PROMPT));
    run.type("k");
    ASSERT_TRUE(run.shows(REMAP_PROMPT));
    run.type("n");
    ASSERT_TRUE(run.shows(PLAYER2_PROMPT));
    run.type("j");
    int status = run.end_status();
    EXPECT_TRUE(exited_with(status, 0)) << "wait status " << status;
    EXPECT_EQ(file_text("ball.cfg"), record({0x02, 0x00, 0x01, 0x11, 0x1E, 0x20, 0x2D, 0x39, 0x48,
                                             0x4B, 0x4D, 0x50, 0x52}));
}

// Two players, keypad + (ESC O k) typed as player 1's remap is declined,
// its last byte only after the flush before player 2's prompt: the k is
// part of keypad +, which that prompt ignores, and the prompt still waits,
// for the J typed next.
TEST(PtyInput, SequenceSplitAcrossAFlushKeepsItsWait) {
    scenario::scratch_directory dir;
    pty_run run(program);
    ASSERT_TRUE(run.shows(COUNT_PROMPT));
    run.type("2");
    ASSERT_TRUE(run.shows(PLAYER1_PROMPT));
    run.type("k");
    ASSERT_TRUE(run.shows(REMAP_PROMPT));
    run.type("n\x1bO");
    ASSERT_TRUE(run.shows(PLAYER2_PROMPT));
    run.type("k");
    run.type("j");
    int status = run.end_status();
    EXPECT_TRUE(exited_with(status, 0)) << "wait status " << status;
    EXPECT_EQ(file_text("ball.cfg"), record({0x02, 0x00, 0x01, 0x11, 0x1E, 0x20, 0x2D, 0x39, 0x48,
                                             0x4B, 0x4D, 0x50, 0x52}))
        << "the late k answered player 2's prompt";
}

// Control strings longer than any buffer, with digits all through them,
// at the first prompt: dropped whole, the prompt answered only by the 1
// typed after them.
TEST(PtyInput, LongControlStringsTypeNothing) {
    scenario::scratch_directory dir;
    pty_run run(program);
    ASSERT_TRUE(run.shows(COUNT_PROMPT));
    std::string dcs = "\x1bP" + std::string(4196, '2') + "\x1b\\";
    std::string osc = "\x1b]" + std::string(4094, '2') + "\x07";
    ASSERT_EQ(dcs.size(), 4200u);
    ASSERT_EQ(osc.size(), 4097u);
    run.type(dcs);
    run.type(osc);
    run.type("1");
    ASSERT_TRUE(run.shows(PLAYER1_PROMPT));
    run.type("j");
    int status = run.end_status();
    EXPECT_TRUE(exited_with(status, 0)) << "wait status " << status;
    EXPECT_EQ(file_text("ball.cfg"), record({0x01, 0x01, 0x00, 0x11, 0x1E, 0x20, 0x2D, 0x39, 0x48,
                                             0x4B, 0x4D, 0x50, 0x52}));
}

// The terminal made too small, then gone, under a shell that keeps SIGHUP
// to itself: the run ends as a SIGHUP would end it, and writes nothing.
TEST(PtyInput, HangUpWhileTooSmallEndsTheRun) {
    scenario::scratch_directory dir;
    pty_run run(program, pty_run::leader::deaf_shell);
    ASSERT_TRUE(run.shows(COUNT_PROMPT));
    run.resize(40, 12);
    ASSERT_TRUE(run.shows("Make the terminal at least 80x24 to go on."));
    run.hang_up();
    int status = run.end_status();
    ASSERT_NE(status, -1) << "still running after the hang-up";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << "wait status " << status;
    EXPECT_EQ(file_text("ball.cfg"), "");
}

// The terminal too small, and its user unable to enlarge it: the screen
// names the way out where it fits, and the interrupt character ends the
// run as it does at a question (SIGINT, nothing written, the same line).
TEST(PtyInput, InterruptCharacterWhileTooSmallEndsTheRun) {
    scenario::scratch_directory dir;
    const std::string old_record = record({0x02, 0x01, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    std::ofstream("ball.cfg", std::ios::binary) << old_record;
    pty_run run(program);
    ASSERT_TRUE(run.shows(COUNT_PROMPT));
    run.resize(70, 20);
    ASSERT_TRUE(run.shows("Make the terminal at least 80x24 to go on, or Ctrl-C to leave."));
    run.type("\x03");
    int status = run.end_status();
    EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGINT)
        << "wait status " << status;
    EXPECT_NE(run.seen().find("ballsetup: interrupted; nothing was written"), std::string::npos);
    EXPECT_EQ(file_text("ball.cfg"), old_record);
}

// Keys typed while the terminal is too small are read (so that the
// interrupt character among them is seen) but wait for the dialog: once
// the terminal is large enough again they answer its questions.
TEST(PtyInput, KeysTypedWhileTooSmallWaitForTheDialog) {
    scenario::scratch_directory dir;
    pty_run run(program);
    ASSERT_TRUE(run.shows(COUNT_PROMPT));
    run.type("1");
    ASSERT_TRUE(run.shows(PLAYER1_PROMPT));
    run.resize(70, 20);
    ASSERT_TRUE(run.shows("Make the terminal at least 80x24 to go on, or Ctrl-C to leave."));
    run.type("j");
    ASSERT_TRUE(run.waits_without_limit());
    EXPECT_FALSE(run.ended().has_value());
    EXPECT_EQ(file_text("ball.cfg"), "");
    run.resize(80, 25);
    int status = run.end_status();
    EXPECT_TRUE(exited_with(status, 0)) << "wait status " << status;
    EXPECT_EQ(file_text("ball.cfg"), record({0x01, 0x01, 0x00, 0x11, 0x1E, 0x20, 0x2D, 0x39, 0x48,
                                             0x4B, 0x4D, 0x50, 0x52}));
}

// --- A terminal whose kernel size is 0x0 ----------------------------------------

struct zero_size_case {
    std::string what;
    const char* term;
    const char* lines;  // LINES and COLUMNS, or null for unset
    const char* columns;
    const char* refusal;  // the line it ends with, or null: the dialog runs
};

void PrintTo(const zero_size_case& c, std::ostream* out) {
    *out << c.what;
}

class ZeroSize : public testing::TestWithParam<zero_size_case> {};

// As curses takes the size there: LINES and COLUMNS, then the terminal's
// description (xterm-256color's lines#24, cols#80; linux has none).
TEST_P(ZeroSize, TakesTheSizeFromTheEnvironmentThenTerminfo) {
    const auto& c = GetParam();
    scenario::scratch_directory dir;
    int master = -1;
    pid_t pid = scenario::fork_on_pty(master);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        struct winsize none {};
        ::ioctl(STDIN_FILENO, TIOCSWINSZ, &none);
        for (auto [name, value] : {std::pair{"LINES", c.lines}, std::pair{"COLUMNS", c.columns}}) {
            if (value != nullptr)
                ::setenv(name, value, 1);
            else
                ::unsetenv(name);
        }
        scenario::run_on_pty(program, c.term, "C.UTF-8");
    }
    // Everything it writes, until it has shown `text` or ended.
    std::string seen;
    auto read_until = [&](const std::string& text) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (seen.find(text) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            struct pollfd fd = {master, POLLIN, 0};
            if (::poll(&fd, 1, 100) <= 0) continue;
            char buffer[4096];
            ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        return seen.find(text) != std::string::npos;
    };
    int status = -1;
    if (c.refusal != nullptr) {
        EXPECT_TRUE(read_until(c.refusal)) << testing::PrintToString(seen);
    } else {
        EXPECT_TRUE(read_until(COUNT_PROMPT)) << testing::PrintToString(seen);
        EXPECT_EQ(seen.find("Make the terminal"), std::string::npos);
        const char ctrl_c = '\x03';
        EXPECT_EQ(::write(master, &ctrl_c, 1), 1);
        read_until("nothing was written");
    }
    ::waitpid(pid, &status, 0);
    ::close(master);
    if (c.refusal != nullptr) {
        EXPECT_TRUE(exited_with(status, 2)) << "wait status " << status;
    } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "wait status " << status;
    }
}

INSTANTIATE_TEST_SUITE_P(
    PtyInput, ZeroSize,
    testing::Values(zero_size_case{"from the environment", "linux", "24", "80", nullptr},
                    zero_size_case{"from terminfo", "xterm-256color", nullptr, nullptr, nullptr},
                    zero_size_case{"the environment before terminfo", "xterm-256color", "20", "80",
                                   "ballsetup: the terminal is 80x20; it needs at least 80x24"},
                    zero_size_case{"nothing tells", "linux", nullptr, nullptr,
                                   "ballsetup: the terminal is 0x0; it needs at least 80x24"},
                    zero_size_case{"a size that is no number", "linux", "24x", "80",
                                   "ballsetup: the terminal is 80x0; it needs at least 80x24"}),
    scenario::case_name());

// The terminal's interrupt character (Ctrl-C) at each question, with an old
// ball.cfg beside: the run ends as Ctrl-C ends a program (SIGINT, 130 in a
// shell), says so in one line, and leaves the old file byte for byte.
TEST(PtyInput, InterruptCharacterAtEachQuestionEndsTheRun) {
    struct moment {
        const char* name;
        const char* typed_before;  // answers given, each after its screen
        const char* waits_at;
    };
    const moment moments[] = {
        {"player count", "", COUNT_PROMPT},
        {"player 1's device", "2", PLAYER1_PROMPT},
        {"the remap question", "2k", REMAP_PROMPT},
        {"player 2's device", "2kn", PLAYER2_PROMPT},
    };
    const std::string old_record =
        record({0x02, 0x01, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) + "tail";
    for (const moment& m : moments) {
        SCOPED_TRACE(m.name);
        scenario::scratch_directory dir;
        std::ofstream("ball.cfg", std::ios::binary) << old_record;
        pty_run run(program);
        const char* screens[] = {PLAYER1_PROMPT, REMAP_PROMPT, PLAYER2_PROMPT};
        ASSERT_TRUE(run.shows(COUNT_PROMPT));
        for (std::size_t i = 0; m.typed_before[i] != '\0'; ++i) {
            run.type(std::string(1, m.typed_before[i]));
            ASSERT_TRUE(run.shows(screens[i]));
        }
        ASSERT_TRUE(run.shows(m.waits_at));
        run.type("\x03");
        int status = run.end_status();
        EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGINT)
            << "wait status " << status;
        EXPECT_NE(run.seen().find("ballsetup: interrupted; nothing was written"),
                  std::string::npos);
        EXPECT_EQ(file_text("ball.cfg"), old_record);
    }
}

// A German user's layout, as XKB's own variable names it, for one test.
class german_layout {
  public:
    german_layout() {
        const char* old = std::getenv("XKB_DEFAULT_LAYOUT");
        if (old != nullptr) old_ = old;
        setenv("XKB_DEFAULT_LAYOUT", "de", 1);
    }
    ~german_layout() {
        if (old_.empty())
            unsetenv("XKB_DEFAULT_LAYOUT");
        else
            setenv("XKB_DEFAULT_LAYOUT", old_.c_str(), 1);
    }

  private:
    std::string old_;
};

// In a plain terminal under a German layout the key labelled Y answers the
// remap question, and each character is learned as the key that types it
// on a German keyboard, the key the game then reads in DOSBox: Z, Y, Ö,
// the 102nd key's <, and ß.
TEST(PtyLayout, GermanCharactersAreLearnedAsGermanKeys) {
    german_layout german;
    scenario::scratch_directory dir;
    pty_run run(program);
    ASSERT_TRUE(reaches_capture(run, "1", "k", "y"));
    for (const char* key : {"z", "y", "\xc3\xb6", "<", "\xc3\x9f"}) run.type(key);
    int status = run.end_status();
    EXPECT_TRUE(exited_with(status, 0)) << "wait status " << status;
    EXPECT_EQ(file_text("ball.cfg"), record({0x01, 0x00, 0x00, 0x15, 0x2C, 0x27, 0x56, 0x0C, 0x48,
                                             0x4B, 0x4D, 0x50, 0x52}));
}

// kitty under a German layout names the key labelled Y by its German
// character and its US base key (z): the question takes the character
// the layout types there, Y. Then the key labelled Z, the 102nd key
// (which has no base key), AltGr alone, Ö and F3 as kitty 0.26 sends it.
TEST(PtyLayout, GermanKittyKeys) {
    german_layout german;
    scenario::scratch_directory dir;
    pty_run run(program);
    ASSERT_TRUE(run.shows("\x1b[?u"));
    run.type("\x1b[?0u\x1b[?62;22c");
    ASSERT_TRUE(run.shows("\x1b[>"));  // the protocol is taken
    auto tap = [](const std::string& key) { return "\x1b[" + key + "u\x1b[" + key + ";1:3u"; };
    ASSERT_TRUE(reaches_capture(run, tap("49"), tap("107"), tap("121::122")));
    for (const char* key : {"122::121", "60", "57453", "246::59"}) run.type(tap(key));
    run.type("\x1b[R\x1b[1;1:3R");
    int status = run.end_status();
    EXPECT_TRUE(exited_with(status, 0)) << "wait status " << status;
    EXPECT_EQ(file_text("ball.cfg"), record({0x01, 0x00, 0x00, 0x15, 0x56, 0x38, 0x27, 0x3D, 0x48,
                                             0x4B, 0x4D, 0x50, 0x52}));
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    static const std::vector<std::string> programs =
        scenario::program_paths(argc, argv, {"BALLSETUP"});
    program = programs[0].c_str();
    return RUN_ALL_TESTS();
}
