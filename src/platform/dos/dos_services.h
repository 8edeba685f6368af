// One DOS service call (int 21h), shared by the console output and keyboard
// and by file storage.
#pragma once

#include <stdint.h>

namespace dos_services {

struct registers {
    uint16_t ax, bx, cx, dx, di;
};

// One DOS call with its registers in and out; true when DOS reports an
// error (carry set), its code then in ax. The services used through it
// change nothing but these registers and the flags.
inline bool call(registers& r) {
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+D"(r.di), "=@ccc"(failed)
                 :
                 : "memory");
    return failed;
}

// A pointer as DOS takes it: an offset in DS, which is the program's segment.
inline uint16_t near(const void* p) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace dos_services
