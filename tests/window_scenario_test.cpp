// Every script in tests/scenarios that a person can type at a PC's
// keyboard, run in the window frontend on SDL's offscreen video driver:
// keys sent as the window's key events, screens read back from what the
// window drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/model/physical_keys.h"
#include "support/scenario.h"
#include "support/scenario_run.h"
#include "support/window_machine.h"

namespace {

std::vector<std::string> scenario_files() {
    return scenario::script_files(SCENARIO_DIR);
}

// Terminal bytes, raw keyboard bytes and other code pages have no window
// equivalent: those scripts are the terminal's and the model's.
bool takes_keys_only(const scenario::script& s) {
    auto keys_only = [](const scenario::directive& d) {
        return d.what != scenario::verb::burst && d.what != scenario::verb::bytes &&
               d.what != scenario::verb::codepage;
    };
    return std::all_of(s.before_start.begin(), s.before_start.end(), keys_only) &&
           std::all_of(s.body.begin(), s.body.end(), keys_only);
}

class WindowScenario : public testing::TestWithParam<std::string> {};

TEST_P(WindowScenario, RunsInTheWindow) {
    auto script = scenario::load(GetParam());
    if (!script.runs_on("model")) GTEST_SKIP() << "runs on DOS only";
    if (!takes_keys_only(script)) GTEST_SKIP() << "types what only a terminal sends";
    scenario::window_machine pc(script);
    scenario::run_plan plan;
    for (const auto& f : scenario::run_script(script, pc, plan)) ADD_FAILURE() << f;
}

INSTANTIATE_TEST_SUITE_P(Scripts, WindowScenario, testing::ValuesIn(scenario_files()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return std::filesystem::path(info.param).stem().string();
                         });

// What the window does on its own: the way out, and the keys a window
// that loses the keyboard no longer hears let go of.
scenario::script started(const std::string& typed_before_end) {
    return scenario::parse("window", "start\ntype " + typed_before_end + "\n");
}

scenario::key_event key(const char* name, bool press) {
    return {press, *model::key_by_name(name)};
}

TEST(WindowOwnEvents, ClosingTheWindowEndsTheRunAsABreak) {
    auto script = started("2");
    scenario::window_machine pc(script);
    pc.type({key("2", true), key("2", false)});
    SDL_Event close{};
    close.type = SDL_QUIT;
    pc.window_event(close);
    auto outcome = pc.outcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->how, host::run_outcome::end::interrupted);
    EXPECT_EQ(outcome->message, "interrupted; nothing was written");
    EXPECT_FALSE(std::filesystem::exists("ball.cfg"));
}

TEST(WindowOwnEvents, CtrlCAtAQuestionEndsTheRunAsABreak) {
    auto script = started("1");
    scenario::window_machine pc(script);
    pc.type({key("LCTRL", true), key("c", true), key("c", false), key("LCTRL", false)});
    auto outcome = pc.outcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->how, host::run_outcome::end::interrupted);
    EXPECT_FALSE(std::filesystem::exists("ball.cfg"));
}

// Shift held as the window loses the keyboard is let go: the 1 typed when
// it comes back is a 1, not a !, and answers the question.
TEST(WindowOwnEvents, KeysHeldWhenTheKeyboardGoesAreLetGo) {
    auto script = started("1");
    scenario::window_machine pc(script);
    pc.type({key("LSHIFT", true)});
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    pc.window_event(lost);
    pc.type({key("1", true), key("1", false)});
    auto rows = pc.screen();
    EXPECT_NE(rows[11].find("Player 1 input device"), std::string::npos) << rows[11];
}

// A window made smaller than the screen (a window manager that ignores the
// minimum size) still shows it, shrunk, and the run goes on; made large
// again, the screen reads back whole.
TEST(WindowOwnEvents, AWindowSmallerThanTheScreenShowsItShrunk) {
    auto script = started("1");
    scenario::window_machine pc(script);
    pc.resize(320, 200);
    pc.type({key("1", true), key("1", false)});
    pc.resize(1280, 800);
    auto rows = pc.screen();
    EXPECT_NE(rows[11].find("Player 1 input device"), std::string::npos) << rows[11];
}

}  // namespace
