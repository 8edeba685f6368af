// The narrow interface between the utility and the machine it runs on.
//
// Everything above this header is the same code in both builds. On DOS these
// calls are a few instructions of inline assembly each (src/platform/dos); on
// the host they are served by the modeled PC (src/platform/model). Nothing here
// allocates, throws or reports through anything but its return value.
#pragma once

#include <stdint.h>

namespace platform {

// A real-mode far code address, as interrupt vectors hold it.
struct far_pointer {
    uint16_t offset;
    uint16_t segment;
};

inline bool operator==(far_pointer a, far_pointer b) {
    return a.offset == b.offset && a.segment == b.segment;
}

// --- I/O ports and the interrupt flag -------------------------------------

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
void disable_interrupts();
void enable_interrupts();

// A place in the main line where a pending hardware interrupt may be taken.
// On the PC interrupts arrive between any two instructions, so this is empty;
// the model delivers pending keyboard bytes here.
void interrupt_point();

// One pass of a busy-wait loop. Empty on the PC; on the model this is where
// the waiting program lets new input arrive.
void busy_wait_pass();

// --- Interrupt vector 9 (keyboard, IRQ 1) ---------------------------------

// Vector 9 as the interrupt vector table holds it. Handing it to anything
// but the program's own entry gives it back: where another program took
// it from that entry meanwhile (and may chain to it), it stays as it is,
// and on DOS the entry passes bytes on from then on, the program ending
// resident.
far_pointer get_keyboard_vector();
void set_keyboard_vector(far_pointer handler);

// Whether vector 9 holds the program's own handler (the capture has the
// keyboard) rather than the BIOS's: for whoever feeds the keys (the
// host's terminal, which reads Esc differently there). Not an interrupt
// point.
bool keyboard_captured();

// The far address of an interrupt entry that saves the interrupted state,
// runs `handler` and returns from the interrupt. The platform keeps one such
// entry; the utility needs no more.
far_pointer interrupt_entry(void (*handler)());

// --- The keyboard intercept (int 15h function 4Fh) -----------------------

// An AT BIOS's keyboard handler offers every byte it reads to int 15h,
// function 4Fh, before it acts on it, and drops the byte where the answer
// says so. From here to the end of the run, however it ends, `intercept`
// is called there with each byte, as an interrupt handler is called (it
// must address no memory through its stack pointer, which may be the
// BIOS's), and answers true for a byte to drop; every other call goes on
// to the handler that was there, which the platform puts back at the end.
void hook_keyboard_intercept(bool (*intercept)(uint8_t byte));

// --- Break requests and the BIOS keyboard state ---------------------------

// A break request (Ctrl-C, Ctrl-Break) that DOS acts on ends the run: the
// build's main puts the PC back and says that ball.cfg was not written.
// While vector 9 is hooked no path may end the program: the vector would be
// left pointing into freed memory. Between these two calls every request
// is ignored; afterwards a request ends the run again.
void ignore_break_requests();
void restore_break_requests();

// Clear the BIOS's held-key bits for Shift, Ctrl and Alt and its marks of
// a prefix seen, keeping the lock states: releases that the capture took
// never reached the BIOS, and the next byte it gets starts a key. Answers
// whether the BIOS had just seen an E0, whose key's code byte is still to
// come.
bool release_held_modifiers();

// --- Video BIOS (int 10h) -------------------------------------------------

// Attribute of the character under the cursor on page 0 (function 08h).
uint8_t bios_attribute_at_cursor();
// Blank the whole screen with `attribute` (function 06h, AL = 0): 80x25, or
// every row of a taller text screen.
void bios_clear_window(uint8_t attribute);
// Cursor to a 0-based row and column on page 0 (function 02h).
void bios_set_cursor(uint8_t row, uint8_t column);

// The adapter's class: true when the video BIOS reports a VGA with a colour
// display (function 1Ah), whose CRT controller can be read back and
// switches the cursor off by bit 5 of its cursor start register. Older
// adapters (EGA, CGA, MDA) hide the cursor only through the BIOS.
bool video_is_vga_class();
// The CRT controller's index port as the BIOS keeps it (0040:0063): 3D4h in
// a colour mode, 3B4h in the mono mode 7; the data port follows it.
uint16_t bios_crtc_port();
// The current video mode (function 0Fh): columns in the high byte, the mode
// in the low byte.
uint16_t bios_video_mode();
// Set a video mode (function 00h); the screen is cleared and the cursor
// takes the mode's shape.
void bios_set_video_mode(uint8_t mode);
// The cursor shape the BIOS keeps (0040:0060): start line in the high byte,
// end line in the low byte.
uint16_t bios_cursor_shape();
// Set the cursor shape through the BIOS (function 01h); a start line with
// bit 5 set switches the cursor off.
void bios_set_cursor_shape(uint16_t shape);

// --- DOS console (int 21h) ------------------------------------------------

// Write bytes to standard output (function 40h, handle 1). No translation:
// the caller sends CR LF for a new line.
void dos_write(const char* bytes, uint16_t count);
// Read one key without echo, waiting for it (function 07h). Ctrl-C is 3.
uint8_t dos_read_key();
// Non-zero when a key waits (function 0Bh).
uint8_t dos_key_waiting();
// The code page the screen shows (function 6601h); 437 where DOS cannot
// tell (before 3.3).
uint16_t dos_code_page();

// --- Files ---------------------------------------------------------------

enum class file_status : uint8_t {
    ok,
    read_only,        // the file exists and must not be changed
    is_directory,     // a directory stands where the file should be
    not_a_file,       // a device, pipe or socket stands there
    broken_link,      // the name is a link that leads nowhere a file can be
    no_access,        // the directory or disk refuses the file
    write_protected,  // the disk or file system takes no writes at all
    directory_full,   // the directory has no room for another name
    disk_full,        // the disk has no room for the bytes
    too_large,        // a file that must be rewritten in place holds too much to keep a copy of
    io_error,         // anything else the system reported
    left_aside,       // the disk failed between two renames: the old file has another name
    // Files whose names differ from the name only in case stand beside it,
    // more than one: which of them a DOS program sees cannot be known.
    name_in_several_cases,
    // A step failed and so did putting the old bytes back: the file holds
    // the new bytes (holds_new), or neither the old nor the new (holds_neither).
    holds_new,
    holds_neither,
    // Read back by a fresh open, the file does not hold what was written and
    // flushed: the disk answered every call and kept something else.
    not_kept,
    // Another file took the name between the look at it and the write.
    replaced_meanwhile,
};

// The words for a reason that only this system gives (not_a_file,
// broken_link, left_aside and the ones after it); null for the rest, whose
// words are the utility's own. Each build thus carries only the texts it can show.
const char* own_file_status_text(file_status status);

// Make the file `name` (no drive or directory: the current directory) hold
// exactly `count` bytes, as opening it with "wb", writing them and closing
// would, and keep what such a write keeps: a file that exists stays the same
// file to the user (its links, owner, group, mode or attributes). Unlike
// that write, it never loses the previous contents to one failure: on any
// failure the file is as it was (left_aside: the old bytes are whole under
// the name the reason gives; holds_new and holds_neither say what a second
// failure left), and a run stopped at any instant leaves the old or the new
// bytes, each whole. The bytes are on the disk before it reports ok. Files
// beside `name` that the call did not create are never opened, changed or
// removed, whatever their names. No break request interrupts it: from its
// first step to the end of the run, whose outcome it decides, every
// request is ignored.
file_status file_store(const char* name, const uint8_t* bytes, uint16_t count);

}  // namespace platform
