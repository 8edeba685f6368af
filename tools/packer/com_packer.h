// The format SETUP.COM ships its program in, unpacked at start by
// src/platform/dos/unpack.S. The stream is read front to back:
//
// - Control bits come from flag bytes, most significant bit first. A flag
//   byte is read when a bit is needed and the last one is used up, so it
//   sits in the stream exactly where its first bit is needed.
// - Bit 0: a literal; the next byte is copied.
// - Bit 1: a match. Right after a literal it is followed by one more bit:
//   0 for a match at the last match's distance, then gamma(length); 1 for
//   a new distance. A match that is the first token or follows a match
//   always has a new distance, and that bit is not sent. A new distance is
//   gamma(h + 1), then one byte, the complement of l (the unpacker then
//   holds minus the distance and adds it to where it writes), then
//   gamma(length - 1). The bytes are copied, one at a time,
//   from distance h * 256 + l + 1 back in the output, so a match may overlap what it writes (a
//   run). h + 1 = 256 ends the stream. Code repeats its own distances (a structure's fields, a
//   string's neighbours) often enough that the short form pays for its bit.
// - gamma(v), v >= 1: for each bit of v below its leading 1, from the top,
//   a 1 and then that bit; then a 0. Short numbers take few bits, and the
//   unpacker reads it with one loop.
//
// Everything the unpacker does fits in a few registers of a 16-bit x86 and
// about eighty bytes of code; the packer looks for the cheapest token
// sequence, keeping the cheapest few ways to each point of the input.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace com_packer {

using bytes = std::vector<uint8_t>;

// Matches reach at most this far back (h at most 254) and copy at most this
// much: a 16-bit count.
constexpr size_t max_distance = 255 * 256;
constexpr size_t max_length = 0xFFFF;

bytes pack(const bytes& input);

// SETUP.COM in its 64 KiB segment (unpack.ld lays it out the same way):
// the file, the unpacker and then the stream, is loaded at 0100h and moves
// above the unpacked program; the stack the unpacker, the BIOS and DOS use
// lies above the copy. The unpacked program needs memory up to its own
// floor (its data and stack). The unpacker checks SP against the top of
// all that once DOS's registers are saved below SP, and DOS gives a .COM
// program an SP of FFFEh at most.
constexpr size_t unpacker_stack = 0x400;
constexpr size_t saved_registers = 16;
constexpr size_t highest_sp = 0xFFFE;

// The lowest SP the unpacker accepts once it has saved DOS's registers:
// the top of what the unpacking and the program need.
size_t unpack_floor(size_t unpacker_size, size_t stream_size, size_t image_size,
                    size_t program_floor);

// Whether DOS's highest SP leaves room for all that.
bool fits_in_segment(size_t unpacker_size, size_t stream_size, size_t image_size,
                     size_t program_floor);

// The unpacker's steps in C++, for the packer to check its own output and
// for the tests. Empty when the stream is malformed: it ends early, has no
// end mark, or copies from before the start of the output.
std::optional<bytes> unpack(const bytes& stream);

}  // namespace com_packer
