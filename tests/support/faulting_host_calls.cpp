// model::host_calls for the tests: the system's calls, with the faults of
// host_call_faults.h put on them.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/model/host_calls.h"
#include "support/host_call_faults.h"

namespace scenario {

namespace {

// Counts the enumerators by the last one, so `read_directory` must stay last in host_call; a kind
// added after it would index past the end of `calls`.
constexpr int CALL_KINDS = static_cast<int>(host_call::read_directory) + 1;

// Three tallies over the same calls: per kind for a fault's `from` and `times`, overall for
// `signal_at_call`, and disk changes alone for `kill_at_step`. After an open and two writes they
// are 1 and 2 by kind, 3 and 2.
struct counts {
    int calls[CALL_KINDS] = {};
    int all_calls = 0;
    int steps = 0;
};

// Reachable from other objects' initialisers (a test program may set its
// faults before main).
counts& counted() {
    static counts c;
    return c;
}

// A kind not listed here counts as a step, so a new call that only looks must be added or it
// shifts the numbers given to `kill_at_step`.
bool changes_disk(host_call call) {
    switch (call) {
        case host_call::open:
        case host_call::read:
        case host_call::close:
        case host_call::stat:
        case host_call::look_up:
        case host_call::stat_path:
        case host_call::access:
        case host_call::read_link:
        case host_call::list_attributes:
        case host_call::open_directory:
        case host_call::read_directory:
            return false;
        default:
            return true;
    }
}

}  // namespace

// Built on first use, so an initialiser in another object can add a fault before main.
host_call_faults& host_faults() {
    static host_call_faults faults;
    return faults;
}

void clear_host_faults() {
    host_faults() = {};
    counted() = {};
}

namespace {

// The fault that hits this call, after its `before` has run; nullptr when
// none does.
const call_fault* enter(host_call call) {
    int nth = ++counted().calls[static_cast<int>(call)];
    if (++counted().all_calls == host_faults().signal_at_call)
        ::kill(::getpid(), host_faults().signal);
    // Dies before the real call: with `kill_at_step` 3, two steps were reached earlier and the
    // third is never carried out. Steps start at 1, so 0 kills nothing.
    if (changes_disk(call) && ++counted().steps == host_faults().kill_at_step) std::raise(SIGKILL);
    for (const auto& f : host_faults().faults) {
        // With `from` 2 and `times` 3, calls 2, 3 and 4 are hit and the 5th is passed over.
        if (f.call != call || nth < f.from || (f.times > 0 && nth >= f.from + f.times)) continue;
        // `f` refers into the fault list, so `before` must not add or remove faults. The first
        // match wins; later entries for this call are not looked at.
        if (f.before) f.before();
        return &f;
    }
    return nullptr;
}

// True, with errno set, when the call fails.
bool fails(host_call call) {
    // Looks at `error` alone; a fault with only `before` runs it and lets the call through.
    const call_fault* f = enter(call);
    if (f == nullptr || f->error == 0) return false;
    errno = f->error;
    return true;
}

}  // namespace

}  // namespace scenario

namespace model::host_calls {

using scenario::fails;
using scenario::host_call;

int open(const char* path, int flags, mode_t mode) {
    // O_CREAT decides the kind even when the file already exists, and the two kinds are counted
    // apart.
    if (fails((flags & O_CREAT) ? host_call::create : host_call::open)) return -1;
    return ::open(path, flags, mode);
}

ssize_t pread(int fd, void* bytes, std::size_t count, off_t at) {
    if (fails(host_call::read)) return -1;
    return ::pread(fd, bytes, count, at);
}

ssize_t pwrite(int fd, const void* bytes, std::size_t count, off_t at) {
    const scenario::call_fault* f = scenario::enter(host_call::write);
    struct stat st;
    // In a file of 100 bytes, 20 bytes at 80 end at 100 and are spared; at 81 they are hit. A
    // spared write has still been counted.
    if (f != nullptr && f->past_end_only && ::fstat(fd, &st) == 0 &&
        at + static_cast<off_t>(count) <= st.st_size)
        f = nullptr;
    // Comes before the error check, so a fault with both stores 511 of 512 bytes, then fails the
    // retry of the last one if it hits that call too.
    if (f != nullptr && f->short_write && count > 1) return ::pwrite(fd, bytes, count - 1, at);
    if (f != nullptr && f->dropped) return static_cast<ssize_t>(count);
    if (f != nullptr && f->error != 0) {
        errno = f->error;
        return -1;
    }
    return ::pwrite(fd, bytes, count, at);
}

int ftruncate(int fd, off_t length) {
    if (fails(host_call::truncate)) return -1;
    return ::ftruncate(fd, length);
}

int fsync(int fd) {
    if (fails(host_call::flush)) return -1;
    return ::fsync(fd);
}

int close(int fd) {
    // A close that reports an error has still closed the descriptor.
    int result = ::close(fd);
    if (fails(host_call::close)) return -1;
    return result;
}

int fstat(int fd, struct stat* status) {
    if (fails(host_call::stat)) return -1;
    return ::fstat(fd, status);
}

int fchown(int fd, uid_t owner, gid_t group) {
    if (fails(host_call::change_owner)) return -1;
    return ::fchown(fd, owner, group);
}

int fchmod(int fd, mode_t mode) {
    if (fails(host_call::change_mode)) return -1;
    return ::fchmod(fd, mode);
}

int rename(const char* from, const char* to) {
    if (fails(host_call::rename)) return -1;
    return ::rename(from, to);
}

int rename_noreplace(const char* from, const char* to) {
    if (fails(host_call::rename_noreplace)) return -1;
    // Fails with EEXIST when `to` exists, where plain rename would replace it.
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int link(const char* existing, const char* new_name) {
    if (fails(host_call::link)) return -1;
    return ::link(existing, new_name);
}

int unlink(const char* path) {
    if (fails(host_call::unlink)) return -1;
    return ::unlink(path);
}

int lstat(const char* path, struct stat* status) {
    if (fails(host_call::look_up)) return -1;
    return ::lstat(path, status);
}

int stat(const char* path, struct stat* status) {
    if (fails(host_call::stat_path)) return -1;
    return ::stat(path, status);
}

int access(const char* path, int mode) {
    if (fails(host_call::access)) return -1;
    return ::access(path, mode);
}

ssize_t readlink(const char* path, char* target, std::size_t size) {
    if (fails(host_call::read_link)) return -1;
    return ::readlink(path, target, size);
}

ssize_t llistxattr(const char* path, char* names, std::size_t size) {
    if (fails(host_call::list_attributes)) return -1;
    return ::llistxattr(path, names, size);
}

DIR* opendir(const char* path) {
    if (fails(host_call::open_directory)) return nullptr;
    return ::opendir(path);
}

struct dirent* readdir(DIR* directory) {
    // A null also marks the directory's end; only errno, set by `fails`, tells the two apart.
    if (fails(host_call::read_directory)) return nullptr;
    return ::readdir(directory);
}

// Has no host_call kind, so it moves no count and cannot be made to fail.
int closedir(DIR* directory) {
    return ::closedir(directory);
}

}  // namespace model::host_calls
