// The program's own code addresses, as interrupt vectors hold them. (The
// keyboard's vector 9 is read and written in platform_dos.cpp and
// interrupt_entry.S; int 23h and 24h are set once at start-up, in start.S.)
#pragma once

#include <stdint.h>

namespace vectors {

inline uint16_t code_segment() {
    uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    return cs;
}

// Offset of a code label in CS: the image is linked at its segment's 0100h.
inline uint16_t code_offset(void (*code)()) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(code));
}

}  // namespace vectors
