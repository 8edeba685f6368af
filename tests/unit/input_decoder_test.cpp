// Terminal bytes to PC keyboard bytes, plain terminals and the kitty protocol.
#include "frontend/terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/terminal/terminal_keyboard.h"
#include "support/case_name.h"

namespace {

using terminal::protocol;
using steps = std::vector<std::vector<uint8_t>>;

struct decode_case {
    const char* what;
    std::string input;
    protocol mode;
    bool at_end;
    steps want;
    std::size_t consumed;
};

class Decoder : public testing::TestWithParam<decode_case> {};

TEST_P(Decoder, Steps) {
    const auto& c = GetParam();
    auto got = terminal::decode_input(c.input, c.at_end, c.mode);
    EXPECT_EQ(got.steps, c.want);
    EXPECT_EQ(got.consumed, c.consumed);
}

constexpr auto P = protocol::plain;
constexpr auto K = protocol::kitty;

INSTANTIATE_TEST_SUITE_P(
    Table, Decoder,
    testing::Values(
        // Plain terminals: make in one step, break in the next.
        decode_case{"letter", "k", P, false, {{0x25}, {0xA5}}, 1},
        decode_case{"capital in shift", "K", P, false, {{0x2A, 0x25}, {0xA5, 0xAA}}, 1},
        decode_case{"shifted digit", "@", P, false, {{0x2A, 0x03}, {0x83, 0xAA}}, 1},
        decode_case{"digits", "12", P, false, {{0x02}, {0x82}, {0x03}, {0x83}}, 2},
        decode_case{"enter", "\r", P, false, {{0x1C}, {0x9C}}, 1},
        decode_case{"tab", "\t", P, false, {{0x0F}, {0x8F}}, 1},
        decode_case{"backspace", "\x7f", P, false, {{0x0E}, {0x8E}}, 1},
        decode_case{"ctrl c", "\x03", P, false, {{0x1D, 0x2E}, {0xAE, 0x9D}}, 1},
        decode_case{"space", " ", P, false, {{0x39}, {0xB9}}, 1},
        decode_case{"lone esc waits", "\x1b", P, false, {}, 0},
        decode_case{"lone esc after timeout", "\x1b", P, true, {{0x01}, {0x81}}, 1},
        decode_case{"alt n", "\x1bn", P, false, {{0x38, 0x31}, {0xB1, 0xB8}}, 2},
        decode_case{"up", "\x1b[A", P, false, {{0xE0, 0x48}, {0xE0, 0xC8}}, 3},
        decode_case{"left ss3", "\x1bOD", P, false, {{0xE0, 0x4B}, {0xE0, 0xCB}}, 3},
        decode_case{"f1 ss3", "\x1bOP", P, false, {{0x3B}, {0xBB}}, 3},
        decode_case{"home", "\x1b[H", P, false, {{0xE0, 0x47}, {0xE0, 0xC7}}, 3},
        decode_case{"end tilde", "\x1b[4~", P, false, {{0xE0, 0x4F}, {0xE0, 0xCF}}, 4},
        decode_case{"insert", "\x1b[2~", P, false, {{0xE0, 0x52}, {0xE0, 0xD2}}, 4},
        decode_case{"delete", "\x1b[3~", P, false, {{0xE0, 0x53}, {0xE0, 0xD3}}, 4},
        decode_case{"page down", "\x1b[6~", P, false, {{0xE0, 0x51}, {0xE0, 0xD1}}, 4},
        decode_case{"f5", "\x1b[15~", P, false, {{0x3F}, {0xBF}}, 5},
        decode_case{"f12", "\x1b[24~", P, false, {{0x58}, {0xD8}}, 5},
        decode_case{"ctrl up", "\x1b[1;5A", P, false, {{0x1D, 0xE0, 0x48}, {0xE0, 0xC8, 0x9D}}, 6},
        decode_case{"unfinished csi waits", "\x1b[1;5", P, false, {}, 0},
        decode_case{"key after sequence",
                    "\x1b[Bq",
                    P,
                    false,
                    {{0xE0, 0x50}, {0xE0, 0xD0}, {0x10}, {0x90}},
                    4},
        decode_case{"unknown sequence dropped", "\x1b[99~x", P, false, {{0x2D}, {0xAD}}, 6},
        decode_case{"query reply dropped", "\x1b[?62;22c", P, false, {}, 9},
        decode_case{"non ascii skipped", "\xc3\xa9j", P, false, {{0x24}, {0xA4}}, 3},
        // kitty: presses, repeats and releases as they happen, modifiers alone.
        decode_case{"kitty letter press", "\x1b[97u", K, false, {{0x1E}}, 5},
        decode_case{"kitty letter release", "\x1b[97;1:3u", K, false, {{0x9E}}, 9},
        decode_case{"kitty repeat", "\x1b[97;1:2u", K, false, {{0x1E}}, 9},
        decode_case{"kitty left shift", "\x1b[57441;2u", K, false, {{0x2A}}, 10},
        decode_case{"kitty right shift release", "\x1b[57447;1:3u", K, false, {{0xB6}}, 12},
        decode_case{"kitty right ctrl", "\x1b[57448;5u", K, false, {{0xE0, 0x1D}}, 10},
        decode_case{"kitty right alt release", "\x1b[57449;1:3u", K, false, {{0xE0, 0xB8}}, 12},
        decode_case{"kitty caps lock", "\x1b[57358u", K, false, {{0x3A}}, 8},
        decode_case{"kitty shifted letter", "\x1b[97:65;2u", K, false, {{0x1E}}, 10},
        decode_case{"kitty base layout key", "\x1b[1092::97u", K, false, {{0x1E}}, 11},
        decode_case{"kitty escape", "\x1b[27u", K, false, {{0x01}}, 5},
        decode_case{"kitty up press", "\x1b[A", K, false, {{0xE0, 0x48}}, 3},
        decode_case{"kitty up release", "\x1b[1;1:3A", K, false, {{0xE0, 0xC8}}, 8},
        decode_case{"kitty keypad enter", "\x1b[57414u", K, false, {{0xE0, 0x1C}}, 8},
        decode_case{"kitty f3", "\x1b[13~", K, false, {{0x3D}}, 5},
        decode_case{"kitty flags reply", "\x1b[?15u", K, false, {}, 6}),
    scenario::case_name());

TEST(ConsoleRawInput, OneStepPerKeyEvent) {
    std::size_t consumed = 0;
    auto got = terminal::split_scan_codes(std::string("\x2a\xe0\x48\xe0\xc8\xaa\xe0", 7), consumed);
    steps want = {{0x2A}, {0xE0, 0x48}, {0xE0, 0xC8}, {0xAA}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(consumed, 6u);  // the lone E0 waits for its second byte
}

}  // namespace
