// The platform interface served by the modeled PC that is running.
#include "platform/model/machine.h"
#include "platform/model/machine_binding.h"
#include "platform/platform.h"

namespace platform {

namespace {
// Looks the machine up afresh on each call, so a nested binding takes effect at once; throws
// std::logic_error when none is bound.
model::machine& pc() {
    return model::machine_binding::current().pc;
}
// Most wrappers call this first, so that their own work sees whatever an interrupt handler taken
// here has changed.
void call_point() {
    pc().interrupt_point(model::point_kind::platform_call);
}

// The program's int 23h handler while breaks are ignored: it returns, and
// DOS carries on with the call that found the break.
void ignore_break() {}
// A reference into the current binding, so nested bindings each keep their own saved vector.
far_pointer& saved_break_vector() {
    return model::machine_binding::current().saved_break_vector;
}
}  // namespace

uint8_t port_in(uint16_t port) {
    call_point();
    return pc().port_in(port);
}

void port_out(uint16_t port, uint8_t value) {
    call_point();
    pc().port_out(port, value);
}

void disable_interrupts() {
    pc().disable_interrupts();
}

void enable_interrupts() {
    pc().enable_interrupts();
    // The point follows the enabling, so that an interrupt held back while they were off can be
    // taken before this returns.
    call_point();
}

void interrupt_point() {
    pc().interrupt_point(model::point_kind::between_accesses);
}

void busy_wait_pass() {
    pc().busy_wait_pass();
}

far_pointer get_keyboard_vector() {
    call_point();
    return pc().vectors.keyboard;
}

void set_keyboard_vector(far_pointer handler) {
    call_point();
    pc().vectors.keyboard = handler;
}

// Any address other than the BIOS handler's counts as captured. There is no call_point, as asking
// must not let a key in.
bool keyboard_captured() {
    return !(pc().vectors.keyboard == model::vector_table::BIOS_KEYBOARD_HANDLER);
}

void hook_keyboard_intercept(bool (*intercept)(uint8_t byte)) {
    call_point();
    pc().vectors.keyboard_intercept = intercept;
}

void ignore_break_requests() {
    call_point();
    // Saved before the next line overwrites it; restore_break_requests puts back just what is
    // stored here.
    saved_break_vector() = pc().vectors.break_handler;
    pc().vectors.break_handler = pc().interrupt_entry(&ignore_break);
}

// Needs an earlier ignore_break_requests on the same binding: until then the saved vector is
// 0000:0000.
void restore_break_requests() {
    call_point();
    pc().vectors.break_handler = saved_break_vector();
}

bool release_held_modifiers() {
    call_point();
    // Bit 1 marks an E0 just seen; it is read first because releasing the modifiers clears the
    // marks too.
    bool e0_seen = (pc().bios.prefix_marks() & 0x02) != 0;
    pc().bios.release_modifiers();
    return e0_seen;
}

far_pointer interrupt_entry(void (*handler)()) {
    return pc().interrupt_entry(handler);
}

uint8_t bios_attribute_at_cursor() {
    call_point();
    const auto& screen = pc().screen;
    // at() checks no bounds; the screen keeps its cursor inside the grid, which makes these
    // indexes valid.
    return screen.at(screen.cursor_row(), screen.cursor_column()).attribute;
}

void bios_clear_window(uint8_t attribute) {
    call_point();
    pc().screen.clear(attribute);
}

void bios_set_cursor(uint8_t row, uint8_t column) {
    call_point();
    pc().screen.set_cursor(row, column);
}

// The modeled PC has a VGA with a colour display.
bool video_is_vga_class() {
    call_point();
    return true;
}

uint16_t bios_crtc_port() {
    return pc().crtc_port();
}

uint16_t bios_video_mode() {
    call_point();
    const bios_data_area& data = pc().bios_data;
    // For example, 80 columns (50h) in mode 3 give 5003h.
    return static_cast<uint16_t>(data.video_columns << 8 | data.video_mode);
}

void bios_set_video_mode(uint8_t mode) {
    call_point();
    pc().set_video_mode(mode);
}

// As a VGA BIOS keeps it: the cursor start and end registers.
uint16_t bios_cursor_shape() {
    const auto& crtc = pc().crtc.registers;
    return static_cast<uint16_t>(crtc[CRTC_CURSOR_START] << 8 | crtc[CRTC_CURSOR_END]);
}

// Writes the same two registers that bios_cursor_shape reads. A shape of 2607h gives start 26h,
// whose bit 5 hides the cursor, and end 07h.
void bios_set_cursor_shape(uint16_t shape) {
    call_point();
    pc().crtc.registers[CRTC_CURSOR_START] = static_cast<uint8_t>(shape >> 8);
    pc().crtc.registers[CRTC_CURSOR_END] = static_cast<uint8_t>(shape);
}

void dos_write(const char* bytes, uint16_t count) {
    pc().dos_write(bytes, count);
}

uint8_t dos_read_key() {
    return pc().dos_read_key();
}

uint16_t dos_code_page() {
    call_point();
    return pc().code_page;
}

uint8_t dos_key_waiting() {
    return pc().dos_key_waiting();
}

file_status file_store(const char* name, const uint8_t* bytes, uint16_t count) {
    call_point();
    // Comes before the store, so that no break can end the run halfway through it, and is not
    // undone here: breaks stay ignored after the return.
    ignore_break_requests();
    return pc().files.store(name, bytes, count);
}

// The caller must test for null before printing. The texts are string literals, so the pointer
// stays valid for the whole run.
const char* own_file_status_text(file_status status) {
    switch (status) {
        case file_status::not_a_file:
            return "it is not an ordinary file";
        case file_status::broken_link:
            return "it is a link that leads nowhere";
        case file_status::name_in_several_cases:
            return "several files have that name in different cases";
        case file_status::holds_new:
            return "the disk failed, and again when the old bytes were put back: the file holds "
                   "the new record";
        case file_status::holds_neither:
            return "the disk failed, and again when the old bytes were put back: the file holds "
                   "neither record";
        case file_status::not_kept:
            return "the disk did not keep the record";
        case file_status::replaced_meanwhile:
            return "another file took its place while it was being written";
        default:
            return nullptr;
    }
}

}  // namespace platform
