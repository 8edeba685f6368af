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

constexpr std::array NAMED_KEYS = {
    physical_key{"ESC", 0x01, false},        physical_key{"BS", 0x0E, false},
    physical_key{"TAB", 0x0F, false},        physical_key{"ENTER", 0x1C, false},
    physical_key{"LCTRL", 0x1D, false},      physical_key{"LSHIFT", 0x2A, false},
    physical_key{"RSHIFT", 0x36, false},     physical_key{"KPSTAR", 0x37, false},
    physical_key{"LALT", 0x38, false},       physical_key{"SPACE", 0x39, false},
    physical_key{"CAPS", 0x3A, false},       physical_key{"F1", 0x3B, false},
    physical_key{"F2", 0x3C, false},         physical_key{"F3", 0x3D, false},
    physical_key{"F4", 0x3E, false},         physical_key{"F5", 0x3F, false},
    physical_key{"F6", 0x40, false},         physical_key{"F7", 0x41, false},
    physical_key{"F8", 0x42, false},         physical_key{"F9", 0x43, false},
    physical_key{"F10", 0x44, false},        physical_key{"NUMLOCK", 0x45, false},
    physical_key{"SCROLLLOCK", 0x46, false}, physical_key{"KP7", 0x47, false},
    physical_key{"KP8", 0x48, false},        physical_key{"KP9", 0x49, false},
    physical_key{"KPMINUS", 0x4A, false},    physical_key{"KP4", 0x4B, false},
    physical_key{"KP5", 0x4C, false},        physical_key{"KP6", 0x4D, false},
    physical_key{"KPPLUS", 0x4E, false},     physical_key{"KP1", 0x4F, false},
    physical_key{"KP2", 0x50, false},        physical_key{"KP3", 0x51, false},
    physical_key{"KP0", 0x52, false},        physical_key{"KPDOT", 0x53, false},
    physical_key{"F11", 0x57, false},        physical_key{"F12", 0x58, false},
    physical_key{"KPENTER", 0x1C, true},     physical_key{"RCTRL", 0x1D, true},
    physical_key{"KPSLASH", 0x35, true},     physical_key{"RALT", 0x38, true},
    physical_key{"HOME", 0x47, true},        physical_key{"UP", 0x48, true},
    physical_key{"PGUP", 0x49, true},        physical_key{"LEFT", 0x4B, true},
    physical_key{"RIGHT", 0x4D, true},       physical_key{"END", 0x4F, true},
    physical_key{"DOWN", 0x50, true},        physical_key{"PGDN", 0x51, true},
    physical_key{"INS", 0x52, true},         physical_key{"DEL", 0x53, true},
};

}  // namespace

key_chars chars_of_code(uint8_t code) {
    if (code >= NORMAL_ROW.size()) return {0, 0};
    return {NORMAL_ROW[code], SHIFTED_ROW[code]};
}

std::optional<physical_key> key_by_name(std::string_view name) {
    for (const auto& key : NAMED_KEYS)
        if (key.name == name) return key;
    // A single printable character names the key that types it unshifted;
    // a capital letter names its key too.
    if (name.size() == 1) {
        char c =
            name[0] >= 'A' && name[0] <= 'Z' ? static_cast<char>(name[0] - 'A' + 'a') : name[0];
        for (uint8_t code = 0; code < NORMAL_ROW.size(); ++code)
            if (NORMAL_ROW[code] == c && c > ' ') return physical_key{name, code, false};
    }
    return std::nullopt;
}

std::optional<typed_char> key_for_char(char c) {
    for (uint8_t code = 1; code < NORMAL_ROW.size(); ++code) {
        if (NORMAL_ROW[code] == c)
            return typed_char{{NORMAL_ROW.substr(code, 1), code, false}, false};
        if (SHIFTED_ROW[code] == c && c != NORMAL_ROW[code])
            return typed_char{{SHIFTED_ROW.substr(code, 1), code, false}, true};
    }
    return std::nullopt;
}

std::vector<uint8_t> make_bytes(const physical_key& key) {
    if (key.extended) return {0xE0, key.code};
    return {key.code};
}

std::vector<uint8_t> break_bytes(const physical_key& key) {
    auto code = static_cast<uint8_t>(key.code | 0x80);
    if (key.extended) return {0xE0, code};
    return {code};
}

}  // namespace model
