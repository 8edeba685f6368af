// Storing ball.cfg's record under MS-DOS (int 21h), so that a failure never
// costs the previous file, a reset leaves the old record or the new one, and
// no file of the user's is ever touched. DOS cannot replace a file in one
// step, so the window is avoided where it can be:
//
// - BALL.CFG holds at least the record's bytes: they go over its start in
//   place (one sector, committed with 21h/68h, read back and compared), and
//   only then is a longer file cut to the record's length. No cluster or
//   directory entry is needed, so a full disk or a full root directory
//   takes the record too.
// - No BALL.CFG: it is created under its own name with "create new file"
//   (5Bh), which fails rather than truncate. There is no old record to lose,
//   and no second directory entry is needed (DOSBox's rename needs one).
// - A shorter BALL.CFG: written in place, a reset could leave part of the
//   new record in the old length. The record goes to a scratch file
//   BALLxxxx.NEW, which is read back; the old file is renamed to
//   BALLxxxx.OLD, the scratch file to BALL.CFG, and the old file is deleted.
//   A reset between the renames leaves the old bytes in BALLxxxx.OLD and the
//   new in BALLxxxx.NEW.
//
// A new file is read back by a fresh open before it counts, and the free
// space is checked first: DOSBox answers create, write and close without an
// error on a full disk and leaves the file empty (on a full disk image it
// even reads the bytes back). Scratch and aside names are the first of
// BALL0000, BALL0001, ... that names nothing; counting from 0 keeps runs
// alike and costs one look per leftover of a reset. Function 5Ah would
// choose a name itself, but DOSBox's version truncates a file that happens
// to have the name it picked.
//
// The steps are in file_store.S: the compiled code of so many DOS calls
// took twice the room.
#include "platform/platform.h"

extern "C" {
// file_store.S
uint8_t dos_file_store(const char* name, const uint8_t* bytes, uint16_t count);
extern char dos_left_aside_text[];
}

namespace platform {

const char* own_file_status_text(file_status status) {
    return status == file_status::left_aside ? dos_left_aside_text : nullptr;
}

file_status file_store(const char* name, const uint8_t* bytes, uint16_t count) {
    // From the first file call to the last, a break request would leave
    // half a replacement: it is ignored from here to the end of the run,
    // whose outcome this call decides.
    ignore_break_requests();
    return static_cast<file_status>(dos_file_store(name, bytes, count));
}

}  // namespace platform
