// The keys of a 101/102-key PC keyboard: one table that says, for each
// physical key, the name scenario scripts and test machines know it by, the
// set-1 bytes it sends and the characters on its cap in the US layout. How
// the outside world sends a key lives with that world: the terminal's
// sequences in the terminal frontend (key_sequences.cpp), each test
// machine's key names beside that machine.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace model {

// Keys whose bytes are not a make code with an optional E0 prefix.
enum class key_sequence : uint8_t {
    simple,
    print_screen,  // E0 2A E0 37, released as E0 B7 E0 AA
    pause,         // E1 1D 45 E1 9D C5, nothing on release
};

struct physical_key {
    std::string_view name;  // as scenario scripts write it, e.g. "LSHIFT", "a", "UP"
    uint8_t code;           // set-1 make code
    bool extended;          // sent with the E0 prefix
    // What the key types in the US layout, alone and with Shift (control
    // characters for Esc, Backspace, Tab and Enter); 0 for none.
    char legend = 0;
    char shifted_legend = 0;
    key_sequence sequence = key_sequence::simple;
    // Shift, Ctrl, Alt and the lock keys: they change how other keys read
    // and put nothing into the BIOS's buffer themselves.
    bool modifier = false;
};

namespace key_table {

using K = physical_key;
constexpr auto PRINT = key_sequence::print_screen;
constexpr auto PAUSE = key_sequence::pause;
constexpr auto SIMPLE = key_sequence::simple;

// Every key; the ones that type a character in code order first.
inline constexpr physical_key KEYS[] = {
    K{"ESC", 0x01, false, '\x1b', '\x1b'},
    K{"1", 0x02, false, '1', '!'},
    K{"2", 0x03, false, '2', '@'},
    K{"3", 0x04, false, '3', '#'},
    K{"4", 0x05, false, '4', '$'},
    K{"5", 0x06, false, '5', '%'},
    K{"6", 0x07, false, '6', '^'},
    K{"7", 0x08, false, '7', '&'},
    K{"8", 0x09, false, '8', '*'},
    K{"9", 0x0A, false, '9', '('},
    K{"0", 0x0B, false, '0', ')'},
    K{"-", 0x0C, false, '-', '_'},
    K{"=", 0x0D, false, '=', '+'},
    K{"BS", 0x0E, false, '\b', '\b'},
    K{"TAB", 0x0F, false, '\t', '\t'},
    K{"q", 0x10, false, 'q', 'Q'},
    K{"w", 0x11, false, 'w', 'W'},
    K{"e", 0x12, false, 'e', 'E'},
    K{"r", 0x13, false, 'r', 'R'},
    K{"t", 0x14, false, 't', 'T'},
    K{"y", 0x15, false, 'y', 'Y'},
    K{"u", 0x16, false, 'u', 'U'},
    K{"i", 0x17, false, 'i', 'I'},
    K{"o", 0x18, false, 'o', 'O'},
    K{"p", 0x19, false, 'p', 'P'},
    K{"[", 0x1A, false, '[', '{'},
    K{"]", 0x1B, false, ']', '}'},
    K{"ENTER", 0x1C, false, '\r', '\r'},
    K{"LCTRL", 0x1D, false, 0, 0, SIMPLE, true},
    K{"a", 0x1E, false, 'a', 'A'},
    K{"s", 0x1F, false, 's', 'S'},
    K{"d", 0x20, false, 'd', 'D'},
    K{"f", 0x21, false, 'f', 'F'},
    K{"g", 0x22, false, 'g', 'G'},
    K{"h", 0x23, false, 'h', 'H'},
    K{"j", 0x24, false, 'j', 'J'},
    K{"k", 0x25, false, 'k', 'K'},
    K{"l", 0x26, false, 'l', 'L'},
    K{";", 0x27, false, ';', ':'},
    K{"'", 0x28, false, '\'', '"'},
    K{"`", 0x29, false, '`', '~'},
    K{"LSHIFT", 0x2A, false, 0, 0, SIMPLE, true},
    K{"\\", 0x2B, false, '\\', '|'},
    K{"z", 0x2C, false, 'z', 'Z'},
    K{"x", 0x2D, false, 'x', 'X'},
    K{"c", 0x2E, false, 'c', 'C'},
    K{"v", 0x2F, false, 'v', 'V'},
    K{"b", 0x30, false, 'b', 'B'},
    K{"n", 0x31, false, 'n', 'N'},
    K{"m", 0x32, false, 'm', 'M'},
    K{",", 0x33, false, ',', '<'},
    K{".", 0x34, false, '.', '>'},
    K{"/", 0x35, false, '/', '?'},
    K{"RSHIFT", 0x36, false, 0, 0, SIMPLE, true},
    K{"KPSTAR", 0x37, false, '*', '*'},
    K{"LALT", 0x38, false, 0, 0, SIMPLE, true},
    K{"SPACE", 0x39, false, ' ', ' '},
    K{"CAPS", 0x3A, false, 0, 0, SIMPLE, true},
    K{"F1", 0x3B, false, 0, 0},
    K{"F2", 0x3C, false, 0, 0},
    K{"F3", 0x3D, false, 0, 0},
    K{"F4", 0x3E, false, 0, 0},
    K{"F5", 0x3F, false, 0, 0},
    K{"F6", 0x40, false, 0, 0},
    K{"F7", 0x41, false, 0, 0},
    K{"F8", 0x42, false, 0, 0},
    K{"F9", 0x43, false, 0, 0},
    K{"F10", 0x44, false, 0, 0},
    K{"NUMLOCK", 0x45, false, 0, 0, SIMPLE, true},
    K{"SCROLLLOCK", 0x46, false, 0, 0, SIMPLE, true},
    K{"KP7", 0x47, false, 0, 0},
    K{"KP8", 0x48, false, 0, 0},
    K{"KP9", 0x49, false, 0, 0},
    K{"KPMINUS", 0x4A, false, 0, 0},
    K{"KP4", 0x4B, false, 0, 0},
    K{"KP5", 0x4C, false, 0, 0},
    K{"KP6", 0x4D, false, 0, 0},
    K{"KPPLUS", 0x4E, false, 0, 0},
    K{"KP1", 0x4F, false, 0, 0},
    K{"KP2", 0x50, false, 0, 0},
    K{"KP3", 0x51, false, 0, 0},
    K{"KP0", 0x52, false, 0, 0},
    K{"KPDOT", 0x53, false, 0, 0},
    // Between Left Shift and Z on a 102-key keyboard (`<>` on German and
    // French ones); a US keyboard has none, so it has no US legend.
    K{"102ND", 0x56, false, 0, 0},
    K{"F11", 0x57, false, 0, 0},
    K{"F12", 0x58, false, 0, 0},
    K{"KPENTER", 0x1C, true, 0, 0},
    K{"RCTRL", 0x1D, true, 0, 0, SIMPLE, true},
    K{"KPSLASH", 0x35, true, 0, 0},
    K{"PRTSC", 0x37, true, 0, 0, PRINT},
    K{"RALT", 0x38, true, 0, 0, SIMPLE, true},
    K{"PAUSE", 0x45, false, 0, 0, PAUSE},
    K{"HOME", 0x47, true, 0, 0},
    K{"UP", 0x48, true, 0, 0},
    K{"PGUP", 0x49, true, 0, 0},
    K{"LEFT", 0x4B, true, 0, 0},
    K{"RIGHT", 0x4D, true, 0, 0},
    K{"END", 0x4F, true, 0, 0},
    K{"DOWN", 0x50, true, 0, 0},
    K{"PGDN", 0x51, true, 0, 0},
    K{"INS", 0x52, true, 0, 0},
    K{"DEL", 0x53, true, 0, 0},
    K{"LWIN", 0x5B, true, 0, 0},
    K{"RWIN", 0x5C, true, 0, 0},
    K{"MENU", 0x5D, true, 0, 0},
};

}  // namespace key_table

// Every key, in one table.
constexpr std::span<const physical_key> all_keys() {
    return key_table::KEYS;
}

// The key with this set-1 make code and prefix, sent as itself (not Print
// Screen's or Pause's sequence); nothing if there is none.
constexpr std::optional<physical_key> key_by_code(uint8_t code, bool extended) {
    for (const auto& key : all_keys())
        if (key.code == code && key.extended == extended && key.sequence == key_sequence::simple)
            return key;
    return std::nullopt;
}

std::optional<physical_key> key_by_name(std::string_view name);

// The key that types `c` on the US layout, and whether Shift is needed.
struct typed_char {
    physical_key key;
    bool shifted;
};
std::optional<typed_char> key_for_char(char c);

std::vector<uint8_t> make_bytes(const physical_key& key);
std::vector<uint8_t> break_bytes(const physical_key& key);

}  // namespace model
