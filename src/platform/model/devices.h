// The small devices of the modeled PC, each with its own state;
// the machine (machine.h) owns one of each and wires them together.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <utility>
#include <vector>

#include "platform/model/physical_keys.h"
#include "platform/pc_ports.h"
#include "platform/platform.h"

namespace model {

// The 8259 interrupt controller, as far as IRQ 1 goes: its mask register
// (port 21h) and its in-service bit, which a non-specific end of interrupt
// (20h to port 20h) clears.
class interrupt_controller {
  public:
    // With the mask's bit 1 set, or IRQ 1 still in service, a keyboard byte
    // waits, whatever the interrupt flag.
    bool irq1_deliverable() const { return !irq1_in_service && (mask & KEYBOARD_IRQ_BIT) == 0; }
    void start_irq1() { irq1_in_service = true; }
    void end_of_interrupt() {
        irq1_in_service = false;
        ++eoi_count;
    }

    uint8_t mask = 0x00;
    bool irq1_in_service = false;
    int eoi_count = 0;
};

// The keyboard and its controller: the bytes the keyboard has sent and the
// controller not yet passed on, the last byte passed on (port 60h), and
// the system control port (61h), whose bit 7 acknowledges a byte.
class keyboard_controller {
  public:
    void queue(std::span<const uint8_t> bytes) {
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    }
    std::size_t pending() const { return pending_.size(); }
    // The next byte moves to the data port.
    uint8_t take_next() {
        data = pending_.front();
        pending_.pop_front();
        return data;
    }

    uint8_t data = 0;            // port 60h
    uint8_t system_control = 0;  // port 61h

  private:
    std::deque<uint8_t> pending_;
};

// The keyboard itself, the keys under a person's fingers: which are down,
// the bytes each sends going down and coming up (the physical-key table's),
// and its typematic repeat, which sends the make code of the key pressed
// last again for as long as that key stays down. A key pressed before it
// does not start repeating again when the last one comes up, as on a PC
// keyboard. Each call answers the bytes the keyboard sends its controller.
class physical_keyboard {
  public:
    std::vector<uint8_t> press(const physical_key& key) {
        if (!is_down(key)) down_.push_back(key.name);
        repeating_ = key.name;
        return make_bytes(key);
    }
    std::vector<uint8_t> release(const physical_key& key) {
        std::erase(down_, key.name);
        if (repeating_ == key.name) repeating_ = {};
        return break_bytes(key);
    }
    // One typematic repeat: nothing when no key repeats.
    std::vector<uint8_t> repeat() const {
        if (repeating_.empty()) return {};
        return make_bytes(*key_by_name(repeating_));
    }
    bool is_down(const physical_key& key) const {
        for (auto name : down_)
            if (name == key.name) return true;
        return false;
    }
    // The key that repeats while it is down; empty for none.
    std::string_view repeating() const { return repeating_; }

  private:
    std::vector<std::string_view> down_;
    std::string_view repeating_;
};

// The CRT controller's registers behind its index and data ports.
class crt_controller {
  public:
    crt_controller() { set_cursor_shape(0x0D, 0x0E); }
    uint8_t read_data() const { return registers[index & 0x1F]; }
    void write_data(uint8_t value) { registers[index & 0x1F] = value; }
    void set_cursor_shape(uint8_t start, uint8_t end) {
        registers[CRTC_CURSOR_START] = start;
        registers[CRTC_CURSOR_END] = end;
    }
    bool cursor_visible() const { return (registers[CRTC_CURSOR_START] & CRTC_CURSOR_OFF) == 0; }

    uint8_t index = 0;
    uint8_t registers[0x20] = {};
};

// The interrupt vectors the program touches, and the program's interrupt
// entries: a far address in the program for each handler it hooks.
class vector_table {
  public:
    static constexpr platform::far_pointer BIOS_KEYBOARD_HANDLER = {0xE987, 0xF000};
    // DOS's own int 23h handler, which ends the running program.
    static constexpr platform::far_pointer DOS_BREAK_HANDLER = {0x0348, 0x0070};
    using handler_function = void (*)();

    // The far address of the program's entry for `handler`, made on first use.
    platform::far_pointer entry_for(handler_function handler);
    // The program's handler at an entry's address, or null.
    handler_function handler_at(platform::far_pointer address) const;

    platform::far_pointer keyboard = BIOS_KEYBOARD_HANDLER;   // vector 9
    platform::far_pointer break_handler = DOS_BREAK_HANDLER;  // int 23h
    // What int 15h function 4Fh runs for each byte the BIOS's keyboard
    // handler reads, before it acts on it: true drops the byte. Null: the
    // BIOS's own answer, which keeps every byte.
    bool (*keyboard_intercept)(uint8_t byte) = nullptr;

  private:
    std::vector<std::pair<platform::far_pointer, handler_function>> entries_;
};

}  // namespace model
