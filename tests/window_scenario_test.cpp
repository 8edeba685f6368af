// Every script in tests/scenarios that a person can type at a PC's
// keyboard, run in the window frontend on SDL's offscreen video driver:
// keys sent as the window's key events, screens read back from what the
// window drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/scenario.h"
#include "support/scenario_run.h"
#include "support/window_machine.h"

namespace {

std::vector<std::string> scenario_files() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(SCENARIO_DIR))
        if (entry.path().extension() == ".scn") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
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

}  // namespace
