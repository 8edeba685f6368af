// The platform interface on a real PC under MS-DOS: ports, the video BIOS
// (int 10h) and DOS services (int 21h), in a tiny-model .COM program where
// CS = DS = ES = SS.
#include "platform/bios_data_area.h"
#include "platform/dos/dos_services.h"
#include "platform/dos/dos_vectors.h"
#include "platform/pc_ports.h"
#include "platform/platform.h"

extern "C" {
// interrupt_entry.S
void dos_keyboard_entry();
extern void (*dos_keyboard_handler)();
// intercept_entry.S: the program's intercept, and the int 15h handler it
// replaced, which dos_exit (start.S) puts back.
extern bool (*dos_keyboard_intercept)(uint8_t);
extern uint32_t dos_intercept_next;
// Set while break requests are ignored; int 23h is the program's for the
// whole run (start.S).
extern volatile uint8_t dos_breaks_ignored;
}

namespace {

using vectors::code_offset;
using vectors::code_segment;

using dos_services::call;
using dos_services::near;
using dos_services::registers;

}  // namespace

namespace platform {

uint8_t port_in(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

void port_out(uint16_t port, uint8_t value) {
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

void disable_interrupts() {
    asm volatile("cli" ::: "memory");
}

void enable_interrupts() {
    asm volatile("sti" ::: "memory");
}

// Interrupts really arrive between any two instructions: nothing to do.
void interrupt_point() {
    asm volatile("" ::: "memory");
}
void busy_wait_pass() {
    asm volatile("" ::: "memory");
}

// Through DOS's get-vector service (21h/35h), as set_keyboard_vector sets it.
far_pointer get_keyboard_vector() {
    uint16_t offset, segment;
    asm volatile(
        "pushw %%es\n\t"
        "int $0x21\n\t"
        "movw %%es, %1\n\t"
        "popw %%es"
        : "=b"(offset), "=r"(segment)
        : "a"(static_cast<uint16_t>(0x3500 | KEYBOARD_VECTOR))
        : "memory");
    return {offset, segment};
}

// set_keyboard_vector is in interrupt_entry.S.

bool keyboard_captured() {
    return get_keyboard_vector() == far_pointer{code_offset(&dos_keyboard_entry), code_segment()};
}

void ignore_break_requests() {
    dos_breaks_ignored = 1;
}

void restore_break_requests() {
    dos_breaks_ignored = 0;
}

// The BIOS's held-key bits, with every state beside them kept:
// shift_flags' bits 0-3 (Right Shift, Left Shift, Ctrl, Alt down) below the
// lock states; shift_flags_2 all but the pause state (Left Ctrl, Left Alt,
// SysReq down, and Scroll Lock, Num Lock, Caps Lock and Insert down, whose
// next press the BIOS would otherwise take for a repeat and not toggle);
// keyboard_flags_3's bits 0-3 (an E1 or E0 prefix pending, Right Ctrl,
// Right Alt down) below the keyboard type. Each AND is one instruction, so
// the BIOS's keyboard handler, back on vector 9, cannot run in the middle
// of one.
bool release_held_modifiers() {
    uint8_t marks;
    asm volatile(
        "pushw %%es\n\t"
        "pushw %1\n\t"
        "popw %%es\n\t"
        "movb %%es:%c2, %0\n\t"
        "andb %3, %%es:%c4\n\t"
        "andb %5, %%es:%c6\n\t"
        "andb %7, %%es:%c2\n\t"
        "popw %%es"
        : "=q"(marks)
        : "i"(BIOS_DATA_SEGMENT), "i"(offsetof(bios_data_area, keyboard_flags_3)),
          "i"(static_cast<uint8_t>(~HELD_SHIFT_CTRL_ALT)),
          "i"(offsetof(bios_data_area, shift_flags)), "i"(PAUSE_STATE),
          "i"(offsetof(bios_data_area, shift_flags_2)),
          "i"(static_cast<uint8_t>(~PREFIX_AND_RIGHT_KEYS))
        : "memory", "cc");
    return (marks & PREFIX_E0_SEEN) != 0;
}

// Straight into the vector table, with interrupts off: the old handler is
// kept before the new one can be called, and no keyboard interrupt finds
// half a vector.
void hook_keyboard_intercept(bool (*intercept)(uint8_t byte)) {
    dos_keyboard_intercept = intercept;
    asm volatile(
        "pushw %%es\n\t"
        "pushfw\n\t"
        "cli\n\t"
        "pushw $0\n\t"
        "popw %%es\n\t"
        "movl %%es:%c[offset], %%eax\n\t"
        "movl %%eax, dos_intercept_next\n\t"
        "movw $dos_intercept_entry, %%es:%c[offset]\n\t"
        "movw %%cs, %%es:%c[segment]\n\t"
        "popfw\n\t"
        "popw %%es"
        :
        : [offset] "i"(vector_offset(KEYBOARD_INTERCEPT_VECTOR)),
          [segment] "i"(vector_offset(KEYBOARD_INTERCEPT_VECTOR) + 2)
        : "eax", "memory");
}

// CS pushed above the entry's offset and taken back as one doubleword: the
// compiler builds the pair with shifts and ORs of 32-bit registers.
far_pointer interrupt_entry(void (*handler)()) {
    dos_keyboard_handler = handler;
    uint32_t entry;
    asm("pushw %%cs\n\t"
        "pushw %1\n\t"
        "popl %0"
        : "=r"(entry)
        : "i"(&dos_keyboard_entry));
    return __builtin_bit_cast(far_pointer, entry);
}

// The video BIOS preserves what it does not answer in, except AX, which
// some BIOSes change for any function.
uint8_t bios_attribute_at_cursor() {
    uint16_t ax = 0x0800;
    asm volatile("int $0x10" : "+a"(ax) : "b"(0) : "memory", "cc");
    return static_cast<uint8_t>(ax >> 8);
}

// Every row the screen has: an EGA's or VGA's BIOS keeps the last row's
// number at 0040:0084 (42 or 49 with the 8x8 font); older ones leave 0
// there, and have 25. Scrolling destroys BP on some BIOSes (the first PC's
// among them), and one known BIOS clears DS. The constants are loaded in the
// asm: the compiler would load each as a 32-bit immediate.
void bios_clear_window(uint8_t attribute) {
    asm volatile(
        "movb %%bl, %%bh\n\t"
        "movw $0x0600, %%ax\n\t"
        "xorw %%cx, %%cx\n\t"
        "movb $0x4F, %%dl\n\t"
        "pushw %%ds\n\t"
        "pushw $0x40\n\t"
        "popw %%ds\n\t"
        "movb 0x84, %%dh\n\t"
        "cmpb $24, %%dh\n\t"
        "jae 1f\n\t"
        "movb $24, %%dh\n"
        "1:\tint $0x10\n\t"
        "popw %%ds"
        : "+b"(attribute)
        :
        : "ax", "cx", "dx", "bp", "memory", "cc");
}

void bios_set_cursor(uint8_t row, uint8_t column) {
    uint16_t ax = 0x0200;
    asm volatile("int $0x10"
                 : "+a"(ax)
                 : "b"(0), "d"(static_cast<uint16_t>(row << 8 | column))
                 : "memory", "cc");
}

// Function 1Ah (read display combination) answers AL = 1Ah on VGA-class
// BIOSes, with the active display's code in BL; 08h is a VGA with a colour
// display, whose CRT controller sits at 3D4h and can be read back.
bool video_is_vga_class() {
    uint16_t ax = 0x1A00, bx = 0;
    asm volatile("int $0x10" : "+a"(ax), "+b"(bx) : : "memory", "cc");
    return static_cast<uint8_t>(ax) == 0x1A && static_cast<uint8_t>(bx) == 0x08;
}

namespace {
template <size_t OFFSET>
uint16_t bios_data_word() {
    uint16_t value;
    asm volatile(
        "pushw %%es\n\t"
        "pushw %1\n\t"
        "popw %%es\n\t"
        "movw %%es:%c2, %0\n\t"
        "popw %%es"
        : "=r"(value)
        : "i"(BIOS_DATA_SEGMENT), "i"(OFFSET)
        : "memory");
    return value;
}
}  // namespace

uint16_t bios_cursor_shape() {
    return bios_data_word<offsetof(bios_data_area, cursor_shape)>();
}

uint16_t bios_crtc_port() {
    return bios_data_word<offsetof(bios_data_area, crtc_port)>();
}

// BH answers the active page.
uint16_t bios_video_mode() {
    uint16_t ax = 0x0F00;
    asm volatile("int $0x10" : "+a"(ax) : : "bx", "memory", "cc");
    return ax;
}

// Some BIOSes change more than AX on a mode set.
void bios_set_video_mode(uint8_t mode) {
    uint16_t ax = mode;
    asm volatile(
        "pushw %%ds\n\t"
        "int $0x10\n\t"
        "popw %%ds"
        : "+a"(ax)
        :
        : "bx", "cx", "dx", "si", "di", "bp", "memory", "cc");
}

void bios_set_cursor_shape(uint16_t shape) {
    uint16_t ax = 0x0100;
    asm volatile("int $0x10" : "+a"(ax) : "c"(shape) : "memory", "cc");
}

void dos_write(const char* bytes, uint16_t count) {
    registers r{0x4000, 1, count, near(bytes)};
    call(r);
}

// dos_read_key and dos_key_waiting are in interrupt_entry.S: a break
// request that DOS acts on inside either ends the run there.

uint16_t dos_code_page() {
    uint16_t ax = 0x6601, bx;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=b"(bx), "=@ccc"(failed) : : "dx", "memory");
    return failed ? 437 : bx;
}

}  // namespace platform

// The compiler may call these for copies and clears of small structures.
extern "C" void* memcpy(void* to, const void* from, unsigned long count) {
    auto* d = static_cast<uint8_t*>(to);
    auto* s = static_cast<const uint8_t*>(from);
    while (count-- > 0) *d++ = *s++;
    return to;
}

extern "C" void* memset(void* to, int value, unsigned long count) {
    auto* d = static_cast<uint8_t*>(to);
    while (count-- > 0) *d++ = static_cast<uint8_t>(value);
    return to;
}
