// Storing a file under MS-DOS (int 21h), so that a failure or a reset never
// costs the previous file and no file of the user's is ever touched.
//
// DOS cannot rename over a file, so the bytes go to a new scratch file,
// which is read back before it counts: DOSBox answers create, write and
// close without an error on a full disk and leaves the file empty. (On a
// full disk image it even reads the bytes back, so the free space is
// checked first as well.) Then the old file is renamed aside, the scratch
// file takes the name, and the old file is deleted. A reset in between
// leaves the old record whole in BALLxxxx.OLD and the new one whole in
// BALLxxxx.NEW.
//
// Scratch and aside names are BALLxxxx.NEW and BALLxxxx.OLD, the first of
// BALL0000, BALL0001, ... that names nothing, and the scratch file is made
// with "create new file" (5Bh), which fails rather than truncate. Counting
// from 0 keeps runs alike and costs one look per leftover of a reset. Function
// 5Ah would choose a name itself, but DOSBox's version truncates a file that
// happens to have the name it picked, and its names tell the user nothing.
#include "platform/dos/dos_services.h"
#include "platform/platform.h"

namespace {

using platform::file_status;

using dos_services::call;
using dos_services::near;
using dos_services::registers;

// The reason behind the last error (function 59h). It also destroys SI,
// BP, DS and ES, which the compiled code relies on.
[[gnu::noinline]] uint16_t extended_error() {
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

// One file call whose reason matters; on failure ax holds the extended
// error. The codes the calls return differ between MS-DOS, FreeDOS and
// DOSBox (FreeDOS's create answers 5 on a write-protected floppy), while
// the extended error names the cause, also after a critical error that
// int 24h failed.
template <bool ANSWERS_IN_BX_CX = false>
[[gnu::always_inline]] inline bool failed(registers& r) {
    if (!call<ANSWERS_IN_BX_CX>(r)) return false;
    r.ax = extended_error();
    return true;
}

constexpr uint16_t ERROR_FILE_NOT_FOUND = 0x02;
constexpr uint16_t ERROR_PATH_NOT_FOUND = 0x03;
constexpr uint16_t ERROR_TOO_MANY_OPEN_FILES = 0x04;
constexpr uint16_t ERROR_FILE_EXISTS = 0x50;

bool is_absent(uint16_t error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

file_status status_of(uint16_t error) {
    switch (error) {
        case 0x05:  // access denied: also MS-DOS's full root directory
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

constexpr uint16_t ATTRIBUTE_READ_ONLY = 0x01;
constexpr uint16_t ATTRIBUTE_HIDDEN = 0x02;
constexpr uint16_t ATTRIBUTE_SYSTEM = 0x04;
constexpr uint16_t ATTRIBUTE_VOLUME = 0x08;
constexpr uint16_t ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint16_t ATTRIBUTE_ARCHIVE = 0x20;

void remove(const char* name) {
    registers r{0x4100, 0, 0, near(name)};
    call(r);
}

// The one call that takes DI (ES:DI, the new name; ES = DS): the register
// block leaves DI out, which every other call would have to load.
bool rename(const char* from, const char* to, uint16_t& error) {
    uint16_t ax = 0x5600;
    bool refused;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(refused)
                 : "d"(near(from)), "D"(near(to))
                 : "memory");
    error = refused ? extended_error() : ax;
    return !refused;
}

[[gnu::noinline]] bool close(uint16_t handle) {
    registers r{0x3E00, handle, 0, 0};
    return !call(r);
}

// The first free name from `name` on, counting its four digits up in hex.
// Names that stand for anything at all (files, directories, volume labels)
// are passed over. A look that fails for any reason but "not there" ends
// the search with that reason: a failing disk is not a full directory.
file_status free_name(char* name) {
    for (;;) {
        registers r{0x4300, 0, 0, near(name)};
        if (failed(r)) return is_absent(r.ax) ? file_status::ok : status_of(r.ax);
        int digit = 7;
        for (; digit >= 4 && name[digit] == 'F'; --digit) name[digit] = '0';
        if (digit < 4) return file_status::directory_full;  // all 65536 taken
        name[digit] = name[digit] == '9' ? 'A' : static_cast<char>(name[digit] + 1);
    }
}

// Whether the current drive has free clusters for `count` bytes (function
// 36h). DOSBox lets a write onto a full disk image succeed, and even reads
// the bytes back, so only the free space tells.
bool room_for(uint16_t count) {
    registers r{0x3600, 0, 0, 0};  // DL = 0: the current drive
    call<true>(r);
    if (r.ax == 0xFFFF) return true;  // no answer: let the writes tell
    uint32_t cluster = static_cast<uint32_t>(r.ax) * r.cx;
    uint32_t needed = cluster == 0 ? 0 : (count + cluster - 1) / cluster;
    return r.bx >= needed;
}

// Whether the current drive is a CD-ROM drive (MSCDEX, int 2Fh 150Bh, CX
// the drive from 0 for A:). Such a drive reports no free space, and DOSBox
// answers a create there with "file not found": neither tells the user
// that the disc takes no writes at all.
bool on_cd_rom() {
    registers r{0x1900, 0, 0, 0};  // the current drive
    call(r);
    uint16_t ax = 0x150B, bx = 0;
    asm volatile("int $0x2F" : "+a"(ax), "+b"(bx) : "c"(r.ax & 0xFF) : "memory", "cc");
    return bx == 0xADAD && ax != 0;
}

// A new file of this run under a free BALLxxxx.NEW name, with the
// attributes it needs: DOSBox ignores a later 4301h, so they are given at
// its creation.
file_status create_scratch(char* name, uint16_t attributes, uint16_t& handle) {
    for (;;) {
        file_status status = free_name(name);
        if (status != file_status::ok) return status;
        registers r{0x5B00, 0, attributes, near(name)};
        if (!failed(r)) {
            handle = r.ax;
            return file_status::ok;
        }
        // Taken between the look and the create (a network drive): the
        // next look passes it over.
        if (r.ax == ERROR_FILE_EXISTS) continue;
        // A name just found free cannot be missing, nor can one handle be
        // too many: DOSBox says the first and FreeDOS the second when the
        // directory has no entry left (MS-DOS says access denied).
        if (r.ax == ERROR_FILE_NOT_FOUND || r.ax == ERROR_TOO_MANY_OPEN_FILES)
            return file_status::directory_full;
        return status_of(r.ax);
    }
}

// Whether the file holds exactly `count` bytes and they are these, as the
// disk gives them back to a fresh open: byte by byte, then nothing more.
// DOS's buffers make the small reads cheap.
file_status check_contents(const char* name, const uint8_t* bytes, uint16_t count) {
    registers r{0x3D00, 0, 0, near(name)};
    if (call(r)) return file_status::io_error;
    uint16_t handle = r.ax;
    file_status status = file_status::ok;
    for (uint16_t i = 0; status == file_status::ok && i <= count; ++i) {
        uint8_t byte;
        r = {0x3F00, handle, 1, near(&byte)};
        if (call(r))
            status = file_status::io_error;
        else if (r.ax != (i < count ? 1 : 0) || (i < count && byte != bytes[i]))
            status = file_status::disk_full;
    }
    close(handle);
    return status;
}

// The scratch file with the bytes in it, checked; removed again on failure.
file_status write_scratch(const char* name, uint16_t handle, const uint8_t* bytes, uint16_t count) {
    registers r{0x4000, handle, count, near(bytes)};
    file_status status = file_status::ok;
    if (failed(r))
        status = status_of(r.ax);
    else if (r.ax != count)
        status = file_status::disk_full;  // DOS's word for a full disk
    if (status == file_status::ok) {
        r = {0x6800, handle, 0, 0};  // commit to the disk (DOS 3.3 and later)
        call(r);
    }
    if (!close(handle) && status == file_status::ok) status = file_status::io_error;
    if (status == file_status::ok) status = check_contents(name, bytes, count);
    if (status != file_status::ok) remove(name);
    return status;
}

// The names start at BALL0000; the one run counts them up from there.
char scratch[] = "BALL0000.NEW";
// The reason given when the disk fails between the renames and the old
// file cannot take its name back. It ends in the aside name itself, which
// the renames use, so it names the file as it stands.
char left_aside_text[] = "the old file is now BALL0000.OLD";
char* const aside = left_aside_text + sizeof left_aside_text - 13;

}  // namespace

namespace platform {

const char* own_file_status_text(file_status status) {
    return status == file_status::left_aside ? left_aside_text : nullptr;
}

// Not inlined: in its one caller, each of its many ways out would carry a
// copy of what the caller does next.
[[gnu::noinline]] file_status file_store(const char* name, const uint8_t* bytes, uint16_t count) {
    // From the first file call to the last, a break request would leave
    // half a replacement: it is ignored from here to the end of the run,
    // whose outcome this call decides.
    ignore_break_requests();

    registers r{0x4300, 0, 0, near(name)};
    bool existed = !failed<true>(r);  // CX: the attributes
    if (!existed && !is_absent(r.ax)) return status_of(r.ax);
    uint16_t attributes = existed ? r.cx : 0;
    if (attributes & (ATTRIBUTE_DIRECTORY | ATTRIBUTE_VOLUME)) return file_status::is_directory;
    if (attributes & ATTRIBUTE_READ_ONLY) return file_status::read_only;
    if (on_cd_rom()) return file_status::write_protected;

    if (!room_for(count)) return file_status::disk_full;
    uint16_t handle = 0;
    // Hidden and system stay as the user set them; the file is new.
    file_status status = create_scratch(
        scratch, (attributes & (ATTRIBUTE_HIDDEN | ATTRIBUTE_SYSTEM)) | ATTRIBUTE_ARCHIVE, handle);
    if (status != file_status::ok) return status;
    status = write_scratch(scratch, handle, bytes, count);
    if (status != file_status::ok) return status;

    uint16_t error;
    if (existed) {
        status = free_name(aside);
        if (status == file_status::ok && !rename(name, aside, error)) status = status_of(error);
        if (status != file_status::ok) {
            remove(scratch);
            return status;
        }
    }
    if (!rename(scratch, name, error)) {
        // Only a disk that fails between two calls refuses the way back as
        // well; then both records stay where they are, as after a reset.
        uint16_t ignored;
        if (existed && !rename(aside, name, ignored)) return file_status::left_aside;
        remove(scratch);
        return status_of(error);
    }
    if (existed) remove(aside);
    return file_status::ok;
}

}  // namespace platform
