// Every script in tests/scenarios, run on the modeled PC.
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/model_runner.h"

namespace {

std::vector<std::string> scenario_files() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(SCENARIO_DIR))
        if (entry.path().extension() == ".scn") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

class Scenario : public testing::TestWithParam<std::string> {};

TEST_P(Scenario, RunsOnTheModel) {
    auto script = scenario::load(GetParam());
    if (script.only_dosbox) GTEST_SKIP() << "runs in DOSBox only";
    auto failures = scenario::run_on_model(script);
    for (const auto& f : failures) ADD_FAILURE() << f;
}

INSTANTIATE_TEST_SUITE_P(Scripts, Scenario, testing::ValuesIn(scenario_files()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = std::filesystem::path(info.param).stem().string();
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) {
                                     return !std::isalnum(static_cast<unsigned char>(c));
                                 },
                                 '_');
                             return name;
                         });

}  // namespace
