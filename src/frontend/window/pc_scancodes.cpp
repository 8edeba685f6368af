#include "frontend/window/pc_scancodes.h"

#include <algorithm>

namespace window {

namespace {

// In the order of the USB HID Usage Tables' Keyboard/Keypad page (07h),
// whose usage IDs SDL's scancodes are; the PC key is the one at the same
// place of a 105-key keyboard.
constexpr scancode_key KEYS[] = {
    // 04h-1Dh: the letters
    {SDL_SCANCODE_A, "a"},
    {SDL_SCANCODE_B, "b"},
    {SDL_SCANCODE_C, "c"},
    {SDL_SCANCODE_D, "d"},
    {SDL_SCANCODE_E, "e"},
    {SDL_SCANCODE_F, "f"},
    {SDL_SCANCODE_G, "g"},
    {SDL_SCANCODE_H, "h"},
    {SDL_SCANCODE_I, "i"},
    {SDL_SCANCODE_J, "j"},
    {SDL_SCANCODE_K, "k"},
    {SDL_SCANCODE_L, "l"},
    {SDL_SCANCODE_M, "m"},
    {SDL_SCANCODE_N, "n"},
    {SDL_SCANCODE_O, "o"},
    {SDL_SCANCODE_P, "p"},
    {SDL_SCANCODE_Q, "q"},
    {SDL_SCANCODE_R, "r"},
    {SDL_SCANCODE_S, "s"},
    {SDL_SCANCODE_T, "t"},
    {SDL_SCANCODE_U, "u"},
    {SDL_SCANCODE_V, "v"},
    {SDL_SCANCODE_W, "w"},
    {SDL_SCANCODE_X, "x"},
    {SDL_SCANCODE_Y, "y"},
    {SDL_SCANCODE_Z, "z"},
    // 1Eh-27h: the digits, 1 to 9, then 0
    {SDL_SCANCODE_1, "1"},
    {SDL_SCANCODE_2, "2"},
    {SDL_SCANCODE_3, "3"},
    {SDL_SCANCODE_4, "4"},
    {SDL_SCANCODE_5, "5"},
    {SDL_SCANCODE_6, "6"},
    {SDL_SCANCODE_7, "7"},
    {SDL_SCANCODE_8, "8"},
    {SDL_SCANCODE_9, "9"},
    {SDL_SCANCODE_0, "0"},
    // 28h-38h: Enter, Esc, Backspace, Tab, Space and the punctuation
    {SDL_SCANCODE_RETURN, "ENTER"},
    {SDL_SCANCODE_ESCAPE, "ESC"},
    {SDL_SCANCODE_BACKSPACE, "BS"},
    {SDL_SCANCODE_TAB, "TAB"},
    {SDL_SCANCODE_SPACE, "SPACE"},
    {SDL_SCANCODE_MINUS, "-"},
    {SDL_SCANCODE_EQUALS, "="},
    {SDL_SCANCODE_LEFTBRACKET, "["},
    {SDL_SCANCODE_RIGHTBRACKET, "]"},
    {SDL_SCANCODE_BACKSLASH, "\\"},
    // "Non-US # and ~": the ISO keyboard's key left of Enter, where the
    // US keyboard has none; a PC keyboard sends 2Bh for it, as for the US
    // backslash above Enter.
    {SDL_SCANCODE_NONUSHASH, "\\"},
    {SDL_SCANCODE_SEMICOLON, ";"},
    {SDL_SCANCODE_APOSTROPHE, "'"},
    {SDL_SCANCODE_GRAVE, "`"},
    {SDL_SCANCODE_COMMA, ","},
    {SDL_SCANCODE_PERIOD, "."},
    {SDL_SCANCODE_SLASH, "/"},
    // 39h-45h: Caps Lock, F1-F12
    {SDL_SCANCODE_CAPSLOCK, "CAPS"},
    {SDL_SCANCODE_F1, "F1"},
    {SDL_SCANCODE_F2, "F2"},
    {SDL_SCANCODE_F3, "F3"},
    {SDL_SCANCODE_F4, "F4"},
    {SDL_SCANCODE_F5, "F5"},
    {SDL_SCANCODE_F6, "F6"},
    {SDL_SCANCODE_F7, "F7"},
    {SDL_SCANCODE_F8, "F8"},
    {SDL_SCANCODE_F9, "F9"},
    {SDL_SCANCODE_F10, "F10"},
    {SDL_SCANCODE_F11, "F11"},
    {SDL_SCANCODE_F12, "F12"},
    // 46h-52h: Print Screen, Scroll Lock, Pause and the grey keys
    {SDL_SCANCODE_PRINTSCREEN, "PRTSC"},
    {SDL_SCANCODE_SCROLLLOCK, "SCROLLLOCK"},
    {SDL_SCANCODE_PAUSE, "PAUSE"},
    {SDL_SCANCODE_INSERT, "INS"},
    {SDL_SCANCODE_HOME, "HOME"},
    {SDL_SCANCODE_PAGEUP, "PGUP"},
    {SDL_SCANCODE_DELETE, "DEL"},
    {SDL_SCANCODE_END, "END"},
    {SDL_SCANCODE_PAGEDOWN, "PGDN"},
    {SDL_SCANCODE_RIGHT, "RIGHT"},
    {SDL_SCANCODE_LEFT, "LEFT"},
    {SDL_SCANCODE_DOWN, "DOWN"},
    {SDL_SCANCODE_UP, "UP"},
    // 53h-63h: the keypad
    {SDL_SCANCODE_NUMLOCKCLEAR, "NUMLOCK"},
    {SDL_SCANCODE_KP_DIVIDE, "KPSLASH"},
    {SDL_SCANCODE_KP_MULTIPLY, "KPSTAR"},
    {SDL_SCANCODE_KP_MINUS, "KPMINUS"},
    {SDL_SCANCODE_KP_PLUS, "KPPLUS"},
    {SDL_SCANCODE_KP_ENTER, "KPENTER"},
    {SDL_SCANCODE_KP_1, "KP1"},
    {SDL_SCANCODE_KP_2, "KP2"},
    {SDL_SCANCODE_KP_3, "KP3"},
    {SDL_SCANCODE_KP_4, "KP4"},
    {SDL_SCANCODE_KP_5, "KP5"},
    {SDL_SCANCODE_KP_6, "KP6"},
    {SDL_SCANCODE_KP_7, "KP7"},
    {SDL_SCANCODE_KP_8, "KP8"},
    {SDL_SCANCODE_KP_9, "KP9"},
    {SDL_SCANCODE_KP_0, "KP0"},
    {SDL_SCANCODE_KP_PERIOD, "KPDOT"},
    // 64h: "Non-US \ and |", between Left Shift and Z on ISO keyboards
    {SDL_SCANCODE_NONUSBACKSLASH, "102ND"},
    // 65h: "Application", the Menu key
    {SDL_SCANCODE_APPLICATION, "MENU"},
    // E0h-E7h: the modifiers; Right Alt is AltGr where the layout says so,
    // the same key to the PC
    {SDL_SCANCODE_LCTRL, "LCTRL"},
    {SDL_SCANCODE_LSHIFT, "LSHIFT"},
    {SDL_SCANCODE_LALT, "LALT"},
    {SDL_SCANCODE_LGUI, "LWIN"},
    {SDL_SCANCODE_RCTRL, "RCTRL"},
    {SDL_SCANCODE_RSHIFT, "RSHIFT"},
    {SDL_SCANCODE_RALT, "RALT"},
    {SDL_SCANCODE_RGUI, "RWIN"},
};

bool same_key(const model::physical_key& a, const model::physical_key& b) {
    return a.name == b.name;
}

bool is_named(const model::physical_key& key, std::string_view a, std::string_view b) {
    return key.name == a || key.name == b;
}

}  // namespace

std::span<const scancode_key> all_scancode_keys() {
    return KEYS;
}

std::optional<model::physical_key> pc_key(SDL_Scancode scancode) {
    for (const auto& entry : KEYS)
        if (entry.scancode == scancode) return model::key_by_name(entry.name);
    return std::nullopt;
}

std::vector<uint8_t> press_bytes(const model::physical_key& key, keyboard_modifiers held) {
    switch (key.sequence) {
        case model::key_sequence::print_screen:
            if (held.alt) return {0x54};
            // The keyboard sends the fake Left Shift before Print Screen
            // only where no Shift or Ctrl is down already.
            if (held.shift || held.ctrl) return {0xE0, 0x37};
            break;
        case model::key_sequence::pause:
            if (held.ctrl) return {0xE0, 0x46, 0xE0, 0xC6};
            break;
        case model::key_sequence::simple:
            break;
    }
    return model::make_bytes(key);
}

std::vector<uint8_t> release_bytes(const model::physical_key& key, keyboard_modifiers held) {
    switch (key.sequence) {
        case model::key_sequence::print_screen:
            if (held.alt) return {0xD4};
            if (held.shift || held.ctrl) return {0xE0, 0xB7};
            break;
        case model::key_sequence::pause:
            // Pause and Break send their whole make and break on the way
            // down.
            return {};
        case model::key_sequence::simple:
            break;
    }
    return model::break_bytes(key);
}

std::vector<uint8_t> held_keys::press(const model::physical_key& key) {
    for (const auto& down : down_) {
        if (!same_key(down.key, key)) continue;
        if (key.sequence == model::key_sequence::pause) return {};
        return down.make;
    }
    auto held = modifiers();
    down_.push_back({key, press_bytes(key, held), release_bytes(key, held)});
    return down_.back().make;
}

std::vector<uint8_t> held_keys::release(const model::physical_key& key) {
    auto down = std::find_if(down_.begin(), down_.end(),
                             [&](const down_key& d) { return same_key(d.key, key); });
    if (down == down_.end()) return {};
    auto bytes = std::move(down->breaks);
    down_.erase(down);
    return bytes;
}

std::vector<uint8_t> held_keys::release_all() {
    std::vector<uint8_t> bytes;
    for (auto down = down_.rbegin(); down != down_.rend(); ++down)
        bytes.insert(bytes.end(), down->breaks.begin(), down->breaks.end());
    down_.clear();
    return bytes;
}

bool held_keys::is_down(std::string_view name) const {
    return std::any_of(down_.begin(), down_.end(),
                       [&](const down_key& d) { return d.key.name == name; });
}

keyboard_modifiers held_keys::modifiers() const {
    keyboard_modifiers held;
    for (const auto& down : down_) {
        held.shift = held.shift || is_named(down.key, "LSHIFT", "RSHIFT");
        held.ctrl = held.ctrl || is_named(down.key, "LCTRL", "RCTRL");
        held.alt = held.alt || is_named(down.key, "LALT", "RALT");
    }
    return held;
}

}  // namespace window
