#include "platform/model/bios_keyboard.h"

#include <algorithm>
#include <array>

#include "platform/model/cp437.h"
#include "platform/model/keyboard_layout.h"
#include "platform/model/physical_keys.h"

namespace model {

// One key of the BIOS's translation table: the code stored for it alone,
// with Shift, with Ctrl and with Alt (scan << 8 | character); 0 where the
// BIOS stores nothing.
struct bios_key_codes {
    uint16_t normal;
    uint16_t shift;
    uint16_t ctrl;
    uint16_t alt;
};

namespace {

constexpr uint8_t LCTRL = 0x1D, LSHIFT = 0x2A, RSHIFT = 0x36, ALT = 0x38, CAPS = 0x3A;
constexpr uint8_t NUMLOCK = 0x45, SCROLLLOCK = 0x46;
constexpr uint8_t KEYPAD_FIRST = 0x47, KEYPAD_LAST = 0x53;
constexpr uint8_t ENHANCED_MARK = 0xF0, GREY_MARK = 0xE0;
// Scan codes above this exist only for the enhanced read (F11, F12, Ctrl
// and Alt with keypad and grey keys).
constexpr uint8_t LAST_PLAIN_SCAN = 0x84;

constexpr uint16_t key(uint8_t scan, uint8_t character) {
    return static_cast<uint16_t>(scan << 8 | character);
}
// A key without a character: read as 0, then this code.
constexpr uint16_t ext(uint8_t code) {
    return key(code, 0);
}
// A combination only the enhanced read returns.
constexpr uint16_t enh(uint8_t scan) {
    return key(scan, ENHANCED_MARK);
}
// A key that types its US legends (physical_keys.h) alone and with Shift.
constexpr bios_key_codes typing(uint8_t scan, uint16_t ctrl, uint16_t alt) {
    auto k = *key_by_code(scan, false);
    return {key(scan, static_cast<uint8_t>(k.legend)),
            key(scan, static_cast<uint8_t>(k.shifted_legend)), ctrl, alt};
}
// A letter: with Ctrl its control character, with Alt its scan code alone.
constexpr bios_key_codes letter(uint8_t scan) {
    auto lower = static_cast<uint8_t>(key_by_code(scan, false)->legend);
    return typing(scan, key(scan, static_cast<uint8_t>(lower - 0x60)), ext(scan));
}
constexpr bios_key_codes function_key(uint8_t n) {  // F1..F10
    auto i = static_cast<uint8_t>(n - 1);
    return {ext(static_cast<uint8_t>(0x3B + i)), ext(static_cast<uint8_t>(0x54 + i)),
            ext(static_cast<uint8_t>(0x5E + i)), ext(static_cast<uint8_t>(0x68 + i))};
}
constexpr bios_key_codes NONE = {0, 0, 0, 0};

// Indexed by set-1 make code, US layout, as an enhanced PC BIOS stores
// each key. Keypad digits with Alt build a number instead (see make).
constexpr std::array<bios_key_codes, 0x59> KEYS = {{
    NONE,                                                // 00
    typing(0x01, key(0x01, 0x1B), enh(0x01)),            // Esc
    typing(0x02, 0, ext(0x78)),                          // 1
    typing(0x03, ext(0x03), ext(0x79)),                  // 2
    typing(0x04, 0, ext(0x7A)),                          // 3
    typing(0x05, 0, ext(0x7B)),                          // 4
    typing(0x06, 0, ext(0x7C)),                          // 5
    typing(0x07, key(0x07, 0x1E), ext(0x7D)),            // 6
    typing(0x08, 0, ext(0x7E)),                          // 7
    typing(0x09, 0, ext(0x7F)),                          // 8
    typing(0x0A, 0, ext(0x80)),                          // 9
    typing(0x0B, 0, ext(0x81)),                          // 0
    typing(0x0C, key(0x0C, 0x1F), ext(0x82)),            // -
    typing(0x0D, 0, ext(0x83)),                          // =
    typing(0x0E, key(0x0E, 0x7F), enh(0x0E)),            // Backspace
    {key(0x0F, 0x09), ext(0x0F), ext(0x94), ext(0xA5)},  // Tab
    letter(0x10),
    letter(0x11),
    letter(0x12),
    letter(0x13),
    letter(0x14),
    letter(0x15),
    letter(0x16),
    letter(0x17),
    letter(0x18),
    letter(0x19),
    typing(0x1A, key(0x1A, 0x1B), enh(0x1A)),  // [
    typing(0x1B, key(0x1B, 0x1D), enh(0x1B)),  // ]
    typing(0x1C, key(0x1C, 0x0A), enh(0x1C)),  // Enter
    NONE,                                      // Left Ctrl
    letter(0x1E),
    letter(0x1F),
    letter(0x20),
    letter(0x21),
    letter(0x22),
    letter(0x23),
    letter(0x24),
    letter(0x25),
    letter(0x26),
    typing(0x27, 0, enh(0x27)),                // ;
    typing(0x28, 0, enh(0x28)),                // '
    typing(0x29, 0, enh(0x29)),                // `
    NONE,                                      // Left Shift
    typing(0x2B, key(0x2B, 0x1C), enh(0x2B)),  // backslash
    letter(0x2C),
    letter(0x2D),
    letter(0x2E),
    letter(0x2F),
    letter(0x30),
    letter(0x31),
    letter(0x32),
    typing(0x33, 0, enh(0x33)),                    // ,
    typing(0x34, 0, enh(0x34)),                    // .
    typing(0x35, 0, enh(0x35)),                    // /
    NONE,                                          // Right Shift
    typing(0x37, ext(0x96), enh(0x37)),            // keypad *
    NONE,                                          // Alt
    typing(0x39, key(0x39, ' '), key(0x39, ' ')),  // Space
    NONE,                                          // Caps Lock
    function_key(1),
    function_key(2),
    function_key(3),
    function_key(4),
    function_key(5),
    function_key(6),
    function_key(7),
    function_key(8),
    function_key(9),
    function_key(10),
    NONE,                                                    // Num Lock
    NONE,                                                    // Scroll Lock
    {ext(0x47), key(0x47, '7'), ext(0x77), 0},               // keypad 7 Home
    {ext(0x48), key(0x48, '8'), ext(0x8D), 0},               // keypad 8 Up
    {ext(0x49), key(0x49, '9'), ext(0x84), 0},               // keypad 9 PgUp
    {key(0x4A, '-'), key(0x4A, '-'), ext(0x8E), enh(0x4A)},  // keypad -
    {ext(0x4B), key(0x4B, '4'), ext(0x73), 0},               // keypad 4 Left
    {enh(0x4C), key(0x4C, '5'), ext(0x8F), 0},               // keypad 5
    {ext(0x4D), key(0x4D, '6'), ext(0x74), 0},               // keypad 6 Right
    {key(0x4E, '+'), key(0x4E, '+'), ext(0x90), enh(0x4E)},  // keypad +
    {ext(0x4F), key(0x4F, '1'), ext(0x75), 0},               // keypad 1 End
    {ext(0x50), key(0x50, '2'), ext(0x91), 0},               // keypad 2 Down
    {ext(0x51), key(0x51, '3'), ext(0x76), 0},               // keypad 3 PgDn
    {ext(0x52), key(0x52, '0'), ext(0x92), 0},               // keypad 0 Ins
    {ext(0x53), key(0x53, '.'), ext(0x93), 0},               // keypad . Del
    NONE,                                                    // 54: Alt+Print Screen (SysRq)
    NONE,                                                    // 55
    {key(0x56, '\\'), key(0x56, '|'), 0, 0},                 // the 102nd key
    {ext(0x85), ext(0x87), ext(0x89), ext(0x8B)},            // F11
    {ext(0x86), ext(0x88), ext(0x8A), ext(0x8C)},            // F12
}};

// The grey keys that come with the E0 prefix. Print Screen alone is the
// print-screen service, not a key; with Ctrl it is one.
struct grey_key {
    uint8_t code;
    bios_key_codes codes;
};
constexpr grey_key GREY_KEYS[] = {
    {0x1C, {key(GREY_MARK, 0x0D), key(GREY_MARK, 0x0D), key(GREY_MARK, 0x0A), ext(0xA6)}},
    {0x35, {key(GREY_MARK, '/'), key(GREY_MARK, '/'), ext(0x95), ext(0xA4)}},
    {0x37, {0, 0, ext(0x72), 0}},
    {0x47, {key(0x47, GREY_MARK), key(0x47, GREY_MARK), key(0x77, GREY_MARK), ext(0x97)}},
    {0x48, {key(0x48, GREY_MARK), key(0x48, GREY_MARK), key(0x8D, GREY_MARK), ext(0x98)}},
    {0x49, {key(0x49, GREY_MARK), key(0x49, GREY_MARK), key(0x84, GREY_MARK), ext(0x99)}},
    {0x4B, {key(0x4B, GREY_MARK), key(0x4B, GREY_MARK), key(0x73, GREY_MARK), ext(0x9B)}},
    {0x4D, {key(0x4D, GREY_MARK), key(0x4D, GREY_MARK), key(0x74, GREY_MARK), ext(0x9D)}},
    {0x4F, {key(0x4F, GREY_MARK), key(0x4F, GREY_MARK), key(0x75, GREY_MARK), ext(0x9F)}},
    {0x50, {key(0x50, GREY_MARK), key(0x50, GREY_MARK), key(0x91, GREY_MARK), ext(0xA0)}},
    {0x51, {key(0x51, GREY_MARK), key(0x51, GREY_MARK), key(0x76, GREY_MARK), ext(0xA1)}},
    {0x52, {key(0x52, GREY_MARK), key(0x52, GREY_MARK), key(0x92, GREY_MARK), ext(0xA2)}},
    {0x53, {key(0x53, GREY_MARK), key(0x53, GREY_MARK), key(0x93, GREY_MARK), ext(0xA3)}},
};

bool is_letter(uint16_t code) {
    uint8_t c = code & 0xFF;
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The digit of a keypad key for Alt+number entry; -1 for - + and 5's
// neighbours without one.
int keypad_digit(uint8_t code) {
    constexpr char DIGITS[] = "789-456+1230.";
    char c = DIGITS[code - KEYPAD_FIRST];
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

// What the plain read makes of a stored code: nothing for an
// enhanced-only key, the grey keys as their ordinary twins.
bool plain_read(uint16_t code, buffered_key& out) {
    auto scan = static_cast<uint8_t>(code >> 8);
    auto character = static_cast<uint8_t>(code & 0xFF);
    if (scan == GREY_MARK) {  // keypad Enter and slash
        out = {character, character == '/' ? uint8_t{0x35} : uint8_t{0x1C}};
        return true;
    }
    if (scan > LAST_PLAIN_SCAN || (character == ENHANCED_MARK && scan != 0)) return false;
    if (character == GREY_MARK && scan != 0) character = 0;
    out = {character, scan};
    return true;
}

// The row of a set-1 make code, without or with the E0 prefix; all zero
// for a code the BIOS stores nothing for.
bios_key_codes bios_codes(uint8_t code, bool extended) {
    if (extended) {
        for (const auto& grey : GREY_KEYS)
            if (grey.code == code) return grey.codes;
        return NONE;
    }
    return code < KEYS.size() ? KEYS[code] : NONE;
}

}  // namespace

bool bios_keyboard::has_key() const {
    buffered_key ignored;
    return std::any_of(buffer_.begin(), buffer_.end(),
                       [&](uint16_t code) { return plain_read(code, ignored); });
}

buffered_key bios_keyboard::peek() const {
    buffered_key key{0, 0};
    for (uint16_t code : buffer_)
        if (plain_read(code, key)) break;
    return key;
}

void bios_keyboard::hold(uint8_t& flags, uint8_t bit, bool held) {
    flags = static_cast<uint8_t>(held ? flags | bit : flags & ~bit);
    bool ctrl = (data_.shift_flags_2 & LEFT_CTRL_HELD) != 0 ||
                (data_.keyboard_flags_3 & RIGHT_CTRL_HELD) != 0;
    bool alt = (data_.shift_flags_2 & LEFT_ALT_HELD) != 0 ||
               (data_.keyboard_flags_3 & RIGHT_ALT_HELD) != 0;
    data_.shift_flags = static_cast<uint8_t>((data_.shift_flags & ~(CTRL_HELD | ALT_HELD)) |
                                             (ctrl ? CTRL_HELD : 0) | (alt ? ALT_HELD : 0));
}

void bios_keyboard::release_modifiers() {
    data_.shift_flags &= static_cast<uint8_t>(~HELD_SHIFT_CTRL_ALT);
    data_.shift_flags_2 &= static_cast<uint8_t>(~(LEFT_CTRL_HELD | LEFT_ALT_HELD));
    data_.keyboard_flags_3 &= static_cast<uint8_t>(~PREFIX_AND_RIGHT_KEYS);
    pause_bytes_left_ = 0;
    data_.alt_keypad = 0;
    alt_number_typed_ = false;
}

buffered_key bios_keyboard::pop() {
    buffered_key key{0, 0};
    while (!buffer_.empty()) {
        uint16_t code = buffer_.front();
        buffer_.pop_front();
        if (plain_read(code, key)) break;
    }
    return key;
}

void bios_keyboard::store(uint16_t code) {
    // A full buffer drops the key (the PC beeps).
    if (buffer_.size() < BUFFER_KEYS) buffer_.push_back(code);
}

void bios_keyboard::handle_byte(uint8_t byte) {
    // Pause sends E1 1D 45 E1 9D C5; the BIOS swallows the whole sequence.
    if (pause_bytes_left_ > 0) {
        if (--pause_bytes_left_ == 0) data_.keyboard_flags_3 &= ~PREFIX_E1_SEEN;
        return;
    }
    if (byte == 0xE1) {
        pause_bytes_left_ = 2;
        data_.keyboard_flags_3 |= PREFIX_E1_SEEN;
        return;
    }
    if (byte == 0xE0) {
        data_.keyboard_flags_3 |= PREFIX_E0_SEEN;
        return;
    }
    bool extended = (data_.keyboard_flags_3 & PREFIX_E0_SEEN) != 0;
    data_.keyboard_flags_3 &= ~PREFIX_E0_SEEN;

    uint8_t code = byte & 0x7F;
    bool released = (byte & 0x80) != 0;
    // E0 2A / E0 AA / E0 36 / E0 B6 are the keyboard's fake shifts around
    // grey keys; they change nothing.
    if (extended && (code == LSHIFT || code == RSHIFT)) return;
    if (byte == 0xFA || byte == 0xFE || byte == 0xFF || byte == 0x00) return;

    switch (code) {
        case LSHIFT:
            hold(data_.shift_flags, LEFT_SHIFT_HELD, !released);
            return;
        case RSHIFT:
            hold(data_.shift_flags, RIGHT_SHIFT_HELD, !released);
            return;
        case LCTRL:
            if (extended)
                hold(data_.keyboard_flags_3, RIGHT_CTRL_HELD, !released);
            else
                hold(data_.shift_flags_2, LEFT_CTRL_HELD, !released);
            return;
        case ALT:
            if (!released && !alt()) {
                data_.alt_keypad = 0;
                alt_number_typed_ = false;
            }
            if (extended)
                hold(data_.keyboard_flags_3, RIGHT_ALT_HELD, !released);
            else
                hold(data_.shift_flags_2, LEFT_ALT_HELD, !released);
            if (released && !alt()) alt_released();
            return;
        case CAPS:
            if (!released) data_.shift_flags ^= CAPS_LOCK_ON;
            return;
        case NUMLOCK:
            if (!released && !extended) data_.shift_flags ^= NUM_LOCK_ON;
            return;
        case SCROLLLOCK:
            return;
        default:
            break;
    }
    if (!released) make(code, extended);
}

void bios_keyboard::alt_released() {
    if (alt_number_typed_ && data_.alt_keypad != 0) store(key(0, data_.alt_keypad));
    alt_number_typed_ = false;
    data_.alt_keypad = 0;
}

void bios_keyboard::make(uint8_t code, bool extended) {
    bool keypad = !extended && code >= KEYPAD_FIRST && code <= KEYPAD_LAST;
    if (keypad && alt() && keypad_digit(code) >= 0) {
        data_.alt_keypad = static_cast<uint8_t>(data_.alt_keypad * 10 + keypad_digit(code));
        alt_number_typed_ = true;
        return;
    }
    bios_key_codes row = bios_codes(code, extended);
    uint16_t stored;
    auto main_key = extended ? std::nullopt : key_by_code(code, false);
    bool typing_key =
        main_key && (code == 0x56 || (main_key->legend > ' ' && main_key->legend < 0x7F));
    if (layout_ != nullptr && typing_key)
        stored = layout_code(code, row);
    else if (alt())
        stored = row.alt;
    else if (ctrl())
        stored = row.ctrl;
    else if (keypad)
        stored = ((data_.shift_flags & NUM_LOCK_ON) != 0) != shift() ? row.shift : row.normal;
    else
        stored = shift() != ((data_.shift_flags & CAPS_LOCK_ON) != 0 && is_letter(row.normal))
                     ? row.shift
                     : row.normal;
    if (stored != 0) store(stored);
}

uint16_t bios_keyboard::layout_code(uint8_t code, const bios_key_codes& row) const {
    physical_key k = *key_by_code(code, false);
    bool right_alt = (data_.keyboard_flags_3 & RIGHT_ALT_HELD) != 0;
    bool left_alt = (data_.shift_flags_2 & LEFT_ALT_HELD) != 0;
    bool altgr = right_alt && layout_->right_alt_is_altgr();
    if (left_alt || (right_alt && !altgr)) return row.alt;
    if (ctrl() && !altgr) {
        // Ctrl with a key is the control character of the letter it types.
        char32_t base = layout_->character(k, false, false, false);
        if (base >= 'a' && base <= 'z') return key(code, static_cast<uint8_t>(base - 0x60));
        return key_by_code(code, false)->legend >= 'a' ? 0 : row.ctrl;
    }
    char32_t typed = layout_->character(k, shift(), (data_.shift_flags & CAPS_LOCK_ON) != 0, altgr);
    auto byte = unicode_to_cp437(typed);
    return byte ? key(code, *byte) : 0;
}

}  // namespace model
