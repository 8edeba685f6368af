// The platform interface on a real PC under MS-DOS: ports, the video BIOS
// (int 10h) and DOS services (int 21h), in a tiny-model .COM program where
// CS = DS = ES = SS.
#include "platform/platform.h"

extern "C" {
// interrupt_entry.S
void dos_keyboard_entry();
void dos_critical_error_entry();
extern void (*dos_keyboard_handler)();
}

namespace {

struct dos_result {
    uint16_t ax;
    bool failed;  // carry flag
};

// Offset of a code label in CS: the image is linked at its segment's 0100h.
uint16_t code_offset(void (*code)()) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(code));
}

uint16_t code_segment() {
    uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    return cs;
}

platform::file_status status_of(uint16_t dos_error) {
    switch (dos_error) {
        case 5:     // access denied
        case 0x13:  // write-protected disk (critical error answered Fail)
        case 0x20:  // sharing violation
            return platform::file_status::no_access;
        case 3:  // path not found
        case 4:  // too many open files
        default:
            return platform::file_status::io_error;
    }
}

struct far_vector {
    uint16_t offset, segment;
};

// DOS get-vector (function 35h) answers in ES:BX; the compiled code relies
// on ES = DS, so ES is put back at once.
far_vector get_vector(uint8_t number) {
    uint16_t bx, es;
    asm volatile(
        "pushw %%es\n\t"
        "int $0x21\n\t"
        "movw %%es, %1\n\t"
        "popw %%es"
        : "=b"(bx), "=r"(es)
        : "a"(static_cast<uint16_t>(0x3500 | number))
        : "memory", "cc");
    return {bx, es};
}

// Critical errors (write-protected or missing disk) come back as results
// while files are touched, instead of DOS's Abort, Retry, Fail? prompt.
class critical_errors_fail {
  public:
    critical_errors_fail() {
        far_vector old = get_vector(0x24);
        saved_offset_ = old.offset;
        saved_segment_ = old.segment;
        set(code_offset(&dos_critical_error_entry), code_segment());
    }
    ~critical_errors_fail() { set(saved_offset_, saved_segment_); }

  private:
    static void set(uint16_t offset, uint16_t segment) {
        asm volatile(
            "pushw %%ds\n\t"
            "movw %1, %%ds\n\t"
            "int $0x21\n\t"
            "popw %%ds"
            :
            : "d"(offset), "r"(segment), "a"(0x2524)
            : "memory", "cc");
    }
    uint16_t saved_offset_, saved_segment_;
};

dos_result int21(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    dos_result r;
    bool carry;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry), "+b"(bx), "+c"(cx), "+d"(dx) : : "memory");
    r.ax = ax;
    r.failed = carry;
    return r;
}

uint16_t near(const void* p) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

constexpr uint16_t ATTRIBUTE_READ_ONLY = 0x01;
constexpr uint16_t ATTRIBUTE_DIRECTORY = 0x10;
constexpr char OLD_FILE_NAME[] = "ballcfg.old";

dos_result rename_file(const char* from, const char* to) {
    dos_result r;
    bool carry;
    uint16_t ax = 0x5600;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(carry)
                 : "d"(near(from)), "D"(near(to))
                 : "memory");
    r.ax = ax;
    r.failed = carry;
    return r;
}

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

far_pointer get_keyboard_vector() {
    far_vector v = get_vector(0x09);
    return {v.offset, v.segment};
}

void set_keyboard_vector(far_pointer handler) {
    asm volatile(
        "pushw %%ds\n\t"
        "movw %1, %%ds\n\t"
        "int $0x21\n\t"
        "popw %%ds"
        :
        : "d"(handler.offset), "r"(handler.segment), "a"(0x2509)
        : "memory", "cc");
}

void ignore_break_requests() {}

void restore_break_requests() {}

void release_held_modifiers() {}

far_pointer interrupt_entry(void (*handler)()) {
    dos_keyboard_handler = handler;
    return {code_offset(&dos_keyboard_entry), code_segment()};
}

uint8_t bios_attribute_at_cursor() {
    uint16_t ax = 0x0800;
    asm volatile("int $0x10" : "+a"(ax) : "b"(0) : "memory", "cc");
    return static_cast<uint8_t>(ax >> 8);
}

void bios_clear_window(uint8_t attribute) {
    asm volatile("int $0x10"
                 :
                 : "a"(0x0600), "b"(static_cast<uint16_t>(attribute << 8)), "c"(0), "d"(0x184F)
                 : "memory", "cc");
}

void bios_set_cursor(uint8_t row, uint8_t column) {
    asm volatile("int $0x10"
                 :
                 : "a"(0x0200), "b"(0), "d"(static_cast<uint16_t>(row << 8 | column))
                 : "memory", "cc");
}

void dos_write(const char* bytes, uint16_t count) {
    int21(0x4000, 1, count, near(bytes));
}

uint8_t dos_read_key() {
    return static_cast<uint8_t>(int21(0x0700, 0, 0, 0).ax);
}

uint8_t dos_key_waiting() {
    return static_cast<uint8_t>(int21(0x0B00, 0, 0, 0).ax);
}

file_status file_create(const char* name, file_handle& handle) {
    critical_errors_fail guard;
    dos_result r = int21(0x3C00, 0, 0, near(name));
    if (r.failed) return status_of(r.ax);
    handle.value = static_cast<int16_t>(r.ax);
    return file_status::ok;
}

file_status file_write(file_handle handle, const uint8_t* bytes, uint16_t count) {
    critical_errors_fail guard;
    dos_result r = int21(0x4000, static_cast<uint16_t>(handle.value), count, near(bytes));
    if (r.failed) return status_of(r.ax);
    // DOS reports a full disk as a write of fewer bytes than asked.
    return r.ax == count ? file_status::ok : file_status::disk_full;
}

file_status file_close(file_handle handle) {
    critical_errors_fail guard;
    dos_result r = int21(0x3E00, static_cast<uint16_t>(handle.value), 0, 0);
    return r.failed ? status_of(r.ax) : file_status::ok;
}

// DOS cannot rename over an existing file: move the old one aside, rename,
// then delete the old one, and put it back if the rename fails.
file_status file_replace(const char* from, const char* to) {
    critical_errors_fail guard;
    dos_result attributes = int21(0x4300, 0, 0, near(to));
    bool exists = !attributes.failed;
    if (exists) {
        uint16_t cx;
        asm volatile("int $0x21" : "=c"(cx) : "a"(0x4300), "d"(near(to)) : "memory", "cc");
        if (cx & ATTRIBUTE_DIRECTORY) return file_status::is_directory;
        if (cx & ATTRIBUTE_READ_ONLY) return file_status::read_only;
        int21(0x4100, 0, 0, near(OLD_FILE_NAME));
        dos_result aside = rename_file(to, OLD_FILE_NAME);
        if (aside.failed) return status_of(aside.ax);
    }
    dos_result renamed = rename_file(from, to);
    if (renamed.failed) {
        if (exists) rename_file(OLD_FILE_NAME, to);
        return status_of(renamed.ax);
    }
    if (exists) int21(0x4100, 0, 0, near(OLD_FILE_NAME));
    return file_status::ok;
}

void file_remove(const char* name) {
    critical_errors_fail guard;
    int21(0x4100, 0, 0, near(name));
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
