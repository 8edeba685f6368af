// The system calls through which host_files touches the disk, behind one
// link seam: the shipped program links host_calls.cpp, which calls the
// system and nothing else; the tests link a version that can fail any of
// them or stop the process before one (tests/support/faulting_host_calls).
// Nothing in the shipped program can make a call fail or kill itself.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace model::host_calls {

int open(const char* path, int flags, mode_t mode = 0);
ssize_t pread(int fd, void* bytes, std::size_t count, off_t at);
ssize_t pwrite(int fd, const void* bytes, std::size_t count, off_t at);
int ftruncate(int fd, off_t length);
int fsync(int fd);
int close(int fd);
int fstat(int fd, struct stat* status);
int fchown(int fd, uid_t owner, gid_t group);
int fchmod(int fd, mode_t mode);
int rename(const char* from, const char* to);
// A rename that fails with EEXIST where `to` exists; EINVAL, ENOSYS, EPERM
// or EOPNOTSUPP where the file system or kernel cannot promise that.
int rename_noreplace(const char* from, const char* to);
int link(const char* existing, const char* new_name);
int unlink(const char* path);

// Looking, without changing anything.
int lstat(const char* path, struct stat* status);
int stat(const char* path, struct stat* status);
int access(const char* path, int mode);
ssize_t readlink(const char* path, char* target, std::size_t size);
ssize_t llistxattr(const char* path, char* names, std::size_t size);
DIR* opendir(const char* path);
// As readdir(3): null at the end with errno untouched, null on an error
// with errno set.
struct dirent* readdir(DIR* directory);
int closedir(DIR* directory);

}  // namespace model::host_calls
