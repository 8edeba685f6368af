/*
 * Hands back each result and errno untouched, so retrying after EINTR, finishing short transfers
 * and turning errors into a status stay with the caller.
 */
#include "platform/model/host_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace model::host_calls {

int open(const char* path, int flags, mode_t mode) {
    // Without the leading :: the name would find this wrapper, which would call itself without
    // end.
    return ::open(path, flags, mode);
}

ssize_t pread(int fd, void* bytes, std::size_t count, off_t at) {
    return ::pread(fd, bytes, count, at);
}

ssize_t pwrite(int fd, const void* bytes, std::size_t count, off_t at) {
    return ::pwrite(fd, bytes, count, at);
}

int ftruncate(int fd, off_t length) {
    return ::ftruncate(fd, length);
}

int fsync(int fd) {
    return ::fsync(fd);
}

int close(int fd) {
    return ::close(fd);
}

int fstat(int fd, struct stat* status) {
    return ::fstat(fd, status);
}

int fchown(int fd, uid_t owner, gid_t group) {
    return ::fchown(fd, owner, group);
}

int fchmod(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}

int rename(const char* from, const char* to) {
    return ::rename(from, to);
}

int rename_noreplace(const char* from, const char* to) {
    // The flag makes the check for `to` and the rename one step, so a file that appears in between
    // is not overwritten.
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int link(const char* existing, const char* new_name) {
    return ::link(existing, new_name);
}

int unlink(const char* path) {
    return ::unlink(path);
}

int lstat(const char* path, struct stat* status) {
    return ::lstat(path, status);
}

int stat(const char* path, struct stat* status) {
    return ::stat(path, status);
}

int access(const char* path, int mode) {
    // Judged by the real user and group ids, not the effective ones.
    return ::access(path, mode);
}

ssize_t readlink(const char* path, char* target, std::size_t size) {
    // Adds no terminating null, and cuts a longer target to `size` bytes without an error.
    return ::readlink(path, target, size);
}

ssize_t llistxattr(const char* path, char* names, std::size_t size) {
    return ::llistxattr(path, names, size);
}

DIR* opendir(const char* path) {
    return ::opendir(path);
}

struct dirent* readdir(DIR* directory) {
    // The entry belongs to the stream: its name must be copied before the next read or closedir.
    return ::readdir(directory);
}

int closedir(DIR* directory) {
    return ::closedir(directory);
}

}  // namespace model::host_calls
