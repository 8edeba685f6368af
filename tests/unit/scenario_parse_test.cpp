// The scenario format as the scripts' parser reads it: sparse screens, the
// remap box drawn from remap_box.txt, and the line of every mistake.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "support/case_name.h"
#include "support/scenario.h"

namespace {

// Reads the box drawing at run time as one string, which the tests below hand to scenario::parse
// as its third argument. A file that can't be opened gives an empty string, not an error here, so
// the failure would show up in the tests that use the box.
std::string remap_box() {
    std::ifstream in(SCENARIO_DIR "/remap_box.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Rows in a script count from 1 and may come in any order, while the parsed vector counts from 0:
// "12|" lands at index 11 and "3|" at index 2. Leading spaces survive and trailing ones are
// dropped. The start line adds no entry to the body, hence two entries for screen and type.
TEST(ScenarioParse, ScreenRowsNotNamedAreBlank) {
    auto s = scenario::parse("t.scn", "start\nscreen\n12|  two words  \n3|x\ntype 1\n");
    ASSERT_EQ(s.body.size(), 2u);
    const auto& screen = s.body[0];
    EXPECT_EQ(screen.what, scenario::verb::screen);
    // Stops the test here if the size is wrong, since the loop indexes 25 rows unchecked.
    ASSERT_EQ(screen.screen.size(), 25u);
    for (int row = 0; row < 25; ++row) {
        std::string want = row == 11 ? "  two words" : row == 2 ? "x" : "";
        EXPECT_EQ(screen.screen[row], want) << "row " << row + 1;
    }
    EXPECT_EQ(s.body[1].what, scenario::verb::type);
}

// The box fills indexes 2 to 21, and a row named beside it, such as "1|top", keeps its own text.
// The first label goes to index 7, the second and third share index 10. Labels are measured in
// cells, not bytes: the five shaded blocks take 15 bytes in UTF-8.
TEST(ScenarioParse, BoxFillsItsPromptAndLabels) {
    auto s = scenario::parse(
        "t.scn", "start\nscreen held\nbox PLAYER 2: Remap |  UP |▒▒▒▒▒|RIGHT| DOWN| INS |\n1|top\n",
        remap_box());
    const auto& d = s.body.at(0);
    EXPECT_TRUE(d.held);
    EXPECT_EQ(d.screen[0], "top");
    EXPECT_EQ(d.screen[1], "");
    EXPECT_EQ(d.screen[2], "                ╔═══════════════════════════════════════════╗");
    EXPECT_EQ(d.screen[3], "                ║ PLAYER 2: Remap                           ║");
    EXPECT_EQ(d.screen[7], "                ║                    UP                     ║");
    EXPECT_EQ(d.screen[10], "                ║       ▒▒▒▒▒                  RIGHT        ║");
    EXPECT_EQ(d.screen[21], "                ╚═══════════════════════════════════════════╝");
    EXPECT_EQ(d.screen[22], "");
}

// The only line is needed: a script without one also runs on the model, and break is refused
// there.
TEST(ScenarioParse, BreakIsCtrlHeldOverPause) {
    auto s = scenario::parse("t.scn", "only FreeDOS\nstart\nbreak\n");
    ASSERT_EQ(s.body.size(), 1u);
    const auto& keys = s.body[0].keys;
    ASSERT_EQ(keys.size(), 4u);
    // Order matters: PAUSE goes down and up while LCTRL is still down.
    const std::pair<bool, const char*> want[] = {
        {true, "LCTRL"}, {true, "PAUSE"}, {false, "PAUSE"}, {false, "LCTRL"}};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].press, want[i].first) << i;
        EXPECT_EQ(keys[i].key.name, want[i].second) << i;
    }
    EXPECT_TRUE(s.body[0].is_input());
}

TEST(ScenarioParse, OnlyNamesTheMachines) {
    struct {
        const char* only;
        // Separated by spaces, so a machine name that contains a space is written with an
        // underscore.
        const char* runs_on;  // machines it runs on, among those below
    } cases[] = {
        {"", "model DOS DOSBox FreeDOS DOSBox-X DOSBox-X_286"},
        {"only model", "model"},
        {"only DOS", "DOS DOSBox FreeDOS DOSBox-X DOSBox-X_286"},
        {"only DOSBox", "DOS DOSBox"},
        {"only DOSBox-X", "DOS DOSBox-X DOSBox-X_286"},
        {"only model FreeDOS", "model DOS FreeDOS"},
    };
    const std::string machines[] = {"model",   "DOS",      "DOSBox",
                                    "FreeDOS", "DOSBox-X", "DOSBox-X 286"};
    for (const auto& c : cases) {
        auto s = scenario::parse("t.scn", std::string(c.only) + "\nstart\n");
        // The spaces at both ends let whole words be matched: " DOSBox " is not found in "
        // DOSBox-X ", though the bare name would be.
        std::string want = std::string(" ") + c.runs_on + " ";
        for (const auto& machine : machines) {
            std::string word = machine;
            std::replace(word.begin(), word.end(), ' ', '_');
            EXPECT_EQ(s.runs_on(machine), want.find(" " + word + " ") != std::string::npos)
                << "\"" << c.only << "\" on " << machine;
        }
    }
}

// The name becomes part of the test's name, so it must be unique and hold just letters, digits and
// underscores.
struct bad_script {
    const char* name;
    const char* text;
    const char* message;  // what the error must say, after "t.scn:LINE: "
};

class ScenarioParseError : public testing::TestWithParam<bad_script> {};

TEST_P(ScenarioParseError, NamesTheLine) {
    try {
        scenario::parse("t.scn", GetParam().text, remap_box());
        ADD_FAILURE() << "parsed";
    } catch (const std::runtime_error& e) {
        // Compares the whole text, so each message in the table carries its "t.scn:LINE: " prefix.
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScenarioParseError,
    testing::Values(
        bad_script{"unknown_verb", "start\n\nhold a\n", "t.scn:3: unknown directive hold"},
        bad_script{"unknown_key", "start\ntap NOKEY\n", "t.scn:2: no key named NOKEY"},
        bad_script{"row_past_the_screen", "start\nscreen\n26|x\n", "t.scn:3: no row 26"},
        bad_script{"box_with_four_labels", "start\nscreen\nbox P |  A  |  B  |  C  |  D  |\n",
                   "t.scn:3: a box needs five labels of five cells each"},
        bad_script{"label_of_six_cells", "start\nscreen\nbox P |  A   |  B  |  C  |  D  |  E  |\n",
                   "t.scn:3: a box needs five labels of five cells each"},
        bad_script{"exit_without_status", "start\nexit\n", "t.scn:2: expected exit STATUS"},
        bad_script{"file_bytes_not_hex", "start\nfile 01 0G\n",
                   "t.scn:2: not a hexadecimal byte: 0G"},
        bad_script{"break_with_words", "only FreeDOS\nstart\nbreak now\n",
                   "t.scn:3: expected break alone"},
        bad_script{"break_before_start", "only FreeDOS\nbreak\nstart\n",
                   "t.scn:2: break comes after start"},
        bad_script{"break_on_the_model", "only DOSBox-X model\nstart\ntype 1\nbreak\n",
                   "t.scn:4: the model makes no Ctrl-Break: name the DOS machines with only"}),
    [](const testing::TestParamInfo<bad_script>& info) { return info.param.name; });

}  // namespace
