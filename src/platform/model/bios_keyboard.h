// What a PC BIOS's keyboard handler at vector 9 does with each set-1 byte:
// tracks Shift, Ctrl, Alt, Caps Lock and Num Lock and puts (character,
// scan code) pairs into the 15-key type-ahead buffer. Keys without a
// character code are stored with character 0.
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

    bool has_key() const { return !buffer_.empty(); }
    buffered_key peek() const { return buffer_.front(); }
    buffered_key pop();

    bool shift() const { return left_shift_ || right_shift_; }

    // The shift-state byte as the BIOS keeps it at 0040:0017: bit 0 Right
    // Shift, 1 Left Shift, 2 Ctrl, 3 Alt held; 5 Num Lock, 6 Caps Lock on.
    uint8_t shift_flags() const;
    // Shift, Ctrl and Alt up; the lock states stay as they are.
    void release_modifiers();

  private:
    void make(uint8_t code, bool extended);
    void store(uint8_t character, uint8_t scan);

    std::deque<buffered_key> buffer_;
    bool left_shift_ = false;
    bool right_shift_ = false;
    bool ctrl_ = false;
    bool alt_ = false;
    bool caps_lock_ = false;
    bool num_lock_ = false;
    bool e0_ = false;
    int pause_bytes_left_ = 0;
};

}  // namespace model
