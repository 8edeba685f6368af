/*
 * Maps code page 437 bytes to what a terminal without Unicode can show, in two separate ways. For
 * line drawing, a byte becomes a VT100 letter, box characters by way of the arms they have, and
 * acs_table turns that letter into the byte the terminal itself wants; a 0 at either step means
 * there is no such glyph. The ASCII way has an answer for every byte, so it can serve as the
 * fallback.
 */
#include "frontend/terminal/glyphs.h"

namespace terminal {

namespace {

// The arms of the box-drawing characters 0xB3-0xDA, single or double alike.
enum : uint8_t { UP = 1, DOWN = 2, LEFT = 4, RIGHT = 8 };
// Indexed by code minus 0xB3, so the order of rows is what matters. 0xC9 is row 22, DOWN | RIGHT,
// which box_letter makes 'l'; 0xDA, the single-line corner, has the same arms and gives the same
// letter.
constexpr uint8_t BOX_ARMS[] = {
    UP | DOWN,
    UP | DOWN | LEFT,
    UP | DOWN | LEFT,
    UP | DOWN | LEFT,  // B3-B6
    DOWN | LEFT,
    DOWN | LEFT,
    UP | DOWN | LEFT,
    UP | DOWN,  // B7-BA
    DOWN | LEFT,
    UP | LEFT,
    UP | LEFT,
    UP | LEFT,  // BB-BE
    DOWN | LEFT,
    UP | RIGHT,
    UP | LEFT | RIGHT,
    DOWN | LEFT | RIGHT,
    UP | DOWN | RIGHT,
    LEFT | RIGHT,
    UP | DOWN | LEFT | RIGHT,  // C3-C5
    UP | DOWN | RIGHT,
    UP | DOWN | RIGHT,
    UP | RIGHT,
    DOWN | RIGHT,  // C6-C9
    UP | LEFT | RIGHT,
    DOWN | LEFT | RIGHT,
    UP | DOWN | RIGHT,
    LEFT | RIGHT,  // CA-CD
    UP | DOWN | LEFT | RIGHT,
    UP | LEFT | RIGHT,
    UP | LEFT | RIGHT,
    DOWN | LEFT | RIGHT,
    DOWN | LEFT | RIGHT,
    UP | RIGHT,
    UP | RIGHT,
    DOWN | RIGHT,  // D2-D5
    DOWN | RIGHT,
    UP | DOWN | LEFT | RIGHT,
    UP | DOWN | LEFT | RIGHT,
    UP | LEFT,
    DOWN | RIGHT,  // DA
};
constexpr uint8_t FIRST_BOX = 0xB3, LAST_BOX = 0xDA;
// 0xDA - 0xB3 + 1 is 40 rows of one byte each. A row lost or added would shift every code after
// it; two rows swapped would not be noticed here.
static_assert(sizeof BOX_ARMS == LAST_BOX - FIRST_BOX + 1);

char box_letter(uint8_t arms) {
    switch (arms) {
        case UP | DOWN:
            return 'x';
        case LEFT | RIGHT:
            return 'q';
        case DOWN | RIGHT:
            return 'l';
        case DOWN | LEFT:
            return 'k';
        case UP | RIGHT:
            return 'm';
        case UP | LEFT:
            return 'j';
        case UP | DOWN | RIGHT:
            return 't';
        case UP | DOWN | LEFT:
            return 'u';
        case UP | LEFT | RIGHT:
            return 'v';
        case DOWN | LEFT | RIGHT:
            return 'w';
        // Of the combinations in BOX_ARMS only the crossing, with all four arms, gets here.
        default:
            return 'n';
    }
}

// 0x80-0xFF: accented letters as their base letter, other signs as the
// nearest ASCII sign, lines as - | +, blocks and shades as #.
constexpr char HIGH_ASCII[] =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
    "aiounNao?--?\?!<>###|++++++|+++++"
    "++++-++++++++-+++++++++++++#####"
    "aBGpSsutFTOd?fe?=+><?\?/~o..?n2# ";
static_assert(sizeof HIGH_ASCII == 129);

// 0x00-0x1F are the PC's little pictures; only the arrows have an
// obvious stand-in.
char low_stand_in(uint8_t cp437) {
    switch (cp437) {
        case 0x00:
            return ' ';
        case 0x07:
            return '*';
        case 0x10:
            return '>';
        case 0x11:
            return '<';
        case 0x18:
            return '^';
        case 0x19:
            return 'v';
        case 0x1A:
            return '>';
        case 0x1B:
            return '<';
        case 0x1E:
            return '^';
        case 0x1F:
            return 'v';
        // Control codes without a picture above become '?', so none reaches the terminal raw.
        default:
            return '?';
    }
}

}  // namespace

char acs_letter(uint8_t cp437) {
    if (cp437 >= FIRST_BOX && cp437 <= LAST_BOX) return box_letter(BOX_ARMS[cp437 - FIRST_BOX]);
    switch (cp437) {
        case 0xB0:
        case 0xB1:
        case 0xB2:
            return 'a';  // shades
        case 0xDB:
            return '0';  // full block
        case 0x04:
            return '`';  // diamond
        case 0xF8:
            return 'f';  // degree
        case 0xF1:
            return 'g';  // plus-minus
        case 0xF3:
            return 'y';  // less or equal
        case 0xF2:
            return 'z';  // greater or equal
        case 0xE3:
            return '{';  // pi
        case 0x9C:
            return '}';  // pound
        case 0x07:
        case 0xF9:
        case 0xFA:
            return '~';  // bullet
        // These four signs are the letters that acsc uses for up, down, right and left arrows, not
        // characters to print.
        case 0x18:
            return '-';  // arrows
        case 0x19:
            return '.';
        case 0x1A:
            return '+';
        case 0x1B:
            return ',';
        default:
            // Ordinary text ends here too: the byte for 'q' gives 0, not a horizontal line.
            return 0;
    }
}

// The tests run in this order so that only 0x80-0xFF reaches the table, as index 0-127: 0xC4 reads
// index 68, '-'. 0x7F is caught first because it is a control character in ASCII.
char ascii_stand_in(uint8_t cp437) {
    if (cp437 < 0x20) return low_stand_in(cp437);
    if (cp437 == 0x7F) return '?';
    if (cp437 < 0x80) return static_cast<char>(cp437);
    return HIGH_ASCII[cp437 - 0x80];
}

acs_table::acs_table(std::string_view acsc) {
    // Pairs of VT100 letter and terminal byte: "qDx3" stores 'D' under q and '3' under x. Writing
    // i + 1 < size() drops an odd last character and does not wrap on an empty string; a repeated
    // letter keeps its last byte.
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2)
        map_[static_cast<uint8_t>(acsc[i]) & 0x7F] = acsc[i + 1];
}

std::string cp437_to_ascii(std::string_view bytes) {
    std::string out;
    // One character out for each byte in, so columns stay aligned. A newline byte would become '?'
    // as well, so line breaks have to be added outside.
    for (unsigned char byte : bytes) out.push_back(ascii_stand_in(byte));
    return out;
}

}  // namespace terminal
