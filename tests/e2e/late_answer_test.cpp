// ballsetup on a pseudo-terminal whose answer to the keyboard-protocol
// query comes late, in pieces, and says yes: the first screen does not wait
// for it, keys typed before and with it are all taken the plain way, and
// after it the kitty protocol is pushed, used and popped on the way out.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/program_paths.h"
#include "support/pty_run.h"
#include "support/scratch_directory.h"

namespace {

const char* program;

TEST(LateKeyboardProtocolAnswer, FirstScreenFirstAndNoKeyLost) {
    scenario::scratch_directory dir;
    scenario::pty_run run(program);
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
    int status = run.end_status();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_NE(run.seen().find("\x1b[<u"), std::string::npos) << "protocol not given back";
    EXPECT_EQ(scenario::file_text("ball.cfg"),
              std::string("\x02\x00\x01\x11\x1e\x20\x2d\x39\x48\x4b\x4d\x50\x52", 13));
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    static const std::vector<std::string> programs =
        scenario::program_paths(argc, argv, {"BALLSETUP"});
    program = programs[0].c_str();
    return RUN_ALL_TESTS();
}
