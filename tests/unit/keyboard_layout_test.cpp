// Keyboard layouts: characters from a terminal become the physical keys
// that type them in the user's layout, and the modeled BIOS types the
// layout's characters. The expected keys are where each character sits on
// that country's keyboard, read off pictures of the keyboards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/terminal/input_decoder.h"
#include "hardware/console.h"
#include "host/layout_choice.h"
#include "host/program_run.h"
#include "host/xkb_layout.h"
#include "platform/model/machine.h"
#include "support/case_name.h"
#include "support/scratch_directory.h"

namespace {

using steps = std::vector<std::vector<uint8_t>>;

std::shared_ptr<const model::keyboard_layout> layout_named(const std::string& written) {
    host::layout_names names;
    std::string error;
    if (!host::parse_layout_option(written, names, error)) return nullptr;
    return host::compile_layout(names);
}

steps decode(const std::string& input, const model::keyboard_layout& layout,
             terminal::protocol mode = terminal::protocol::plain) {
    terminal::input_decoder decoder(mode);
    decoder.set_layout(layout);
    decoder.set_utf8_characters(true);
    steps out;
    decoder.feed(input, out);
    decoder.settle(out);
    return out;
}

// What a capture learns from the steps: the last make code of each step
// that ends in one (a step's modifiers come before its key).
std::vector<int> learned(const steps& keys) {
    std::vector<int> codes;
    for (const auto& step : keys)
        if (!step.empty() && step.back() < 0x80) codes.push_back(step.back());
    return codes;
}

struct typed_case {
    const char* what;
    const char* layout;
    std::string text;  // UTF-8, one write of the terminal
    std::vector<int> keys;
};

class LayoutCharacters : public testing::TestWithParam<typed_case> {};

TEST_P(LayoutCharacters, AreLearnedAsTheKeysThatTypeThem) {
    const auto& c = GetParam();
    auto layout = layout_named(c.layout);
    ASSERT_TRUE(layout) << "XKB does not know " << c.layout;
    EXPECT_EQ(learned(decode(c.text, *layout)), c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LayoutCharacters,
    testing::Values(
        typed_case{"german letters", "de", "zyäöüß", {0x15, 0x2C, 0x28, 0x27, 0x1A, 0x0C}},
        typed_case{
            "german symbols", "de", "<>#@+-\"/", {0x56, 0x56, 0x2B, 0x10, 0x1B, 0x35, 0x03, 0x08}},
        typed_case{"german capitals", "de", "ZYÄ", {0x15, 0x2C, 0x28}},
        // A dead key, then the letter: two keys, as the PC sends them.
        typed_case{"german composed", "de", "ê", {0x29, 0x12}},
        typed_case{"french letters", "fr", "aqzwm", {0x10, 0x1E, 0x11, 0x2C, 0x27}},
        typed_case{"french accents", "fr", "éèçàù", {0x03, 0x08, 0x0A, 0x0B, 0x28}},
        typed_case{
            "french digits and punctuation", "fr", "1,;:!<", {0x02, 0x32, 0x33, 0x34, 0x35, 0x56}},
        typed_case{"french composed", "fr", "ê", {0x1A, 0x12}},
        // ^ is also AltGr with 9 there; a French user types the dead key.
        typed_case{"french circumflex", "fr", "^", {0x1A, 0x39}},
        typed_case{"british", "gb", "#£\"@\\~", {0x2B, 0x04, 0x03, 0x28, 0x56, 0x2B}},
        typed_case{"spanish", "es", "ñç¡'º", {0x27, 0x2B, 0x0D, 0x0C, 0x29}},
        typed_case{"italian", "it", "òàùèì+\\é", {0x27, 0x28, 0x2B, 0x1A, 0x0D, 0x1B, 0x29, 0x1A}},
        typed_case{"dvorak top row", "us:dvorak", "',.py", {0x10, 0x11, 0x12, 0x13, 0x14}},
        typed_case{"dvorak home row", "us:dvorak", "aoeus-", {0x1E, 0x1F, 0x20, 0x21, 0x27, 0x28}},
        typed_case{"dvorak others", "us:dvorak", ";q[/z", {0x2C, 0x2D, 0x0C, 0x1A, 0x35}},
        // The US keyboard has `<` on the comma key, not on a 102nd key.
        typed_case{"us", "us", "<>\\|a", {0x33, 0x34, 0x2B, 0x2B, 0x1E}},
        typed_case{"a letter no key types", "us", "äz", {0x2C}},
        typed_case{"a character no layout key types", "de", "ж€", {0x12}}),
    scenario::case_name{});

// Shift and AltGr come with the key's make, as the layout types the
// character; the capture learns the key.
TEST(LayoutCharacters, ShiftAndAltGrHeldWithTheKey) {
    auto de = layout_named("de");
    ASSERT_TRUE(de);
    EXPECT_EQ(decode("@", *de), (steps{{0xE0, 0x38, 0x10}, {0x90, 0xE0, 0xB8}}));
    EXPECT_EQ(decode(">", *de), (steps{{0x2A, 0x56}, {0xD6, 0xAA}}));
    // Ctrl with a letter is Ctrl with the key that types it (Dvorak's C is
    // the US I).
    auto dvorak = layout_named("us:dvorak");
    ASSERT_TRUE(dvorak);
    EXPECT_EQ(decode("\x03", *dvorak), (steps{{0x1D}, {0x17}, {0x97, 0x9D}}));
    // Alt with a character, as an Esc before it.
    EXPECT_EQ(decode("\x1bö", *de), (steps{{0x38}, {0x27}, {0xA7, 0xB8}}));
}

// kitty names a text key by what it types in the layout, with the US key
// at that place as its base-layout key where the two differ.
TEST(LayoutCharacters, KittyKeysByBaseLayoutKeyElseByTheLayout) {
    auto de = layout_named("de");
    ASSERT_TRUE(de);
    constexpr auto K = terminal::protocol::kitty;
    EXPECT_EQ(decode("\x1b[121::122u", *de, K), (steps{{0x2C}}));                // labelled Y
    EXPECT_EQ(decode("\x1b[122::121u", *de, K), (steps{{0x15}}));                // labelled Z
    EXPECT_EQ(decode("\x1b[60u\x1b[60;1:3u", *de, K), (steps{{0x56}, {0xD6}}));  // `<`, no base
    EXPECT_EQ(decode("\x1b[228u", *de, K), (steps{{0x28}}));                     // ä, no base
    // The 102nd key alone types `<` on a US keyboard, Shift with the comma
    // key types it too (44:60 with Shift).
    auto us = layout_named("us");
    ASSERT_TRUE(us);
    EXPECT_EQ(decode("\x1b[60u", *us, K), (steps{{0x56}}));
    EXPECT_EQ(decode("\x1b[44:60;2u", *us, K), (steps{{0x33}}));
    auto gb = layout_named("gb");
    ASSERT_TRUE(gb);
    EXPECT_EQ(decode("\x1b[92::60u", *gb, K), (steps{{0x56}}));  // the 102nd key's backslash
    // A dead key comes as the space bar whose code is the composed
    // character: the dead acute (the key right of the sharp s), then the
    // space.
    EXPECT_EQ(decode("\x1b[39::32u\x1b[39::32;1:3u", *de, K),
              (steps{{0x0D}, {0x8D}, {0x39}, {0xB9}}));
}

// Outside a UTF-8 locale U+0080-U+00FF stays xterm's 8-bit Meta; inside
// one it is a character.
TEST(LayoutCharacters, UnicodeIsNoMetaInUtf8) {
    auto de = layout_named("de");
    ASSERT_TRUE(de);
    terminal::input_decoder eight_bit;
    eight_bit.set_layout(*de);
    steps meta;
    eight_bit.feed("\xc3\xa4", meta);
    EXPECT_EQ(meta, (steps{{0x38}, {0x20}, {0xA0, 0xB8}}));  // Alt+d
    EXPECT_EQ(decode("\xc3\xa4", *de), (steps{{0x28}, {0xA8}}));
}

struct bios_case {
    const char* what;
    const char* layout;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> reads;
};

class LayoutBios : public testing::TestWithParam<bios_case> {};

TEST_P(LayoutBios, TypesTheLayoutsCharacters) {
    const auto& c = GetParam();
    auto layout = layout_named(c.layout);
    ASSERT_TRUE(layout);
    model::machine pc;
    host::program_run program{pc};
    pc.bios.set_layout(layout.get());
    pc.queue_keyboard_bytes(c.bytes);
    std::vector<uint8_t> reads;
    while (key_waiting() != 0) reads.push_back(read_key());
    EXPECT_EQ(reads, c.reads);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LayoutBios,
    testing::Values(
        bios_case{"german z", "de", {0x15, 0x95}, {'z'}},
        bios_case{"german y", "de", {0x2C, 0xAC}, {'y'}},
        bios_case{"german shifted umlaut", "de", {0x2A, 0x28, 0xA8, 0xAA}, {0x8E}},
        bios_case{"german caps lock umlaut", "de", {0x3A, 0xBA, 0x27, 0xA7}, {0x99}},
        bios_case{"german altgr q", "de", {0xE0, 0x38, 0x10, 0x90, 0xE0, 0xB8}, {'@'}},
        bios_case{"german left alt stays alt", "de", {0x38, 0x10, 0x90, 0xB8}, {0, 0x10}},
        bios_case{"german ctrl z", "de", {0x1D, 0x15, 0x95, 0x9D}, {0x1A}},
        bios_case{"german dead key alone", "de", {0x29, 0xA9}, {}},
        bios_case{"german 102nd key", "de", {0x56, 0xD6}, {'<'}},
        bios_case{"us right alt is alt", "us", {0xE0, 0x38, 0x10, 0x90, 0xE0, 0xB8}, {0, 0x10}},
        bios_case{"dvorak ctrl y", "us:dvorak", {0x1D, 0x14, 0x94, 0x9D}, {0x19}},
        bios_case{"french digit row", "fr", {0x02, 0x82, 0x2A, 0x02, 0x82, 0xAA}, {'&', '1'}}),
    scenario::case_name{});

// The environment of one test, put back afterwards.
class environment {
  public:
    void set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~environment() {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

char32_t types_at_us_y(const host::chosen_layout& chosen) {
    return chosen.layout->character(*model::key_by_name("y"), false, false, false);
}

TEST(LayoutChoice, OptionThenEnvironmentThenSystemFileThenUs) {
    scenario::scratch_directory dir;
    {
        std::ofstream file("keyboard");
        file << "# KEYBOARD CONFIGURATION FILE\nXKBMODEL=\"pc105\"\nXKBLAYOUT=\"de,us\"\n"
                "XKBVARIANT=\",\"\nXKBOPTIONS=\"\"\n";
    }
    environment env;
    env.set("DISPLAY", nullptr);
    env.set("XKB_DEFAULT_LAYOUT", "fr");
    env.set("XKB_DEFAULT_VARIANT", nullptr);
    host::layout_names option;
    std::string error;
    ASSERT_TRUE(host::parse_layout_option("us:dvorak", option, error));
    host::chosen_layout chosen;
    ASSERT_TRUE(host::choose_layout(option, "keyboard", chosen, error)) << error;
    EXPECT_EQ(types_at_us_y(chosen), U'f');  // Dvorak's F is the US Y
    ASSERT_TRUE(host::choose_layout({}, "keyboard", chosen, error)) << error;
    EXPECT_EQ(types_at_us_y(chosen), U'y');  // French
    EXPECT_NE(chosen.from.find("XKB_DEFAULT_LAYOUT"), std::string::npos) << chosen.from;
    env.set("XKB_DEFAULT_LAYOUT", nullptr);
    ASSERT_TRUE(host::choose_layout({}, "keyboard", chosen, error)) << error;
    EXPECT_EQ(types_at_us_y(chosen), U'z');  // German, the first of the file's two
    ASSERT_TRUE(host::choose_layout({}, "no such file", chosen, error)) << error;
    EXPECT_EQ(types_at_us_y(chosen), U'y');
}

TEST(LayoutChoice, UnknownOrUnsafeNamesAreRefused) {
    environment env;
    env.set("DISPLAY", nullptr);
    host::layout_names names;
    std::string error;
    for (const char* bad : {"", ":dvorak", "de:", "../../etc/passwd", "de:x/y", "de us"})
        EXPECT_FALSE(host::parse_layout_option(bad, names, error)) << bad;
    host::chosen_layout chosen;
    ASSERT_TRUE(host::parse_layout_option("xx", names, error));
    EXPECT_FALSE(host::choose_layout(names, "/dev/null", chosen, error));
    EXPECT_NE(error.find("'xx'"), std::string::npos) << error;
    ASSERT_TRUE(host::parse_layout_option("de:nosuchvariant", names, error));
    EXPECT_FALSE(host::choose_layout(names, "/dev/null", chosen, error));
    env.set("XKB_DEFAULT_LAYOUT", "../de");
    EXPECT_FALSE(host::choose_layout({}, "/dev/null", chosen, error));
    EXPECT_NE(error.find("XKB_DEFAULT_LAYOUT"), std::string::npos) << error;
}

}  // namespace
