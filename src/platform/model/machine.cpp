#include "platform/model/machine.h"

#include <stdexcept>

#include "platform/pc_ports.h"

namespace model {

namespace {

// Where the program's interrupt entries live in the model's address space.
constexpr uint16_t PROGRAM_SEGMENT = 0x0B70;

}  // namespace

platform::far_pointer vector_table::entry_for(handler_function handler) {
    for (const auto& [address, known] : entries_)
        if (known == handler) return address;
    platform::far_pointer address = {static_cast<uint16_t>(0x0100 + 0x10 * entries_.size()),
                                     PROGRAM_SEGMENT};
    entries_.emplace_back(address, handler);
    return address;
}

vector_table::handler_function vector_table::handler_at(platform::far_pointer address) const {
    for (const auto& [known, handler] : entries_)
        if (known == address) return handler;
    return nullptr;
}

void machine::record(event e) {
    if (record_events) events.push_back(e);
}

std::vector<port_write> machine::port_writes() const {
    std::vector<port_write> writes;
    for (const event& e : events)
        if (e.kind == event_kind::port_out) writes.push_back({e.port, e.value});
    return writes;
}

namespace {

// Modes 0 and 1 are 40-column text, 4, 5, 0Dh and 13h 40-column graphics.
uint16_t columns_of(uint8_t mode) {
    for (uint8_t narrow : {0x00, 0x01, 0x04, 0x05, 0x0D, 0x13})
        if (mode == narrow) return 40;
    return 80;
}

void set_mode_variables(bios_data_area& data, uint8_t mode) {
    data.video_mode = mode;
    data.video_columns = columns_of(mode);
    data.crtc_port = mode == 7 ? CRTC_MONO_INDEX : CRTC_COLOUR_INDEX;
    data.rows_less_one = 24;
}

}  // namespace

bios_data_area power_on_bios_data() {
    bios_data_area data{};
    set_mode_variables(data, 3);
    return data;
}

void machine::set_video_mode(uint8_t mode) {
    set_mode_variables(bios_data, mode & 0x7F);
    screen.clear(0x07);
    screen.set_cursor(0, 0);
    // As a VGA BIOS sets them: scan lines 13-14 of a 16-line cell, 11-12
    // of the mono mode's 14-line cell.
    if (bios_data.video_mode == 7)
        crtc.set_cursor_shape(0x0B, 0x0C);
    else
        crtc.set_cursor_shape(0x0D, 0x0E);
}

uint8_t machine::port_in(uint16_t port) {
    uint8_t value = 0xFF;
    if (port == crtc_port())
        value = crtc.index;
    else if (port == crtc_port() + 1)
        value = crtc.read_data();
    else if (port == KEYBOARD_DATA)
        value = keyboard.data;
    else if (port == SYSTEM_CONTROL)
        value = keyboard.system_control;
    else if (port == PIC_MASK)
        value = pic.mask;
    record({event_kind::port_in, port, value});
    return value;
}

void machine::port_out(uint16_t port, uint8_t value) {
    record({event_kind::port_out, port, value});
    switch (port) {
        case SYSTEM_CONTROL:
            keyboard.system_control = value;
            break;
        case PIC_COMMAND:
            if (value == NON_SPECIFIC_EOI) pic.end_of_interrupt();
            break;
        case PIC_MASK:
            pic.mask = value;
            break;
        default:
            break;
    }
    if (port == crtc_port()) crtc.index = value;
    if (port == crtc_port() + 1) crtc.write_data(value);
}

void machine::disable_interrupts() {
    record({event_kind::cli});
    interrupts_enabled = false;
}

void machine::enable_interrupts() {
    record({event_kind::sti});
    interrupts_enabled = true;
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
    while (interrupts_enabled && pic.irq1_deliverable() && keyboard.pending() > 0) {
        uint8_t byte = keyboard.take_next();
        pic.start_irq1();
        ++delivered_;
        // The processor clears the interrupt flag on entry; iret restores it.
        record({event_kind::interrupt, 0, byte});
        interrupts_enabled = false;
        run_keyboard_vector();
        interrupts_enabled = true;
        record({event_kind::iret});
    }
    delivering_ = false;
}

void machine::run_keyboard_vector() {
    if (vectors.keyboard == vector_table::BIOS_KEYBOARD_HANDLER) {
        bios_keyboard_handler();
        return;
    }
    auto handler = vectors.handler_at(vectors.keyboard);
    if (handler == nullptr)
        throw std::logic_error("vector 9 points at no handler: the PC would crash here");
    handler();
}

// What DOS does on the console calls that look for a break (function 0Bh,
// and output to the console): a Ctrl-C at the head of the BIOS buffer is
// taken out, echoed, and int 23h is called. DOS's own handler ends the
// program; a handler that returns lets the call go on as if nothing came.
void machine::check_for_break() {
    while (break_character != 0 && bios.has_key() && bios.peek().character == break_character) {
        bios.pop();
        for (char c : {'^', 'C', '\r', '\n'}) screen.teletype(static_cast<uint8_t>(c));
        if (vectors.break_handler == vector_table::DOS_BREAK_HANDLER) throw program_stopped();
        auto handler = vectors.handler_at(vectors.break_handler);
        if (handler == nullptr)
            throw std::logic_error("int 23h points at no handler: the PC would crash here");
        handler();
    }
}

// As an AT BIOS: the byte is offered to the keyboard intercept first.
void machine::bios_keyboard_handler() {
    uint8_t byte = port_in(KEYBOARD_DATA);
    if (vectors.keyboard_intercept == nullptr || !vectors.keyboard_intercept(byte))
        bios.handle_byte(byte);
    port_out(PIC_COMMAND, NON_SPECIFIC_EOI);
}

void machine::wait_for_input() {
    if (input == nullptr) throw std::runtime_error("the program waits for a key that never comes");
    input->wait_for_input(*this);
}

void machine::busy_wait_pass() {
    interrupt_point(point_kind::busy_wait);
    // The program waits for a person only once it has had a pass in which
    // to look at every byte handled since its previous pass.
    if (delivered_ == delivered_at_last_pass_ && keyboard.pending() == 0) wait_for_input();
    delivered_at_last_pass_ = delivered_;
}

uint8_t machine::dos_read_key() {
    interrupt_point(point_kind::platform_call);
    if (extended_waiting_) {
        extended_waiting_ = false;
        return extended_code_;
    }
    for (;;) {
        while (!bios.has_key()) {
            if (keyboard.pending() == 0) wait_for_input();
            interrupt_point(point_kind::platform_call);
        }
        if (!key_reads_check_break) break;
        // A break handler that returns has taken the break character out.
        check_for_break();
        if (bios.has_key()) break;
    }
    buffered_key key = bios.pop();
    if (key.character == 0) {
        extended_waiting_ = true;
        extended_code_ = key.scan;
    }
    return key.character;
}

uint8_t machine::dos_key_waiting() {
    if (input != nullptr) input->poll_input(*this);
    interrupt_point(point_kind::platform_call);
    check_for_break();
    return extended_waiting_ || bios.has_key() ? 0xFF : 0x00;
}

void machine::dos_write(const char* bytes, uint16_t count) {
    interrupt_point(point_kind::platform_call);
    check_for_break();
    for (uint16_t i = 0; i < count; ++i) {
        interrupt_point(point_kind::console_byte);
        screen.teletype(static_cast<uint8_t>(bytes[i]));
    }
}

}  // namespace model
