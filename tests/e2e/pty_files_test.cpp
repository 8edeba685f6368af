// ballsetup on a pseudo-terminal, where ball.cfg is written: the lines it
// prints when it cannot write the file, and ending signals that come while
// it writes.
//
// The moment of a signal is made, not waited for: a build of ballsetup
// whose file calls the test can hold up (support/faults_from_environment)
// stops just before a chosen call and says so; the signal is sent, seen
// held in /proc, and only then is the program let go on.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/program_paths.h"
#include "support/pty_run.h"
#include "support/scratch_directory.h"

namespace {

const char* program;
const char* program_with_holds;

const char COUNT_PROMPT[] = "1 Player or 2 Player?(1/2) :";
const char PLAYER1_PROMPT[] = "Player 1 input device";
const std::string OLD_RECORD("\x02\x00\x00\x01\x01\x01\x01\x01\x02\x02\x02\x02\x02", 13);
// One player on the joystick: what typing 1 and j writes.
const std::string NEW_RECORD("\x01\x01\x00\x11\x1E\x20\x2D\x39\x48\x4B\x4D\x50\x52", 13);

void put(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
    std::ofstream(name, std::ios::binary) << bytes;
    ::chmod(name.c_str(), mode);
}

std::string read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return "<absent>";
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Answers the two questions of a one-player joystick run, after which the
// record is written.
void answer_one_player_joystick(scenario::pty_run& run) {
    ASSERT_TRUE(run.shows(COUNT_PROMPT));
    run.type("1");
    ASSERT_TRUE(run.shows(PLAYER1_PROMPT));
    run.type("j");
}

// --- What it says when it cannot write --------------------------------------

struct message_case {
    std::string what;
    std::function<void()> setup;
    std::string line;  // on standard error, which is the terminal
    // Made once the first question shows, not before the start: only the
    // end of the run can see it.
    bool during_the_dialog = false;
    // Run by a user other than root, whom no permission stops: as nobody
    // where the tests run as root.
    bool not_as_root = false;
};

void PrintTo(const message_case& c, std::ostream* out) {
    *out << c.what;
}

class FileMessages : public testing::TestWithParam<message_case> {};

// A store sure to fail is refused before the first question, with the line
// and status the end of the run gives; what comes about during the dialog
// is still found at its end.
TEST_P(FileMessages, NameTheFileAndStartWithTheProgram) {
    scenario::scratch_directory directory;
    const auto& c = GetParam();
    std::string runs = program;
    if (c.not_as_root && ::geteuid() == 0) {
        runs = (std::filesystem::current_path() / "as-nobody").string();
        std::ofstream(runs) << "#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 "
                               "--clear-groups '"
                            << program << "'\n";
        ::chmod(runs.c_str(), 0755);
    }
    if (!c.during_the_dialog) c.setup();
    auto before = scenario::names_here();
    std::vector<std::string> bytes;
    for (const auto& name : before) bytes.push_back(read(name));

    scenario::pty_run run(runs.c_str());
    if (c.during_the_dialog) {
        ASSERT_TRUE(run.shows(COUNT_PROMPT));
        c.setup();
        before = scenario::names_here();
        bytes.clear();
        for (const auto& name : before) bytes.push_back(read(name));
        answer_one_player_joystick(run);
    }
    int status = run.end_status();

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string& seen = run.seen();
    if (!c.during_the_dialog) {
        // Nothing was asked, nor the terminal taken.
        EXPECT_EQ(seen.find("Player"), std::string::npos);
        EXPECT_EQ(seen.find("\x1b"), std::string::npos) << testing::PrintToString(seen);
    }
    // The last thing it writes, once the terminal is given back.
    const std::string tail = c.line + "\r\n";
    EXPECT_TRUE(seen.size() >= tail.size() &&
                seen.compare(seen.size() - tail.size(), tail.size(), tail) == 0)
        << testing::PrintToString(seen.substr(seen.size() > 200 ? seen.size() - 200 : 0));
    EXPECT_EQ(scenario::names_here(), before);
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(read(before[i]), bytes[i]);
}

const char BOTH_CASES[] =
    "ballsetup: cannot write ball.cfg: BALL.CFG and ball.cfg are both here, and a DOS program "
    "sees only one of them";

INSTANTIATE_TEST_SUITE_P(
    PtyFiles, FileMessages,
    testing::Values(
        message_case{"both cases",
                     [] {
                         put("BALL.CFG", OLD_RECORD);
                         put("ball.cfg", "lower");
                     },
                     BOTH_CASES},
        message_case{"read only in upper case", [] { put("BALL.CFG", OLD_RECORD, 0444); },
                     "ballsetup: cannot write BALL.CFG: the file is read-only"},
        message_case{"a directory", [] { ::mkdir("ball.cfg", 0755); },
                     "ballsetup: cannot write ball.cfg: a directory has that name"},
        message_case{"a link in a circle", [] { ::symlink("ball.cfg", "ball.cfg"); },
                     "ballsetup: cannot write ball.cfg: it is a link that leads nowhere"},
        // The system's EACCES in its own words, not DOS's "access denied".
        message_case{"a folder that cannot be written", [] { ::chmod(".", 0555); },
                     "ballsetup: cannot write ball.cfg: permission denied", false, true},
        message_case{"upper case made during the dialog",
                     [] {
                         put("BALL.CFG", OLD_RECORD);
                         put("ball.cfg", "lower");
                     },
                     BOTH_CASES, true},
        message_case{"made read only during the dialog", [] { put("BALL.CFG", OLD_RECORD, 0444); },
                     "ballsetup: cannot write BALL.CFG: the file is read-only", true},
        message_case{"a directory made during the dialog", [] { ::mkdir("ball.cfg", 0755); },
                     "ballsetup: cannot write ball.cfg: a directory has that name", true}),
    scenario::case_name());

// --- Ending signals while the file is written ---------------------------------

// Whether `sig` has come to `pid` and is held there.
bool held(pid_t pid, int sig) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    unsigned long long blocked = 0, pending = 0;
    for (std::string line; std::getline(in, line);) {
        auto mask = [&] { return std::stoull(line.substr(7), nullptr, 16); };
        if (line.rfind("SigBlk:", 0) == 0) blocked = mask();
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) pending |= mask();
    }
    unsigned long long bit = 1ull << (sig - 1);
    return (blocked & bit) && (pending & bit);
}

bool eventually(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ::poll(nullptr, 0, 10);
    }
    return true;
}

struct signal_case {
    std::string what;
    bool in_place;     // ball.cfg has a second name, other.cfg: rewritten in place
    bool file_before;  // a ball.cfg is there before
    std::string hold;  // the call the program is held before, and which of them
    int sig;
    bool stored;  // the record is stored and the run ends with status 0
};

void PrintTo(const signal_case& c, std::ostream* out) {
    *out << c.what;
}

class SignalsDuringTheWrite : public testing::TestWithParam<signal_case> {};

TEST_P(SignalsDuringTheWrite, AgreeWithTheFile) {
    scenario::scratch_directory directory;
    const auto& c = GetParam();
    if (c.file_before) put("ball.cfg", OLD_RECORD);
    if (c.in_place) {
        ASSERT_EQ(::link("ball.cfg", "other.cfg"), 0);
    }
    const std::string old = c.file_before ? OLD_RECORD : "<absent>";
    auto before = scenario::names_here();

    int arrived[2], go[2];
    ASSERT_EQ(::pipe(arrived), 0);
    ASSERT_EQ(::pipe(go), 0);
    std::string hold = c.hold + " " + std::to_string(arrived[1]) + " " + std::to_string(go[0]);
    ::setenv("BALLSETUP_TEST_HOLD", hold.c_str(), 1);
    scenario::pty_run run(program_with_holds);
    ::unsetenv("BALLSETUP_TEST_HOLD");
    answer_one_player_joystick(run);

    struct pollfd at_the_call = {arrived[0], POLLIN, 0};
    ASSERT_EQ(::poll(&at_the_call, 1, 20000), 1) << "the program never reached " << c.hold;
    ::kill(run.pid(), c.sig);
    EXPECT_TRUE(eventually([&] { return held(run.pid(), c.sig); })) << "the signal is not held";
    char byte = 1;
    ASSERT_EQ(::write(go[1], &byte, 1), 1);
    int status = run.end_status();
    for (int fd : {arrived[0], arrived[1], go[0], go[1]}) ::close(fd);

    if (c.stored) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        EXPECT_EQ(read("ball.cfg"), NEW_RECORD);
        if (!c.file_before) before.push_back("ball.cfg");
    } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << "wait status " << status;
        EXPECT_EQ(read("ball.cfg"), old);
    }
    if (c.in_place) {
        EXPECT_EQ(read("other.cfg"), read("ball.cfg"));
    }
    std::sort(before.begin(), before.end());
    EXPECT_EQ(scenario::names_here(), before) << "a scratch file stayed";
}

INSTANTIATE_TEST_SUITE_P(
    PtyFiles, SignalsDuringTheWrite,
    testing::Values(
        // The new file is on the disk under its scratch name.
        signal_case{"SIGTERM before the new file takes the name", false, false, "flush 1", SIGTERM,
                    false},
        // The old bytes are read, nothing written yet.
        signal_case{"SIGHUP before the rewrite in place", true, true, "read 1", SIGHUP, false},
        signal_case{"SIGINT during the rename", false, true, "rename 1", SIGINT, true},
        signal_case{"SIGQUIT during the rewrite in place", true, true, "flush 1", SIGQUIT, true}),
    scenario::case_name());

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    static const std::vector<std::string> programs =
        scenario::program_paths(argc, argv, {"BALLSETUP", "BALLSETUP_WITH_HOLDS"});
    program = programs[0].c_str();
    program_with_holds = programs[1].c_str();
    return RUN_ALL_TESTS();
}
