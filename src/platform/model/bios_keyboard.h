// What a PC BIOS's keyboard handler at vector 9 does with each set-1 byte:
// tracks Shift, Ctrl, Alt, Caps Lock and Num Lock and puts the key's code
// into the 15-key type-ahead buffer, as an enhanced (101-key) BIOS keeps
// it: the scan code in the high byte, the character in the low byte, with
// the enhanced-only marks (low byte F0, or E0 for a grey key) that the
// plain keyboard read, which DOS's console input uses, translates or drops.
#pragma once

#include <cstdint>
#include <deque>

namespace model {

struct buffered_key {
    uint8_t character;
    uint8_t scan;
};

class bios_keyboard {
  public:
    static constexpr std::size_t BUFFER_KEYS = 15;

    void handle_byte(uint8_t byte);

    // The plain read (int 16h function 0): keys only an enhanced read
    // returns are dropped on the way, grey keys lose their E0 mark.
    bool has_key() const;
    buffered_key peek() const;
    buffered_key pop();

    bool shift() const { return left_shift_ || right_shift_; }
    bool ctrl() const { return left_ctrl_ || right_ctrl_; }
    bool alt() const { return left_alt_ || right_alt_; }

    // The shift-state byte as the BIOS keeps it at 0040:0017: bit 0 Right
    // Shift, 1 Left Shift, 2 Ctrl, 3 Alt held; 5 Num Lock, 6 Caps Lock on.
    uint8_t shift_flags() const;
    // The prefix marks as the BIOS keeps them at 0040:0096: bit 1 an E0
    // seen, bit 0 the E1 of a Pause whose code bytes are still to come.
    uint8_t prefix_marks() const;
    // Shift, Ctrl and Alt up and no prefix pending; the lock states stay
    // as they are.
    void release_modifiers();

  private:
    void make(uint8_t code, bool extended);
    void alt_released();
    void store(uint16_t code);

    std::deque<uint16_t> buffer_;
    bool left_shift_ = false;
    bool right_shift_ = false;
    bool left_ctrl_ = false;
    bool right_ctrl_ = false;
    bool left_alt_ = false;
    bool right_alt_ = false;
    bool caps_lock_ = false;
    bool num_lock_ = false;
    bool e0_ = false;
    int pause_bytes_left_ = 0;
    // Alt held with keypad digits types the character of that number
    // when Alt is let go.
    uint8_t alt_number_ = 0;
    bool alt_number_typed_ = false;
};

}  // namespace model
