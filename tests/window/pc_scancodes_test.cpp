// The window's keyboard: SDL's key places (USB HID usages) as the PC's
// keys, and the set-1 bytes the PC keyboard sends for them, Print Screen
// and Pause with the modifiers that change them, its typematic repeat and
// the releases of every key still down when the window loses the keyboard.
#include "frontend/window/pc_scancodes.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace {

using bytes = std::vector<uint8_t>;

// --- Each place's key and its bytes ------------------------------------------

struct place_case {
    // The case's label, which PrintTo streams when a test's parameter is printed.
    const char* what;
    SDL_Scancode scancode;
    // For keys with a plain code, the break is the make with bit 7 set on the code byte, an E0
    // prefix staying as it is: 1E gives 9E, and E0 1D gives E0 9D. An empty break means that the
    // release sends nothing, as with Pause.
    bytes make, breaks;  // set-1, as the PC's keyboard documents give them
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be shown as a dump of the struct's raw bytes.
void PrintTo(const place_case& c, std::ostream* out) {
    *out << c.what;
}

// The parameterized cases register under the instantiation's prefix, as EachBlock/KeyPlace. That
// is why the plain TESTs further down can use the name KeyPlace too without two fixtures meeting
// in one suite.
class KeyPlace : public testing::TestWithParam<place_case> {};

TEST_P(KeyPlace, SendsThePcKeysBytes) {
    const auto& c = GetParam();
    auto key = window::pc_key(c.scancode);
    // The lookup's result can be empty, so the test has to stop here before the lines below
    // dereference it.
    ASSERT_TRUE(key);
    // The empty braces stand for no modifier held; the sequences that Shift, Ctrl and Alt change
    // are checked by ModifiedKey.
    EXPECT_EQ(window::press_bytes(*key, {}), c.make) << key->name;
    EXPECT_EQ(window::release_bytes(*key, {}), c.breaks) << key->name;
}

// Several keys share a code and are told apart by the E0 prefix alone: keypad 7 sends 47 and Home
// E0 47, Enter sends 1C and keypad Enter E0 1C. The US backslash and the ISO key left of Enter are
// two scancodes that must give the very same bytes, 2B and AB.
INSTANTIATE_TEST_SUITE_P(
    EachBlock, KeyPlace,
    testing::Values(
        // the typing keys
        place_case{"A", SDL_SCANCODE_A, {0x1E}, {0x9E}},
        place_case{"Q", SDL_SCANCODE_Q, {0x10}, {0x90}},
        place_case{"Z", SDL_SCANCODE_Z, {0x2C}, {0xAC}},
        place_case{"M", SDL_SCANCODE_M, {0x32}, {0xB2}},
        place_case{"digit 1", SDL_SCANCODE_1, {0x02}, {0x82}},
        place_case{"digit 0", SDL_SCANCODE_0, {0x0B}, {0x8B}},
        place_case{"minus", SDL_SCANCODE_MINUS, {0x0C}, {0x8C}},
        place_case{"equals", SDL_SCANCODE_EQUALS, {0x0D}, {0x8D}},
        place_case{"left bracket", SDL_SCANCODE_LEFTBRACKET, {0x1A}, {0x9A}},
        place_case{"right bracket", SDL_SCANCODE_RIGHTBRACKET, {0x1B}, {0x9B}},
        place_case{"semicolon", SDL_SCANCODE_SEMICOLON, {0x27}, {0xA7}},
        place_case{"apostrophe", SDL_SCANCODE_APOSTROPHE, {0x28}, {0xA8}},
        place_case{"grave", SDL_SCANCODE_GRAVE, {0x29}, {0xA9}},
        place_case{"US backslash", SDL_SCANCODE_BACKSLASH, {0x2B}, {0xAB}},
        place_case{"ISO key left of Enter", SDL_SCANCODE_NONUSHASH, {0x2B}, {0xAB}},
        place_case{"comma", SDL_SCANCODE_COMMA, {0x33}, {0xB3}},
        place_case{"period", SDL_SCANCODE_PERIOD, {0x34}, {0xB4}},
        place_case{"slash", SDL_SCANCODE_SLASH, {0x35}, {0xB5}},
        place_case{"102nd key", SDL_SCANCODE_NONUSBACKSLASH, {0x56}, {0xD6}},
        place_case{"Enter", SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},
        place_case{"Esc", SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
        place_case{"Backspace", SDL_SCANCODE_BACKSPACE, {0x0E}, {0x8E}},
        place_case{"Tab", SDL_SCANCODE_TAB, {0x0F}, {0x8F}},
        place_case{"Space", SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
        place_case{"Caps Lock", SDL_SCANCODE_CAPSLOCK, {0x3A}, {0xBA}},
        // the function keys, F11 and F12 apart from the rest
        place_case{"F1", SDL_SCANCODE_F1, {0x3B}, {0xBB}},
        place_case{"F10", SDL_SCANCODE_F10, {0x44}, {0xC4}},
        place_case{"F11", SDL_SCANCODE_F11, {0x57}, {0xD7}},
        place_case{"F12", SDL_SCANCODE_F12, {0x58}, {0xD8}},
        // the modifiers
        place_case{"Left Shift", SDL_SCANCODE_LSHIFT, {0x2A}, {0xAA}},
        place_case{"Right Shift", SDL_SCANCODE_RSHIFT, {0x36}, {0xB6}},
        place_case{"Left Ctrl", SDL_SCANCODE_LCTRL, {0x1D}, {0x9D}},
        place_case{"Right Ctrl", SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
        place_case{"Left Alt", SDL_SCANCODE_LALT, {0x38}, {0xB8}},
        place_case{"Right Alt or AltGr", SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
        place_case{"Left Windows", SDL_SCANCODE_LGUI, {0xE0, 0x5B}, {0xE0, 0xDB}},
        place_case{"Right Windows", SDL_SCANCODE_RGUI, {0xE0, 0x5C}, {0xE0, 0xDC}},
        place_case{"Menu", SDL_SCANCODE_APPLICATION, {0xE0, 0x5D}, {0xE0, 0xDD}},
        place_case{"Scroll Lock", SDL_SCANCODE_SCROLLLOCK, {0x46}, {0xC6}},
        // the grey keys
        place_case{"Insert", SDL_SCANCODE_INSERT, {0xE0, 0x52}, {0xE0, 0xD2}},
        place_case{"Delete", SDL_SCANCODE_DELETE, {0xE0, 0x53}, {0xE0, 0xD3}},
        place_case{"Home", SDL_SCANCODE_HOME, {0xE0, 0x47}, {0xE0, 0xC7}},
        place_case{"End", SDL_SCANCODE_END, {0xE0, 0x4F}, {0xE0, 0xCF}},
        place_case{"Page Up", SDL_SCANCODE_PAGEUP, {0xE0, 0x49}, {0xE0, 0xC9}},
        place_case{"Page Down", SDL_SCANCODE_PAGEDOWN, {0xE0, 0x51}, {0xE0, 0xD1}},
        place_case{"Up", SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
        place_case{"Left", SDL_SCANCODE_LEFT, {0xE0, 0x4B}, {0xE0, 0xCB}},
        place_case{"Right", SDL_SCANCODE_RIGHT, {0xE0, 0x4D}, {0xE0, 0xCD}},
        place_case{"Down", SDL_SCANCODE_DOWN, {0xE0, 0x50}, {0xE0, 0xD0}},
        // the keypad
        place_case{"Num Lock", SDL_SCANCODE_NUMLOCKCLEAR, {0x45}, {0xC5}},
        place_case{"keypad slash", SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, {0xE0, 0xB5}},
        place_case{"keypad star", SDL_SCANCODE_KP_MULTIPLY, {0x37}, {0xB7}},
        place_case{"keypad minus", SDL_SCANCODE_KP_MINUS, {0x4A}, {0xCA}},
        place_case{"keypad plus", SDL_SCANCODE_KP_PLUS, {0x4E}, {0xCE}},
        place_case{"keypad Enter", SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
        place_case{"keypad 7", SDL_SCANCODE_KP_7, {0x47}, {0xC7}},
        place_case{"keypad 5", SDL_SCANCODE_KP_5, {0x4C}, {0xCC}},
        place_case{"keypad 3", SDL_SCANCODE_KP_3, {0x51}, {0xD1}},
        place_case{"keypad 0", SDL_SCANCODE_KP_0, {0x52}, {0xD2}},
        place_case{"keypad dot", SDL_SCANCODE_KP_PERIOD, {0x53}, {0xD3}},
        // the keys with sequences of their own, with nothing held
        place_case{"Print Screen",
                   SDL_SCANCODE_PRINTSCREEN,
                   {0xE0, 0x2A, 0xE0, 0x37},
                   {0xE0, 0xB7, 0xE0, 0xAA}},
        place_case{"Pause", SDL_SCANCODE_PAUSE, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}}),
    scenario::case_name{});

// SDL numbers its keyboard scancodes by the HID usage IDs, so a cast is the whole conversion. It
// has to be explicit because C++ does not turn an int into an enum by itself.
SDL_Scancode usage(int id) {
    return static_cast<SDL_Scancode>(id);
}

// The runs of the HID Usage Tables' keyboard page, by their usage IDs: the
// letters a to z from 04h, the digits 1 to 9 and 0 from 1Eh, F1 to F12
// from 3Ah, the keypad's 1 to 9 and 0 from 59h; each lands on the PC key
// of that legend or name.
TEST(KeyPlace, UsageRunsAreTheirKeys) {
    // The last step, i = 25, asks for usage 1Dh and expects the legend z.
    for (int i = 0; i < 26; ++i) {
        auto key = window::pc_key(usage(0x04 + i));
        ASSERT_TRUE(key) << i;
        EXPECT_EQ(key->legend, 'a' + i);
    }
    // Zero comes after nine in both runs, so the expected digit is read from a string instead of
    // being computed: i = 9 asks for usages 27h and 62h and expects 0 from each.
    for (int i = 0; i < 10; ++i) {
        auto key = window::pc_key(usage(0x1E + i));
        ASSERT_TRUE(key) << i;
        EXPECT_EQ(key->legend, "1234567890"[i]);
        // Keypad keys are compared by name, KP1 to KP9 and then KP0, which keeps them apart from
        // the typing digits with the same figures.
        auto pad = window::pc_key(usage(0x59 + i));
        ASSERT_TRUE(pad) << i;
        EXPECT_EQ(pad->name, std::string("KP") + "1234567890"[i]);
    }
    // The names count from 1 and the usages from 3Ah, so i = 11 asks for 45h and expects F12.
    for (int i = 0; i < 12; ++i) {
        auto key = window::pc_key(usage(0x3A + i));
        ASSERT_TRUE(key) << i;
        EXPECT_EQ(key->name, "F" + std::to_string(i + 1));
    }
}

// Keys a 105-key PC keyboard does not have are nobody's.
TEST(KeyPlace, KeysThePcHasNotAreNone) {
    // Power, keypad equals and F13 are usages 66h to 68h, straight after the Menu key's 65h, so
    // they catch a mapping that runs on past its last key.
    for (auto scancode : {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_KP_EQUALS, SDL_SCANCODE_MUTE,
                          SDL_SCANCODE_INTERNATIONAL1, SDL_SCANCODE_LANG1, SDL_SCANCODE_F13,
                          SDL_SCANCODE_AUDIOPLAY, SDL_SCANCODE_POWER})
        EXPECT_FALSE(window::pc_key(scancode)) << SDL_GetScancodeName(scancode);
}

// Every key of the physical-key table is at one place, the backslash at
// two (the US and the ISO place), and no place is listed twice.
TEST(KeyPlace, EveryPcKeyHasItsPlace) {
    // A multiset keeps repeated names, so count() tells how many places lead to a key. A plain set
    // would hide the backslash's second place.
    std::multiset<std::string> reached;
    std::set<int> scancodes;
    for (const auto& entry : window::all_scancode_keys()) {
        // insert() reports false in second when the scancode is already in the set, which is how a
        // repeated entry shows up.
        EXPECT_TRUE(scancodes.insert(entry.scancode).second)
            << SDL_GetScancodeName(entry.scancode) << " listed twice";
        // The listing and the lookup are checked against each other: the scancode of each entry,
        // looked up again, must give the key that the entry names.
        auto key = window::pc_key(entry.scancode);
        ASSERT_TRUE(key) << entry.name;
        EXPECT_EQ(key->name, entry.name);
        reached.insert(std::string(key->name));
    }
    // This is the opposite direction, from the keys to their places: a key that no scancode
    // reaches has a count of 0 and fails here.
    for (const auto& key : model::all_keys()) {
        const std::size_t places = key.name == "\\" ? 2 : 1;
        EXPECT_EQ(reached.count(std::string(key.name)), places) << key.name;
    }
    // The extra one is the second backslash. The loop above asks only about names in the model's
    // table, so a reached name that is not in it would show up only in this total.
    EXPECT_EQ(reached.size(), model::all_keys().size() + 1);
}

// --- The bytes Shift, Ctrl and Alt change --------------------------------------

struct modified_case {
    const char* what;
    // A name from the model's key table, not a scancode, so these cases do not depend on the
    // scancode mapping.
    const char* key;
    // The modifiers are handed over as a value, so no modifier key has to be pressed first.
    window::keyboard_modifiers held;
    bytes make, breaks;
};

void PrintTo(const modified_case& c, std::ostream* out) {
    *out << c.what;
}

class ModifiedKey : public testing::TestWithParam<modified_case> {};

TEST_P(ModifiedKey, SendsTheKeyboardsSequence) {
    const auto& c = GetParam();
    auto key = model::key_by_name(c.key);
    ASSERT_TRUE(key);
    // The press and the release are asked for under the same modifiers. What happens when a
    // modifier changes between the two is left to the HeldKeys cases.
    EXPECT_EQ(window::press_bytes(*key, c.held), c.make);
    EXPECT_EQ(window::release_bytes(*key, c.held), c.breaks);
}

// Shift, Ctrl, Alt
constexpr window::keyboard_modifiers NONE{false, false, false};
constexpr window::keyboard_modifiers SHIFT{true, false, false};
constexpr window::keyboard_modifiers CTRL{false, true, false};
constexpr window::keyboard_modifiers ALT{false, false, true};
// Two modifiers at once show which one wins: for Print Screen Alt does, giving 54, and for Pause
// Ctrl does, giving E0 46 E0 C6.
constexpr window::keyboard_modifiers CTRL_ALT{false, true, true};
constexpr window::keyboard_modifiers ALL{true, true, true};

// Alone, Print Screen wraps its E0 37 in an extra E0 2A and E0 AA; Shift or Ctrl drops that pair,
// and Alt replaces the whole sequence with 54. Pause sends its make and break together on the
// press, so its release is empty in all its forms. The last four cases are keys the modifiers must
// leave alone, among them Scroll Lock, whose 46 must not turn into Break's E0 46 under Ctrl.
INSTANTIATE_TEST_SUITE_P(
    PrintScreenAndPause, ModifiedKey,
    testing::Values(
        modified_case{"Print Screen alone",
                      "PRTSC",
                      NONE,
                      {0xE0, 0x2A, 0xE0, 0x37},
                      {0xE0, 0xB7, 0xE0, 0xAA}},
        modified_case{"Shift Print Screen", "PRTSC", SHIFT, {0xE0, 0x37}, {0xE0, 0xB7}},
        modified_case{"Ctrl Print Screen", "PRTSC", CTRL, {0xE0, 0x37}, {0xE0, 0xB7}},
        modified_case{"SysRq", "PRTSC", ALT, {0x54}, {0xD4}},
        modified_case{"SysRq with Ctrl too", "PRTSC", CTRL_ALT, {0x54}, {0xD4}},
        modified_case{"Pause alone", "PAUSE", NONE, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
        modified_case{"Break", "PAUSE", CTRL, {0xE0, 0x46, 0xE0, 0xC6}, {}},
        modified_case{"Break with Alt too", "PAUSE", CTRL_ALT, {0xE0, 0x46, 0xE0, 0xC6}, {}},
        modified_case{"Shift Pause", "PAUSE", SHIFT, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
        modified_case{"Alt Pause", "PAUSE", ALT, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
        modified_case{"Scroll Lock with Ctrl", "SCROLLLOCK", CTRL, {0x46}, {0xC6}},
        modified_case{"letter with everything", "a", ALL, {0x1E}, {0x9E}},
        modified_case{"keypad star with Alt", "KPSTAR", ALT, {0x37}, {0xB7}},
        modified_case{"Up with Shift", "UP", SHIFT, {0xE0, 0x48}, {0xE0, 0xC8}}),
    scenario::case_name{});

// --- The keys held down -------------------------------------------------------

// "+NAME" presses (again while down: SDL's repeat), "-NAME" releases,
// "*" lets go of everything at once.
struct held_case {
    const char* what;
    std::vector<std::string> actions;
    // The bytes of all the actions joined in order, with no mark where one action ends and the
    // next begins.
    bytes sent;
    // The names of the keys still down at the end; an empty list claims that none is.
    std::vector<std::string> down_after;
};

void PrintTo(const held_case& c, std::ostream* out) {
    *out << c.what;
}

class HeldKeys : public testing::TestWithParam<held_case> {};

TEST_P(HeldKeys, SendWhatTheKeyboardSends) {
    const auto& c = GetParam();
    // One object lives through all the actions of a case, since repeats, releases and the
    // modifiers depend on what was pressed before.
    window::held_keys keys;
    bytes sent;
    for (const auto& action : c.actions) {
        bytes more;
        // This is tested first because the asterisk carries no key name to look up.
        if (action == "*") {
            more = keys.release_all();
        } else {
            auto key = model::key_by_name(action.substr(1));
            // A misspelt name in the table stops the case here and prints the action, before the
            // empty result is dereferenced.
            ASSERT_TRUE(key) << action;
            // Any sign other than a plus counts as a release.
            more = action[0] == '+' ? keys.press(*key) : keys.release(*key);
        }
        sent.insert(sent.end(), more.begin(), more.end());
    }
    EXPECT_EQ(sent, c.sent);
    // Every key of the model is asked, not just those in the case, so a key wrongly left down
    // fails as well as one wrongly let go.
    for (const auto& key : model::all_keys()) {
        bool expected = false;
        for (const auto& name : c.down_after) expected = expected || name == key.name;
        EXPECT_EQ(keys.is_down(key.name), expected) << key.name;
    }
}

// A key comes up in the form it went down in, whatever the modifiers are by then: after +LALT
// +PRTSC -LALT, releasing Print Screen still sends D4, not the E0 B7 E0 AA of an unmodified one.
// Letting everything go runs backwards through the order of first pressing, which a repeat does
// not change: +a +b +a then the asterisk ends in B0 9E. Pause adds no bytes when let go, and
// releasing a key that is not down sends nothing.
INSTANTIATE_TEST_SUITE_P(
    PressRepeatRelease, HeldKeys,
    testing::Values(
        held_case{"press and release", {"+a", "-a"}, {0x1E, 0x9E}, {}},
        held_case{"typematic repeat", {"+a", "+a", "+a", "-a"}, {0x1E, 0x1E, 0x1E, 0x9E}, {}},
        held_case{"repeat of a grey key",
                  {"+UP", "+UP", "-UP"},
                  {0xE0, 0x48, 0xE0, 0x48, 0xE0, 0xC8},
                  {}},
        held_case{
            "a key held under another", {"+LSHIFT", "+a", "-a"}, {0x2A, 0x1E, 0x9E}, {"LSHIFT"}},
        held_case{"release of a key not down", {"-a", "+b", "-c"}, {0x30}, {"b"}},
        held_case{"SysRq under Left Alt",
                  {"+LALT", "+PRTSC", "-PRTSC", "-LALT"},
                  {0x38, 0x54, 0xD4, 0xB8},
                  {}},
        held_case{"SysRq under AltGr",
                  {"+RALT", "+PRTSC", "-PRTSC", "-RALT"},
                  {0xE0, 0x38, 0x54, 0xD4, 0xE0, 0xB8},
                  {}},
        held_case{"SysRq comes up as SysRq after Alt",
                  {"+LALT", "+PRTSC", "-LALT", "-PRTSC"},
                  {0x38, 0x54, 0xB8, 0xD4},
                  {}},
        held_case{"SysRq repeats as SysRq",
                  {"+LALT", "+PRTSC", "+PRTSC", "-PRTSC", "-LALT"},
                  {0x38, 0x54, 0x54, 0xD4, 0xB8},
                  {}},
        held_case{"Print Screen alone repeats",
                  {"+PRTSC", "+PRTSC", "-PRTSC"},
                  {0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA},
                  {}},
        held_case{"Print Screen under Right Shift",
                  {"+RSHIFT", "+PRTSC", "-PRTSC", "-RSHIFT"},
                  {0x36, 0xE0, 0x37, 0xE0, 0xB7, 0xB6},
                  {}},
        held_case{"Print Screen after Alt came up",
                  {"+LALT", "-LALT", "+PRTSC", "-PRTSC"},
                  {0x38, 0xB8, 0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA},
                  {}},
        held_case{"Break under Right Ctrl",
                  {"+RCTRL", "+PAUSE", "-PAUSE", "-RCTRL"},
                  {0xE0, 0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0xE0, 0x9D},
                  {}},
        held_case{"Pause does not repeat",
                  {"+PAUSE", "+PAUSE", "+PAUSE", "-PAUSE"},
                  {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5},
                  {}},
        held_case{"everything let go the last pressed first",
                  {"+LSHIFT", "+a", "+UP", "*"},
                  {0x2A, 0x1E, 0xE0, 0x48, 0xE0, 0xC8, 0x9E, 0xAA},
                  {}},
        held_case{"everything let go after one came up",
                  {"+LCTRL", "+b", "+c", "-b", "*"},
                  {0x1D, 0x30, 0x2E, 0xB0, 0xAE, 0x9D},
                  {}},
        held_case{"a repeat keeps the order of pressing",
                  {"+a", "+b", "+a", "*"},
                  {0x1E, 0x30, 0x1E, 0xB0, 0x9E},
                  {}},
        held_case{"everything let go with SysRq and Pause down",
                  {"+LALT", "+PRTSC", "+PAUSE", "*"},
                  {0x38, 0x54, 0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0xD4, 0xB8},
                  {}},
        held_case{"nothing down nothing let go", {"*"}, {}, {}},
        held_case{"a press after everything was let go is a press",
                  {"+a", "*", "+a", "+a"},
                  {0x1E, 0x9E, 0x1E, 0x1E},
                  {"a"}}),
    scenario::case_name{});

TEST(HeldKeys, ModifiersAreTheKeysDown) {
    window::held_keys keys;
    auto key = [](const char* name) { return *model::key_by_name(name); };
    // Captures the keys by reference, so each call reads the state of that moment. The letters
    // come in the fixed order S, C, A whatever the order of pressing, so RSHIFT with RALT reads
    // SA.
    auto held = [&] {
        auto m = keys.modifiers();
        return std::string(m.shift ? "S" : "") + (m.ctrl ? "C" : "") + (m.alt ? "A" : "");
    };
    EXPECT_EQ(held(), "");
    // The right-hand keys are used on purpose: either side of a pair must set the modifier.
    keys.press(key("RSHIFT"));
    keys.press(key("RALT"));
    EXPECT_EQ(held(), "SA");
    keys.press(key("LCTRL"));
    keys.press(key("RCTRL"));
    // Right Ctrl is still down, so Ctrl must stay set. A single flag cleared by any Ctrl release
    // would fail the next check.
    keys.release(key("LCTRL"));
    EXPECT_EQ(held(), "SCA");
    keys.release(key("RSHIFT"));
    keys.release(key("RCTRL"));
    EXPECT_EQ(held(), "A");
    // AltGr is the one key still down here, so this shows that letting everything go clears the
    // modifiers along with the keys.
    keys.release_all();
    EXPECT_EQ(held(), "");
}

}  // namespace
