#include "platform/model/bios_keyboard.h"

#include "platform/model/physical_keys.h"

namespace model {

namespace {

constexpr uint8_t LCTRL = 0x1D, LSHIFT = 0x2A, RSHIFT = 0x36, ALT = 0x38, CAPS = 0x3A;
constexpr uint8_t NUMLOCK = 0x45, F1 = 0x3B, F10 = 0x44;
constexpr uint8_t KEYPAD_FIRST = 0x47, KEYPAD_LAST = 0x53;

bool is_letter(char c) {
    return c >= 'a' && c <= 'z';
}

// Keypad digits with Num Lock on; 0 for the keys that have none.
char keypad_digit(uint8_t code) {
    constexpr char DIGITS[] = "789-456+1230.";
    return DIGITS[code - KEYPAD_FIRST];
}

}  // namespace

uint8_t bios_keyboard::shift_flags() const {
    return static_cast<uint8_t>((right_shift_ ? 0x01 : 0) | (left_shift_ ? 0x02 : 0) |
                                (ctrl_ ? 0x04 : 0) | (alt_ ? 0x08 : 0) | (num_lock_ ? 0x20 : 0) |
                                (caps_lock_ ? 0x40 : 0));
}

void bios_keyboard::release_modifiers() {
    left_shift_ = right_shift_ = ctrl_ = alt_ = false;
}

buffered_key bios_keyboard::pop() {
    buffered_key key = buffer_.front();
    buffer_.pop_front();
    return key;
}

void bios_keyboard::store(uint8_t character, uint8_t scan) {
    if (buffer_.size() < BUFFER_KEYS) buffer_.push_back({character, scan});
}

void bios_keyboard::handle_byte(uint8_t byte) {
    // Pause sends E1 1D 45 E1 9D C5; the BIOS swallows the whole sequence.
    if (pause_bytes_left_ > 0) {
        --pause_bytes_left_;
        return;
    }
    if (byte == 0xE1) {
        pause_bytes_left_ = 2;
        return;
    }
    if (byte == 0xE0) {
        e0_ = true;
        return;
    }
    bool extended = e0_;
    e0_ = false;

    uint8_t code = byte & 0x7F;
    bool released = (byte & 0x80) != 0;
    // E0 2A / E0 AA / E0 36 / E0 B6 are the keyboard's fake shifts around
    // grey keys; they change nothing.
    if (extended && (code == LSHIFT || code == RSHIFT)) return;
    if (byte == 0xFA || byte == 0xFE || byte == 0xFF || byte == 0x00) return;

    switch (code) {
        case LSHIFT:
            left_shift_ = !released;
            return;
        case RSHIFT:
            right_shift_ = !released;
            return;
        case LCTRL:
            ctrl_ = !released;
            return;
        case ALT:
            alt_ = !released;
            return;
        case CAPS:
            if (!released) caps_lock_ = !caps_lock_;
            return;
        case NUMLOCK:
            if (!released) num_lock_ = !num_lock_;
            return;
        default:
            break;
    }
    if (!released) make(code, extended);
}

void bios_keyboard::make(uint8_t code, bool extended) {
    if (extended) {
        // Grey keys: keypad Enter and slash keep their characters; the
        // cursor and editing block always acts as cursor keys.
        if (code == 0x1C)
            store(ctrl_ ? '\n' : '\r', 0x1C);
        else if (code == 0x35)
            store('/', 0x35);
        else if (code >= KEYPAD_FIRST && code <= KEYPAD_LAST)
            store(0, code);
        return;
    }
    if (code >= F1 && code <= F10) {
        uint8_t offset = alt_ ? 0x2D : ctrl_ ? 0x23 : shift() ? 0x19 : 0;
        store(0, static_cast<uint8_t>(code + offset));
        return;
    }
    if (code >= KEYPAD_FIRST && code <= KEYPAD_LAST) {
        char digit = keypad_digit(code);
        if (digit == '-' || digit == '+')
            store(static_cast<uint8_t>(digit), code);
        else if (num_lock_ != shift())
            store(static_cast<uint8_t>(digit), code);
        else if (code != 0x4C)
            store(0, code);
        return;
    }
    // F11 and F12 exist only for the extended BIOS read, which DOS's console
    // input does not use, so nothing reaches the buffer.
    key_chars chars = chars_of_code(code);
    if (chars.normal == 0) return;

    if (alt_) {
        store(0, code);
        return;
    }
    if (ctrl_) {
        if (is_letter(chars.normal))
            store(static_cast<uint8_t>(chars.normal - 'a' + 1), code);
        else if (chars.normal == '\r')
            store('\n', code);
        else if (chars.normal == '[')
            store(0x1B, code);
        else if (chars.normal == ']')
            store(0x1D, code);
        else if (chars.normal == '\\')
            store(0x1C, code);
        else if (chars.normal == '\b')
            store(0x7F, code);
        else if (chars.normal == '-')
            store(0x1F, code);
        return;
    }
    bool upper = shift();
    if (is_letter(chars.normal) && caps_lock_) upper = !upper;
    store(static_cast<uint8_t>(upper ? chars.shifted : chars.normal), code);
}

}  // namespace model
