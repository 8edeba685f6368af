// The modeled keyboard: the bytes its keys send to the controller, and its
// typematic repeat, which only the key pressed last makes while it is down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/model/machine.h"
#include "support/case_name.h"

namespace {

// "+NAME" presses, "-NAME" releases, "*" is one typematic repeat.
struct keyboard_case {
    const char* what;
    std::vector<std::string> actions;
    std::vector<uint8_t> sent;  // what reached the keyboard controller
};

class PhysicalKeyboard : public testing::TestWithParam<keyboard_case> {};

TEST_P(PhysicalKeyboard, SendsTheKeysBytes) {
    model::machine pc;
    for (const auto& action : GetParam().actions) {
        if (action == "*") {
            pc.repeat_key();
            continue;
        }
        auto key = model::key_by_name(action.substr(1));
        ASSERT_TRUE(key) << action;
        if (action[0] == '+')
            pc.press_key(*key);
        else
            pc.release_key(*key);
    }
    std::vector<uint8_t> sent;
    while (pc.keyboard.pending() > 0) sent.push_back(pc.keyboard.take_next());
    EXPECT_EQ(sent, GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PhysicalKeyboard,
    testing::Values(
        keyboard_case{"tap", {"+a", "-a"}, {0x1E, 0x9E}},
        keyboard_case{"grey key", {"+UP", "-UP"}, {0xE0, 0x48, 0xE0, 0xC8}},
        keyboard_case{"held key repeats", {"+y", "*", "*", "-y"}, {0x15, 0x15, 0x15, 0x95}},
        keyboard_case{"grey key repeats with its prefix", {"+UP", "*"}, {0xE0, 0x48, 0xE0, 0x48}},
        keyboard_case{
            "only the key pressed last repeats", {"+LSHIFT", "+y", "*"}, {0x2A, 0x15, 0x15}},
        keyboard_case{"a released key stops repeating", {"+y", "-y", "*"}, {0x15, 0x95}},
        keyboard_case{"the key pressed before does not start again",
                      {"+LSHIFT", "+y", "-y", "*"},
                      {0x2A, 0x15, 0x95}},
        keyboard_case{"no key down no repeat", {"*"}, {}},
        keyboard_case{"pause sends nothing when released",
                      {"+PAUSE", "-PAUSE"},
                      {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}}),
    scenario::case_name());

}  // namespace
