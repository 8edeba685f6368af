#include "remap/key_labels.h"

// Entry 0 repeats LABEL_WAITING's bytes: an array cannot be initialised
// from another array, and the check below keeps the two the same.
#define WAITING_BYTES "\xB1\xB1\xB1\xB1\xB1"

// constexpr for the checks below; the header's extern declaration keeps it
// one object that both builds link.
constexpr char key_labels[KEY_LABEL_COUNT][KEY_LABEL_WIDTH + 1] = {
    WAITING_BYTES,  // 0x00: a slot waiting for its key
    " ESC ",        // 0x01
    "  1  ",        // 0x02
    "  2  ",        // 0x03
    "  3  ",        // 0x04
    "  4  ",        // 0x05
    "  5  ",        // 0x06
    "  6  ",        // 0x07
    "  7  ",        // 0x08
    "  8  ",        // 0x09
    "  9  ",        // 0x0A
    "  0  ",        // 0x0B
    "  -  ",        // 0x0C
    "  =  ",        // 0x0D
    "  BS ",        // 0x0E
    " TAB ",        // 0x0F
    "  Q  ",        // 0x10
    "  W  ",        // 0x11
    "  E  ",        // 0x12
    "  R  ",        // 0x13
    "  T  ",        // 0x14
    "  Y  ",        // 0x15
    "  U  ",        // 0x16
    "  I  ",        // 0x17
    "  O  ",        // 0x18
    "  P  ",        // 0x19
    "  [  ",        // 0x1A
    "  ]  ",        // 0x1B
    "ENTER",        // 0x1C
    " CTRL",        // 0x1D
    "  A  ",        // 0x1E
    "  S  ",        // 0x1F
    "  D  ",        // 0x20
    "  F  ",        // 0x21
    "  G  ",        // 0x22
    "  H  ",        // 0x23
    "  J  ",        // 0x24
    "  K  ",        // 0x25
    "  L  ",        // 0x26
    "  ;  ",        // 0x27
    "  '  ",        // 0x28
    "  `  ",        // 0x29
    "LSHFT",        // 0x2A
    "",             // 0x2B
    "  Z  ",        // 0x2C
    "  X  ",        // 0x2D
    "  C  ",        // 0x2E
    "  V  ",        // 0x2F
    "  B  ",        // 0x30
    "  N  ",        // 0x31
    "  M  ",        // 0x32
    "  ,  ",        // 0x33
    "  .  ",        // 0x34
    "  /  ",        // 0x35
    "RSHFT",        // 0x36
    "  *  ",        // 0x37
    " ALT ",        // 0x38
    "SPACE",        // 0x39
    " CAPS",        // 0x3A
    "  F1 ",        // 0x3B
    "  F2 ",        // 0x3C
    "  F3 ",        // 0x3D
    "  F4 ",        // 0x3E
    "  F5 ",        // 0x3F
    "  F6 ",        // 0x40
    "  F7 ",        // 0x41
    "  F8 ",        // 0x42
    "  F9 ",        // 0x43
    " F10 ",        // 0x44
    " Num ",        // 0x45
    "",             // 0x46
    " Home",        // 0x47
    "  UP ",        // 0x48
    " PgUp",        // 0x49
    "",             // 0x4A
    " LEFT",        // 0x4B
    "CENTR",        // 0x4C
    "RIGHT",        // 0x4D
    "  +  ",        // 0x4E
    " End ",        // 0x4F
    " DOWN",        // 0x50
    " PgDn",        // 0x51
    " INS ",        // 0x52
    " DEL ",        // 0x53
    "",             // 0x54
    "",             // 0x55
    "",             // 0x56
    " F11 ",        // 0x57
    " F12 ",        // 0x58
    "",             // 0x59
    "",             // 0x5A
    "",             // 0x5B
    "",             // 0x5C
    "",             // 0x5D
    "",             // 0x5E
    "",             // 0x5F
    "",             // 0x60
    "",             // 0x61
    "",             // 0x62
    "",             // 0x63
    "",             // 0x64
    "",             // 0x65
    "",             // 0x66
    "",             // 0x67
    "",             // 0x68
    "",             // 0x69
    "",             // 0x6A
    "",             // 0x6B
    "",             // 0x6C
    "",             // 0x6D
    "",             // 0x6E
    "",             // 0x6F
    "",             // 0x70
    "",             // 0x71
    "",             // 0x72
    "",             // 0x73
    "",             // 0x74
    "",             // 0x75
    "",             // 0x76
    "",             // 0x77
    "",             // 0x78
    "",             // 0x79
    "",             // 0x7A
    "",             // 0x7B
    "",             // 0x7C
    "",             // 0x7D
    "",             // 0x7E
    "",             // 0x7F
};

namespace {
constexpr bool same_label(const char* a, const char* b) {
    for (int i = 0; i <= KEY_LABEL_WIDTH; ++i)
        if (a[i] != b[i]) return false;
    return true;
}
static_assert(same_label(WAITING_BYTES, LABEL_WAITING));

constexpr bool no_label_holds_percent() {
    for (const auto& label : key_labels)
        for (char c : label)
            if (c == '%') return false;
    return true;
}
static_assert(no_label_holds_percent(), "draw_key_label prints a label as its own format");
}  // namespace
