// Interrupt vectors through DOS (int 21h functions 35h and 25h), for the
// keyboard hook. (Int 23h and 24h are set once at start-up, in start.S.)
#pragma once

#include <stdint.h>

namespace vectors {

struct far_vector {
    uint16_t offset, segment;
};

inline uint16_t code_segment() {
    uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    return cs;
}

// Offset of a code label in CS: the image is linked at its segment's 0100h.
inline uint16_t code_offset(void (*code)()) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(code));
}

// DOS get-vector (function 35h) answers in ES:BX; the compiled code relies
// on ES = DS, so ES is put back at once.
inline far_vector get_vector(uint8_t number) {
    uint16_t ax = static_cast<uint16_t>(0x3500 | number), bx, es;
    asm volatile(
        "pushw %%es\n\t"
        "int $0x21\n\t"
        "movw %%es, %2\n\t"
        "popw %%es"
        : "+a"(ax), "=b"(bx), "=r"(es)
        :
        : "memory", "cc");
    return {bx, es};
}

// DOS set-vector (function 25h) takes the handler in DS:DX.
inline void set_vector(uint8_t number, far_vector handler) {
    uint16_t ax = static_cast<uint16_t>(0x2500 | number);
    asm volatile(
        "pushw %%ds\n\t"
        "movw %2, %%ds\n\t"
        "int $0x21\n\t"
        "popw %%ds"
        : "+a"(ax)
        : "d"(handler.offset), "r"(handler.segment)
        : "memory", "cc");
}

}  // namespace vectors
