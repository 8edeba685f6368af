// The modeled PC behind the platform interface on the host: the devices the
// utility touches, wired as on a PC, with each test building a fresh one.
//
// Keyboard bytes are interrupts: they wait in the keyboard controller and
// are delivered at interrupt points (every platform call, every byte the
// console writes, every pass of a busy wait), one handler run per byte, run
// to completion, to whatever vector 9 holds, and only while the interrupt
// flag is set, the interrupt controller has had its end-of-interrupt and
// its mask lets IRQ 1 through. The platform calls reach the machine of the
// binding made around it (platform/model/machine_binding.h).
//
// DOS's console calls look for a Ctrl-C as MS-DOS does, on the input-status
// test and on output, and act on it through int 23h: DOS's own handler ends
// the program, with whatever it had hooked still hooked.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/model/bios_keyboard.h"
#include "platform/model/devices.h"
#include "platform/model/host_files.h"
#include "platform/model/text_screen.h"
#include "platform/platform.h"

namespace model {

class machine;

// Where new input comes from when the program waits with nothing pending:
// a scenario script, or the user's terminal.
class input_source {
  public:
    virtual ~input_source() = default;
    // Queue at least one keyboard byte, or throw if none can ever come.
    virtual void wait_for_input(machine& pc) = 0;
    // Queue every keyboard byte that has already come, without waiting:
    // the program asks whether a key waits, and on a PC every key typed
    // by then would be in the BIOS's buffer.
    virtual void poll_input(machine& pc) { (void)pc; }
};

enum class point_kind { platform_call, console_byte, busy_wait, between_accesses };

struct port_write {
    uint16_t port;
    uint8_t value;
    bool operator==(const port_write&) const = default;
};

// One step of the processor as the devices and the interrupt flag see it.
// `interrupt` is the entry into vector 9 for the byte in `value` (the
// processor clears the interrupt flag on the way in); `iret` the return.
enum class event_kind : uint8_t { port_in, port_out, cli, sti, interrupt, iret };

struct event {
    event_kind kind;
    uint16_t port = 0;
    uint8_t value = 0;
    bool operator==(const event&) const = default;
};

// The program was ended by DOS, as its default break handler does when a
// break request is acted on. Whatever the program had hooked stays hooked.
class program_stopped : public std::runtime_error {
  public:
    program_stopped() : std::runtime_error("stopped by a break request (Ctrl-C)") {}
};

// The BIOS data area as a PC's BIOS leaves it: 80x25 colour text, mode 3.
bios_data_area power_on_bios_data();

class machine {
  public:
    machine() = default;
    machine(const machine&) = delete;
    machine& operator=(const machine&) = delete;

    // --- devices, open to tests --------------------------------------------
    text_screen screen;
    // The BIOS's variables, as the DOS build reads them at 0040h: the
    // keyboard's shift states and prefix marks, the video mode, its
    // columns and the CRT controller's port.
    bios_data_area bios_data = power_on_bios_data();
    bios_keyboard bios{bios_data};
    host_files files;
    interrupt_controller pic;
    keyboard_controller keyboard;
    // The keyboard that feeds the controller: tests press and release its
    // keys, the terminal frontend hands over bytes it has decoded.
    physical_keyboard keys;
    crt_controller crtc;
    vector_table vectors;
    // The CRT controller answers at 3D4h/3D5h in colour modes and at
    // 3B4h/3B5h in the mono mode 7, where the BIOS data area says.
    uint16_t crtc_port() const { return bios_data.crtc_port; }
    // What the BIOS's mode set does: its variables set for the mode, the
    // screen cleared, the cursor at the top left with the mode's shape.
    void set_video_mode(uint8_t mode);
    bool interrupts_enabled = true;
    // The character that is a break request (Ctrl-C on DOS; a terminal's
    // interrupt character, 0 for none). DOS looks for it where the program
    // writes to the console or asks whether a key waits; with
    // key_reads_check_break it looks on every key read too, as DOS's
    // function 08h does: a terminal's user expects the interrupt character
    // to end a program that waits for a key.
    uint8_t break_character = 0x03;
    // The code page DOS reports (function 6601h). The modeled screen holds
    // code page 437 bytes, whatever the number.
    uint16_t code_page = 437;
    bool key_reads_check_break = false;

    // Every port access, change of the interrupt flag and keyboard interrupt,
    // in order, kept only while record_events is set: a test turns it on,
    // while an interactive run, which may be typed at without end, keeps
    // nothing.
    bool record_events = false;
    std::vector<event> events;
    std::vector<port_write> port_writes() const;

    bool cursor_visible() const { return crtc.cursor_visible(); }
    int eoi_count() const { return pic.eoi_count; }

    // --- keyboard ------------------------------------------------------------
    void queue_keyboard_bytes(std::span<const uint8_t> bytes) { keyboard.queue(bytes); }
    void press_key(const physical_key& key) { keyboard.queue(keys.press(key)); }
    void release_key(const physical_key& key) { keyboard.queue(keys.release(key)); }
    // The keyboard's typematic repeat, once; false when no key repeats.
    bool repeat_key() {
        auto bytes = keys.repeat();
        keyboard.queue(bytes);
        return !bytes.empty();
    }
    // Bytes in the keyboard controller, not yet delivered.
    std::size_t pending_bytes() const { return keyboard.pending(); }

    input_source* input = nullptr;
    // Called at every interrupt point before pending bytes are delivered, so
    // a test can place a byte exactly.
    std::function<void(point_kind)> on_interrupt_point;

    // --- what the platform interface calls -----------------------------------
    uint8_t port_in(uint16_t port);
    void port_out(uint16_t port, uint8_t value);
    void disable_interrupts();
    void enable_interrupts();
    void interrupt_point(point_kind kind);
    void busy_wait_pass();
    platform::far_pointer interrupt_entry(void (*handler)()) { return vectors.entry_for(handler); }
    uint8_t dos_read_key();
    uint8_t dos_key_waiting();
    void dos_write(const char* bytes, uint16_t count);

  private:
    void deliver_pending();
    void run_keyboard_vector();
    void bios_keyboard_handler();
    void wait_for_input();
    void check_for_break();
    void record(event e);

    bool delivering_ = false;
    uint64_t delivered_ = 0;
    uint64_t delivered_at_last_pass_ = 0;
    bool extended_waiting_ = false;
    uint8_t extended_code_ = 0;
};

}  // namespace model
