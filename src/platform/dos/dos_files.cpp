// Storing a file under MS-DOS (int 21h), so that a failure or a reset never
// costs the previous file and no file of the user's is ever touched.
//
// DOS cannot rename over a file, so the bytes go to a new scratch file,
// which is read back before it counts: DOSBox answers create, write and
// close without an error on a full disk and leaves the file empty. (On a
// full disk image it even reads the bytes back, so the free space is
// checked first as well.) Then the
// old file is renamed aside, the scratch file takes the name, and the old
// file is deleted. A reset in between leaves the old record whole in
// BALLxxxx.OLD and the new one whole in BALLxxxx.NEW.
//
// Scratch and aside names are BALLxxxx.NEW and BALLxxxx.OLD, the first of
// BALL0000, BALL0001, ... that names nothing, and the scratch file is made
// with "create new file" (5Bh), which fails rather than truncate. Counting
// from 0 keeps runs alike and costs one look per leftover of a reset. Function
// 5Ah would choose a name itself, but DOSBox's version truncates a file that
// happens to have the name it picked, and its names tell the user nothing.
#include "platform/dos/dos_services.h"
#include "platform/dos/dos_vectors.h"
#include "platform/platform.h"

extern "C" {
// interrupt_entry.S
void dos_critical_error_entry();
}

namespace {

using platform::file_status;

using dos_services::call;
using dos_services::near;
using dos_services::registers;

// The reason behind the last error (function 59h). It also destroys SI,
// BP, DS and ES, which the compiled code relies on.
uint16_t extended_error() {
    uint16_t ax = 0x5900, bx = 0, cx, dx, si, di;
    asm volatile(
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "pushl %%ebp\n\t"
        "int $0x21\n\t"
        "popl %%ebp\n\t"
        "popw %%es\n\t"
        "popw %%ds"
        : "+a"(ax), "+b"(bx), "=c"(cx), "=d"(dx), "=S"(si), "=D"(di)
        :
        : "memory", "cc");
    return ax;
}

constexpr uint16_t ERROR_FILE_NOT_FOUND = 0x02;
constexpr uint16_t ERROR_FILE_EXISTS = 0x50;
constexpr uint16_t ERROR_FAILED_CRITICAL = 0x53;  // int 24h answered Fail

file_status status_of(uint16_t error) {
    // After a critical error that our handler failed, the cause (such as
    // a write-protected disk) is only in the extended error.
    if (error == ERROR_FAILED_CRITICAL) error = extended_error();
    switch (error) {
        case 0x05:  // access denied: also a full root directory
        case 0x20:  // sharing violation
        case 0x21:  // lock violation
            return file_status::no_access;
        case 0x12:  // no more directory entries
            return file_status::directory_full;
        case 0x13:  // write-protected disk
            return file_status::write_protected;
        case 0x27:  // insufficient disk space
            return file_status::disk_full;
        default:
            return file_status::io_error;
    }
}

// Critical errors (write-protected or missing disk) come back as results
// while files are touched, instead of DOS's Abort, Retry, Fail? prompt.
class critical_errors_fail {
  public:
    critical_errors_fail() : saved_(vectors::get_vector(CRITICAL_ERROR_VECTOR)) {
        vectors::set_vector(CRITICAL_ERROR_VECTOR, {vectors::code_offset(&dos_critical_error_entry),
                                                    vectors::code_segment()});
    }
    ~critical_errors_fail() { vectors::set_vector(CRITICAL_ERROR_VECTOR, saved_); }

  private:
    static constexpr uint8_t CRITICAL_ERROR_VECTOR = 0x24;
    vectors::far_vector saved_;
};

constexpr uint16_t ATTRIBUTE_READ_ONLY = 0x01;
constexpr uint16_t ATTRIBUTE_VOLUME = 0x08;
constexpr uint16_t ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint16_t ATTRIBUTE_ARCHIVE = 0x20;

// Attributes of a name (function 4300h); false with the error when there
// is nothing of that name or it cannot be looked at.
bool attributes_of(const char* name, uint16_t& attributes, uint16_t& error) {
    registers r{0x4300, 0, 0, near(name), 0};
    if (call(r)) {
        error = r.ax;
        return false;
    }
    attributes = r.cx;
    return true;
}

bool exists(const char* name) {
    uint16_t attributes, error;
    return attributes_of(name, attributes, error) || error != ERROR_FILE_NOT_FOUND;
}

void remove(const char* name) {
    registers r{0x4100, 0, 0, near(name), 0};
    call(r);
}

bool rename(const char* from, const char* to, uint16_t& error) {
    registers r{0x5600, 0, 0, near(from), near(to)};
    bool failed = call(r);
    error = r.ax;
    return !failed;
}

bool close(uint16_t handle) {
    registers r{0x3E00, handle, 0, 0, 0};
    return !call(r);
}

// "BALLxxxx.EXT", the first free one counting up in hex from `number`.
// Names that stand for anything at all (files, directories, volume labels)
// are passed over. False when all 65536 are taken.
bool free_name(char (&name)[13], const char* extension, uint16_t& number) {
    static const char hex[] = "0123456789ABCDEF";
    const char pattern[] = "BALL0000.";
    for (int i = 0; i < 9; ++i) name[i] = pattern[i];
    for (int i = 0; i < 3; ++i) name[9 + i] = extension[i];
    name[12] = '\0';
    uint16_t first = number;
    do {
        for (int digit = 0; digit < 4; ++digit)
            name[4 + digit] = hex[number >> (12 - 4 * digit) & 15];
        if (!exists(name)) return true;
    } while (++number != first);
    return false;
}

// Whether the current drive has free clusters for `count` bytes (function
// 36h). DOSBox lets a write onto a full disk image succeed, and even reads
// the bytes back, so only the free space tells.
bool room_for(uint16_t count) {
    registers r{0x3600, 0, 0, 0, 0};  // DL = 0: the current drive
    call(r);
    if (r.ax == 0xFFFF) return true;  // no answer: let the writes tell
    uint32_t cluster = static_cast<uint32_t>(r.ax) * r.cx;
    uint32_t needed = cluster == 0 ? 0 : (count + cluster - 1) / cluster;
    return r.bx >= needed;
}

// A new file of this run under a free BALLxxxx.NEW name.
file_status create_scratch(char (&name)[13], uint16_t& number, uint16_t& handle) {
    for (;;) {
        if (!free_name(name, "NEW", number)) return file_status::directory_full;
        registers r{0x5B00, 0, 0, near(name), 0};
        if (!call(r)) {
            handle = r.ax;
            return file_status::ok;
        }
        // Taken between the look and the create (a network drive): next.
        if (r.ax == ERROR_FILE_EXISTS) {
            ++number;
            continue;
        }
        // A name just found free cannot be missing: DOSBox says so when
        // the directory has no entry left (MS-DOS says access denied).
        if (r.ax == ERROR_FILE_NOT_FOUND) return file_status::directory_full;
        return status_of(r.ax);
    }
}

// Whether the file holds exactly `count` bytes and they are these, as the
// disk gives them back to a fresh open.
file_status check_contents(const char* name, const uint8_t* bytes, uint16_t count) {
    registers r{0x3D00, 0, 0, near(name), 0};
    if (call(r)) return status_of(r.ax);
    uint16_t handle = r.ax;
    file_status status = file_status::ok;
    r = {0x4202, handle, 0, 0, 0};  // to the end: DX:AX is the length
    if (call(r)) {
        status = status_of(r.ax);
    } else if (r.dx != 0 || r.ax != count) {
        status = file_status::disk_full;
    } else {
        r = {0x4200, handle, 0, 0, 0};
        if (call(r)) status = status_of(r.ax);
        uint8_t chunk[16];
        for (uint16_t done = 0; status == file_status::ok && done < count;) {
            uint16_t want = static_cast<uint16_t>(count - done);
            if (want > sizeof chunk) want = sizeof chunk;
            r = {0x3F00, handle, want, near(chunk), 0};
            if (call(r)) {
                status = status_of(r.ax);
            } else if (r.ax != want) {
                status = file_status::disk_full;
            } else {
                for (uint16_t i = 0; i < want; ++i)
                    if (chunk[i] != bytes[done + i]) status = file_status::disk_full;
                done += want;
            }
        }
    }
    close(handle);
    return status;
}

// The scratch file with the bytes in it, checked; removed again on failure.
file_status write_scratch(const char (&name)[13], uint16_t handle, const uint8_t* bytes,
                          uint16_t count) {
    registers r{0x4000, handle, count, near(bytes), 0};
    file_status status = file_status::ok;
    if (call(r))
        status = status_of(r.ax);
    else if (r.ax != count)
        status = file_status::disk_full;  // DOS's word for a full disk
    if (status == file_status::ok) {
        r = {0x6800, handle, 0, 0, 0};  // commit to the disk (DOS 3.3 and later)
        call(r);
    }
    if (!close(handle) && status == file_status::ok) status = file_status::io_error;
    if (status == file_status::ok) status = check_contents(name, bytes, count);
    if (status != file_status::ok) remove(name);
    return status;
}

}  // namespace

namespace platform {

file_status file_store(const char* name, const uint8_t* bytes, uint16_t count) {
    critical_errors_fail guard;

    uint16_t attributes = 0, error;
    bool existed = attributes_of(name, attributes, error);
    if (!existed && error != ERROR_FILE_NOT_FOUND) return status_of(error);
    if (attributes & (ATTRIBUTE_DIRECTORY | ATTRIBUTE_VOLUME)) return file_status::is_directory;
    if (attributes & ATTRIBUTE_READ_ONLY) return file_status::read_only;

    if (!room_for(count)) return file_status::disk_full;
    uint16_t number = 0;
    char scratch[13];
    uint16_t handle = 0;
    file_status status = create_scratch(scratch, number, handle);
    if (status != file_status::ok) return status;
    status = write_scratch(scratch, handle, bytes, count);
    if (status != file_status::ok) return status;

    char aside[13];
    if (existed) {
        number = 0;
        if (!free_name(aside, "OLD", number)) {
            remove(scratch);
            return file_status::directory_full;
        }
        if (!rename(name, aside, error)) {
            remove(scratch);
            return status_of(error);
        }
    }
    if (!rename(scratch, name, error)) {
        uint16_t ignored;
        if (existed) rename(aside, name, ignored);
        remove(scratch);
        return status_of(error);
    }
    if (existed) {
        remove(aside);
        // Hidden and system stay as the user set them; the file is new.
        registers r{0x4301, 0, static_cast<uint16_t>(attributes | ATTRIBUTE_ARCHIVE), near(name),
                    0};
        call(r);
    }
    return file_status::ok;
}

}  // namespace platform
