// One DOS service call (int 21h), for the console output and keyboard.
#pragma once

#include <stdint.h>

namespace dos_services {

struct registers {
    uint16_t ax, bx, cx, dx;
};

// One DOS call with its registers in and out; true when DOS reports an
// error (carry set), its code then in ax. The services used through it
// change nothing but these registers and the flags. The asm works on
// copies, and only AX, plus BX and CX where asked for, is written back:
// the memory clobber of every later call would keep each store into the
// block, read or not.
template <bool ANSWERS_IN_BX_CX = false>
inline bool call(registers& r) {
    bool failed;
    uint16_t ax = r.ax, bx = r.bx, cx = r.cx, dx = r.dx;
    asm volatile("int $0x21"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=@ccc"(failed)
                 :
                 : "memory");
    r.ax = ax;
    if (ANSWERS_IN_BX_CX) {
        r.bx = bx;
        r.cx = cx;
    }
    return failed;
}

// A pointer as DOS takes it: an offset in DS, which is the program's segment.
inline uint16_t near(const void* p) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace dos_services
