#include "platform/model/physical_keys.h"

#include <array>

namespace model {

namespace {

// Set-1 codes 0x00-0x39 that type characters, US layout.
constexpr char NORMAL_CHARS[] =
    "\0\x1b"
    "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";
constexpr char SHIFTED_CHARS[] =
    "\0\x1b"
    "!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";
constexpr std::string_view NORMAL_ROW(NORMAL_CHARS, sizeof NORMAL_CHARS - 1);
constexpr std::string_view SHIFTED_ROW(SHIFTED_CHARS, sizeof SHIFTED_CHARS - 1);
static_assert(NORMAL_ROW.size() == 0x3A && SHIFTED_ROW.size() == 0x3A);

using K = physical_key;
constexpr auto PRINT = key_sequence::print_screen;
constexpr auto PAUSE = key_sequence::pause;
constexpr auto SIMPLE = key_sequence::simple;

// A key that types a character: named by it, found by kitty through it.
constexpr K text(std::string_view name, uint8_t code, std::string_view keysym) {
    return K{name, code, false, SIMPLE, {0, 0}, 0, {0, 0}, 0, keysym};
}

constexpr std::array KEYS = {
    // name, code, E0, bytes, kitty codes, CSI final, CSI n ~, SS3 keypad final, X keysym
    K{"ESC", 0x01, false, SIMPLE, {27, 0}, 0, {0, 0}, 0, "Escape"},
    text("1", 0x02, "1"),
    text("2", 0x03, "2"),
    text("3", 0x04, "3"),
    text("4", 0x05, "4"),
    text("5", 0x06, "5"),
    text("6", 0x07, "6"),
    text("7", 0x08, "7"),
    text("8", 0x09, "8"),
    text("9", 0x0A, "9"),
    text("0", 0x0B, "0"),
    text("-", 0x0C, "minus"),
    text("=", 0x0D, "equal"),
    K{"BS", 0x0E, false, SIMPLE, {127, 8}, 0, {0, 0}, 0, "BackSpace"},
    K{"TAB", 0x0F, false, SIMPLE, {9, 0}, 0, {0, 0}, 0, "Tab"},
    text("q", 0x10, "q"),
    text("w", 0x11, "w"),
    text("e", 0x12, "e"),
    text("r", 0x13, "r"),
    text("t", 0x14, "t"),
    text("y", 0x15, "y"),
    text("u", 0x16, "u"),
    text("i", 0x17, "i"),
    text("o", 0x18, "o"),
    text("p", 0x19, "p"),
    text("[", 0x1A, "bracketleft"),
    text("]", 0x1B, "bracketright"),
    K{"ENTER", 0x1C, false, SIMPLE, {13, 0}, 0, {0, 0}, 0, "Return"},
    K{"LCTRL", 0x1D, false, SIMPLE, {57442, 0}, 0, {0, 0}, 0, "Control_L"},
    text("a", 0x1E, "a"),
    text("s", 0x1F, "s"),
    text("d", 0x20, "d"),
    text("f", 0x21, "f"),
    text("g", 0x22, "g"),
    text("h", 0x23, "h"),
    text("j", 0x24, "j"),
    text("k", 0x25, "k"),
    text("l", 0x26, "l"),
    text(";", 0x27, "semicolon"),
    text("'", 0x28, "apostrophe"),
    text("`", 0x29, "grave"),
    K{"LSHIFT", 0x2A, false, SIMPLE, {57441, 0}, 0, {0, 0}, 0, "Shift_L"},
    text("\\", 0x2B, "backslash"),
    text("z", 0x2C, "z"),
    text("x", 0x2D, "x"),
    text("c", 0x2E, "c"),
    text("v", 0x2F, "v"),
    text("b", 0x30, "b"),
    text("n", 0x31, "n"),
    text("m", 0x32, "m"),
    text(",", 0x33, "comma"),
    text(".", 0x34, "period"),
    text("/", 0x35, "slash"),
    K{"RSHIFT", 0x36, false, SIMPLE, {57447, 0}, 0, {0, 0}, 0, "Shift_R"},
    K{"KPSTAR", 0x37, false, SIMPLE, {57411, 0}, 0, {0, 0}, 'j', "KP_Multiply"},
    K{"LALT", 0x38, false, SIMPLE, {57443, 0}, 0, {0, 0}, 0, "Alt_L"},
    K{"SPACE", 0x39, false, SIMPLE, {32, 0}, 0, {0, 0}, 0, "space"},
    K{"CAPS", 0x3A, false, SIMPLE, {57358, 0}, 0, {0, 0}, 0, "Caps_Lock"},
    K{"F1", 0x3B, false, SIMPLE, {57364, 0}, 'P', {11, 0}, 0, "F1"},
    K{"F2", 0x3C, false, SIMPLE, {57365, 0}, 'Q', {12, 0}, 0, "F2"},
    K{"F3", 0x3D, false, SIMPLE, {57366, 0}, 'R', {13, 0}, 0, "F3"},
    K{"F4", 0x3E, false, SIMPLE, {57367, 0}, 'S', {14, 0}, 0, "F4"},
    K{"F5", 0x3F, false, SIMPLE, {57368, 0}, 0, {15, 0}, 0, "F5"},
    K{"F6", 0x40, false, SIMPLE, {57369, 0}, 0, {17, 0}, 0, "F6"},
    K{"F7", 0x41, false, SIMPLE, {57370, 0}, 0, {18, 0}, 0, "F7"},
    K{"F8", 0x42, false, SIMPLE, {57371, 0}, 0, {19, 0}, 0, "F8"},
    K{"F9", 0x43, false, SIMPLE, {57372, 0}, 0, {20, 0}, 0, "F9"},
    K{"F10", 0x44, false, SIMPLE, {57373, 0}, 0, {21, 0}, 0, "F10"},
    K{"NUMLOCK", 0x45, false, SIMPLE, {57360, 0}, 0, {0, 0}, 0, "Num_Lock"},
    K{"SCROLLLOCK", 0x46, false, SIMPLE, {57359, 0}, 0, {0, 0}, 0, "Scroll_Lock"},
    K{"KP7", 0x47, false, SIMPLE, {57406, 57423}, 0, {0, 0}, 'w', "KP_Home"},
    K{"KP8", 0x48, false, SIMPLE, {57407, 57419}, 0, {0, 0}, 'x', "KP_Up"},
    K{"KP9", 0x49, false, SIMPLE, {57408, 57421}, 0, {0, 0}, 'y', "KP_Prior"},
    K{"KPMINUS", 0x4A, false, SIMPLE, {57412, 0}, 0, {0, 0}, 'm', "KP_Subtract"},
    K{"KP4", 0x4B, false, SIMPLE, {57403, 57417}, 0, {0, 0}, 't', "KP_Left"},
    K{"KP5", 0x4C, false, SIMPLE, {57404, 57427}, 'E', {0, 0}, 'u', "KP_Begin"},
    K{"KP6", 0x4D, false, SIMPLE, {57405, 57418}, 0, {0, 0}, 'v', "KP_Right"},
    K{"KPPLUS", 0x4E, false, SIMPLE, {57413, 0}, 0, {0, 0}, 'k', "KP_Add"},
    K{"KP1", 0x4F, false, SIMPLE, {57400, 57424}, 0, {0, 0}, 'q', "KP_End"},
    K{"KP2", 0x50, false, SIMPLE, {57401, 57420}, 0, {0, 0}, 'r', "KP_Down"},
    K{"KP3", 0x51, false, SIMPLE, {57402, 57422}, 0, {0, 0}, 's', "KP_Next"},
    K{"KP0", 0x52, false, SIMPLE, {57399, 57425}, 0, {0, 0}, 'p', "KP_Insert"},
    K{"KPDOT", 0x53, false, SIMPLE, {57409, 57426}, 0, {0, 0}, 'n', "KP_Delete"},
    K{"F11", 0x57, false, SIMPLE, {57374, 0}, 0, {23, 0}, 0, "F11"},
    K{"F12", 0x58, false, SIMPLE, {57375, 0}, 0, {24, 0}, 0, "F12"},
    K{"KPENTER", 0x1C, true, SIMPLE, {57414, 0}, 0, {0, 0}, 'M', "KP_Enter"},
    K{"RCTRL", 0x1D, true, SIMPLE, {57448, 0}, 0, {0, 0}, 0, "Control_R"},
    K{"KPSLASH", 0x35, true, SIMPLE, {57410, 0}, 0, {0, 0}, 'o', "KP_Divide"},
    K{"PRTSC", 0x37, true, PRINT, {57361, 0}, 0, {0, 0}, 0, "Print"},
    K{"RALT", 0x38, true, SIMPLE, {57449, 0}, 0, {0, 0}, 0, "Alt_R"},
    K{"PAUSE", 0x45, false, PAUSE, {57362, 0}, 0, {0, 0}, 0, "Pause"},
    K{"HOME", 0x47, true, SIMPLE, {0, 0}, 'H', {1, 7}, 0, "Home"},
    K{"UP", 0x48, true, SIMPLE, {0, 0}, 'A', {0, 0}, 0, "Up"},
    K{"PGUP", 0x49, true, SIMPLE, {0, 0}, 0, {5, 0}, 0, "Prior"},
    K{"LEFT", 0x4B, true, SIMPLE, {0, 0}, 'D', {0, 0}, 0, "Left"},
    K{"RIGHT", 0x4D, true, SIMPLE, {0, 0}, 'C', {0, 0}, 0, "Right"},
    K{"END", 0x4F, true, SIMPLE, {0, 0}, 'F', {4, 8}, 0, "End"},
    K{"DOWN", 0x50, true, SIMPLE, {0, 0}, 'B', {0, 0}, 0, "Down"},
    K{"PGDN", 0x51, true, SIMPLE, {0, 0}, 0, {6, 0}, 0, "Next"},
    K{"INS", 0x52, true, SIMPLE, {0, 0}, 0, {2, 0}, 0, "Insert"},
    K{"DEL", 0x53, true, SIMPLE, {0, 0}, 0, {3, 0}, 0, "Delete"},
    K{"LWIN", 0x5B, true, SIMPLE, {57444, 0}, 0, {0, 0}, 0, "Super_L"},
    K{"RWIN", 0x5C, true, SIMPLE, {57450, 0}, 0, {0, 0}, 0, "Super_R"},
    K{"MENU", 0x5D, true, SIMPLE, {57363, 0}, 0, {0, 0}, 0, "Menu"},
};

}  // namespace

std::span<const physical_key> all_keys() {
    return KEYS;
}

std::optional<physical_key> key_by_name(std::string_view name) {
    for (const auto& key : KEYS)
        if (key.name == name) return key;
    // A capital letter names its key too.
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
        if (auto typed = key_for_char(name[0])) return typed->key;
    return std::nullopt;
}

std::optional<physical_key> key_by_code(uint8_t code, bool extended) {
    for (const auto& key : KEYS)
        if (key.code == code && key.extended == extended && key.sequence == SIMPLE) return key;
    return std::nullopt;
}

std::optional<typed_char> key_for_char(char c) {
    for (uint8_t code = 1; code < NORMAL_ROW.size(); ++code) {
        bool shifted = SHIFTED_ROW[code] == c && c != NORMAL_ROW[code];
        if (NORMAL_ROW[code] != c && !shifted) continue;
        if (auto key = key_by_code(code, false)) return typed_char{*key, shifted};
    }
    return std::nullopt;
}

std::vector<uint8_t> make_bytes(const physical_key& key) {
    switch (key.sequence) {
        case key_sequence::print_screen:
            return {0xE0, 0x2A, 0xE0, 0x37};
        case key_sequence::pause:
            return {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
        case key_sequence::simple:
            break;
    }
    if (key.extended) return {0xE0, key.code};
    return {key.code};
}

std::vector<uint8_t> break_bytes(const physical_key& key) {
    switch (key.sequence) {
        case key_sequence::print_screen:
            return {0xE0, 0xB7, 0xE0, 0xAA};
        case key_sequence::pause:
            return {};
        case key_sequence::simple:
            break;
    }
    auto code = static_cast<uint8_t>(key.code | 0x80);
    if (key.extended) return {0xE0, code};
    return {code};
}

}  // namespace model
