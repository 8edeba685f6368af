#include "platform/model/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace model {

namespace {

using platform::file_status;

file_status from_errno(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
            return file_status::no_access;
        case EISDIR:
        case ENOTEMPTY:
        case EEXIST:
            return file_status::is_directory;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return file_status::disk_full;
        default:
            return file_status::io_error;
    }
}

}  // namespace

file_status host_files::create(const char* name, platform::file_handle& handle) {
    if (faults.create_denied) return file_status::no_access;
    int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return from_errno(errno);
    handle.value = static_cast<int16_t>(fd);
    return file_status::ok;
}

file_status host_files::write(platform::file_handle handle, const uint8_t* bytes, uint16_t count) {
    if (faults.write_fails) return file_status::io_error;
    uint16_t wanted = count;
    if (faults.disk_full && count > 0) --count;
    uint16_t done = 0;
    while (done < count) {
        ssize_t n = ::write(handle.value, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return from_errno(errno);
        }
        if (n == 0) break;
        done = static_cast<uint16_t>(done + n);
    }
    return done == wanted ? file_status::ok : file_status::disk_full;
}

file_status host_files::close(platform::file_handle handle) {
    int result = ::close(handle.value);
    if (faults.close_fails) return file_status::io_error;
    return result == 0 ? file_status::ok : from_errno(errno);
}

file_status host_files::replace(const char* from, const char* to) {
    struct stat existing;
    if (::lstat(to, &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) return file_status::is_directory;
        // A file without write permission is read-only, even for a user
        // (root) whom the system would let through: rename would replace it.
        bool writable =
            (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(to, W_OK) == 0;
        if (!writable) return file_status::read_only;
    }
    if (::rename(from, to) != 0) return from_errno(errno);
    return file_status::ok;
}

void host_files::remove(const char* name) {
    ::unlink(name);
}

}  // namespace model
