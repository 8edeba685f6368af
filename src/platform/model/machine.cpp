#include "platform/model/machine.h"

#include <algorithm>
#include <stdexcept>

namespace model {

namespace {

machine* current_machine = nullptr;

constexpr uint16_t KEYBOARD_DATA = 0x60;
constexpr uint16_t SYSTEM_CONTROL = 0x61;
constexpr uint16_t PIC_COMMAND = 0x20;
constexpr uint16_t CRTC_INDEX = 0x3D4;
constexpr uint16_t CRTC_DATA = 0x3D5;
constexpr uint8_t NON_SPECIFIC_EOI = 0x20;
// Where the program's interrupt entries live in the model's address space.
constexpr uint16_t PROGRAM_SEGMENT = 0x0B70;

}  // namespace

machine::machine() : previous_(current_machine) {
    // Cursor on scan lines 13-14, as the BIOS sets it for 80x25 colour text.
    crtc_registers[CURSOR_START_REGISTER] = 0x0D;
    crtc_registers[0x0B] = 0x0E;
    current_machine = this;
}

machine::~machine() {
    current_machine = previous_;
}

machine& machine::current() {
    if (current_machine == nullptr) throw std::logic_error("no modeled PC is running");
    return *current_machine;
}

int machine::eoi_count() const {
    return static_cast<int>(std::count(port_writes.begin(), port_writes.end(),
                                       port_write{PIC_COMMAND, NON_SPECIFIC_EOI}));
}

void machine::queue_keyboard_bytes(std::span<const uint8_t> bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
}

uint8_t machine::port_in(uint16_t port) {
    switch (port) {
        case KEYBOARD_DATA:
            return keyboard_data_;
        case SYSTEM_CONTROL:
            return system_control;
        case CRTC_INDEX:
            return crtc_index_;
        case CRTC_DATA:
            return crtc_registers[crtc_index_ & 0x1F];
        default:
            return 0xFF;
    }
}

void machine::port_out(uint16_t port, uint8_t value) {
    port_writes.push_back({port, value});
    switch (port) {
        case SYSTEM_CONTROL:
            system_control = value;
            break;
        case PIC_COMMAND:
            if (value == NON_SPECIFIC_EOI) irq1_in_service = false;
            break;
        case CRTC_INDEX:
            crtc_index_ = value;
            break;
        case CRTC_DATA:
            crtc_registers[crtc_index_ & 0x1F] = value;
            break;
        default:
            break;
    }
}

void machine::interrupt_point(point_kind kind) {
    if (on_interrupt_point && !delivering_) on_interrupt_point(kind);
    deliver_pending();
}

void machine::deliver_pending() {
    // A handler runs to completion: interrupt points inside it (its own
    // port accesses) deliver nothing more until it has returned.
    if (delivering_) return;
    delivering_ = true;
    while (interrupts_enabled && !irq1_in_service && !pending_.empty()) {
        keyboard_data_ = pending_.front();
        pending_.pop_front();
        irq1_in_service = true;
        ++delivered_;
        // The processor clears the interrupt flag on entry; iret restores it.
        interrupts_enabled = false;
        run_keyboard_vector();
        interrupts_enabled = true;
    }
    delivering_ = false;
}

void machine::run_keyboard_vector() {
    if (keyboard_vector == BIOS_KEYBOARD_HANDLER) {
        bios_keyboard_handler();
        return;
    }
    for (const auto& [address, handler] : entries_) {
        if (address == keyboard_vector) {
            handler();
            return;
        }
    }
    throw std::logic_error("vector 9 points at no handler: the PC would crash here");
}

void machine::bios_keyboard_handler() {
    bios.handle_byte(port_in(KEYBOARD_DATA));
    port_out(PIC_COMMAND, NON_SPECIFIC_EOI);
}

platform::far_pointer machine::interrupt_entry(void (*handler)()) {
    for (const auto& [address, known] : entries_)
        if (known == handler) return address;
    platform::far_pointer address = {static_cast<uint16_t>(0x0100 + 0x10 * entries_.size()),
                                     PROGRAM_SEGMENT};
    entries_.emplace_back(address, handler);
    return address;
}

void machine::wait_for_input() {
    if (input == nullptr) throw std::runtime_error("the program waits for a key that never comes");
    input->wait_for_input(*this);
}

void machine::busy_wait_pass() {
    uint64_t before = delivered_;
    interrupt_point(point_kind::busy_wait);
    if (delivered_ == before && pending_.empty()) wait_for_input();
}

uint8_t machine::dos_read_key() {
    interrupt_point(point_kind::platform_call);
    if (extended_waiting_) {
        extended_waiting_ = false;
        return extended_code_;
    }
    while (!bios.has_key()) {
        if (pending_.empty()) wait_for_input();
        interrupt_point(point_kind::platform_call);
    }
    buffered_key key = bios.pop();
    if (key.character == 0) {
        extended_waiting_ = true;
        extended_code_ = key.scan;
    }
    return key.character;
}

uint8_t machine::dos_key_waiting() {
    interrupt_point(point_kind::platform_call);
    return extended_waiting_ || bios.has_key() ? 0xFF : 0x00;
}

void machine::dos_write(const char* bytes, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        interrupt_point(point_kind::console_byte);
        screen.teletype(static_cast<uint8_t>(bytes[i]));
    }
}

}  // namespace model
