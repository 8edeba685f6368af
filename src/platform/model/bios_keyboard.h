// What a PC BIOS's keyboard handler at vector 9 does with each set-1 byte:
// tracks Shift, Ctrl, Alt, Caps Lock and Num Lock and puts the key's code
// into the 15-key type-ahead buffer, as an enhanced (101-key) BIOS keeps
// it: the scan code in the high byte, the character in the low byte, with
// the enhanced-only marks (low byte F0, or E0 for a grey key) that the
// plain keyboard read, which DOS's console input uses, translates or drops.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/bios_data_area.h"

namespace model {

class keyboard_layout;
struct bios_key_codes;

struct buffered_key {
    uint8_t character;
    uint8_t scan;
};

class bios_keyboard {
  public:
    // Its state lives in the BIOS data area, as on a PC.
    explicit bios_keyboard(bios_data_area& data) : data_(data) {}
    bios_keyboard(const bios_keyboard&) = delete;
    bios_keyboard& operator=(const bios_keyboard&) = delete;

    static constexpr std::size_t BUFFER_KEYS = 15;

    void handle_byte(uint8_t byte);

    // The layout whose characters the main block's keys type, as KEYB
    // loads one on DOS; none (the default) is the US layout of the BIOS's
    // own table. AltGr, where the layout has it, is Right Alt.
    void set_layout(const keyboard_layout* layout) { layout_ = layout; }

    // The plain read (int 16h function 0): keys only an enhanced read
    // returns are dropped on the way, grey keys lose their E0 mark.
    bool has_key() const;
    buffered_key peek() const;
    buffered_key pop();

    bool shift() const { return (data_.shift_flags & (RIGHT_SHIFT_HELD | LEFT_SHIFT_HELD)) != 0; }
    bool ctrl() const { return (data_.shift_flags & CTRL_HELD) != 0; }
    bool alt() const { return (data_.shift_flags & ALT_HELD) != 0; }

    // The shift-state byte (bios_data_area::shift_flags): bit 0 Right
    // Shift, 1 Left Shift, 2 Ctrl, 3 Alt held; 5 Num Lock, 6 Caps Lock on.
    uint8_t shift_flags() const { return data_.shift_flags; }
    // The prefix marks (bios_data_area::keyboard_flags_3): bit 1 an E0
    // seen, bit 0 the E1 of a Pause whose code bytes are still to come.
    uint8_t prefix_marks() const {
        return data_.keyboard_flags_3 & (PREFIX_E0_SEEN | PREFIX_E1_SEEN);
    }
    // Shift, Ctrl and Alt up and no prefix pending; the lock states stay
    // as they are.
    void release_modifiers();

  private:
    static constexpr uint8_t RIGHT_SHIFT_HELD = 0x01, LEFT_SHIFT_HELD = 0x02, CTRL_HELD = 0x04,
                             ALT_HELD = 0x08, NUM_LOCK_ON = 0x20, CAPS_LOCK_ON = 0x40;
    static constexpr uint8_t LEFT_CTRL_HELD = 0x01, LEFT_ALT_HELD = 0x02;    // shift_flags_2
    static constexpr uint8_t RIGHT_CTRL_HELD = 0x04, RIGHT_ALT_HELD = 0x08;  // keyboard_flags_3

    // A held bit of `flags` set or cleared; Ctrl and Alt in shift_flags
    // follow their left and right keys.
    void hold(uint8_t& flags, uint8_t bit, bool held);
    void make(uint8_t code, bool extended);
    // The code stored for a main-block key under layout_; 0 for none.
    uint16_t layout_code(uint8_t code, const bios_key_codes& row) const;
    void alt_released();
    void store(uint16_t code);

    std::deque<uint16_t> buffer_;
    const keyboard_layout* layout_ = nullptr;
    // The BIOS's own bytes, where it keeps its shift states, its prefix
    // marks and the number typed with Alt on the keypad (alt_keypad: Alt
    // held with keypad digits types the character of that number when Alt
    // is let go).
    bios_data_area& data_;
    int pause_bytes_left_ = 0;
    bool alt_number_typed_ = false;
};

}  // namespace model
