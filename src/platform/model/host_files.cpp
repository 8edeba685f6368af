#include "platform/model/host_files.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <vector>

namespace model {

namespace {

using platform::file_status;

file_status from_errno(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return file_status::no_access;
        case EROFS:
            return file_status::write_protected;
        case EISDIR:
            return file_status::is_directory;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return file_status::disk_full;
        case ELOOP:
            return file_status::broken_link;
        default:
            return file_status::io_error;
    }
}

// "dir/" of "dir/name", "" of "name": prefixes that keep a relative name
// relative to the current directory.
std::string directory_of(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string random_suffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char noise[6] = {};
    if (::getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) {
        // No entropy source: the clock and the process differ enough, and
        // an exclusive create makes any clash harmless anyway.
        unsigned long mix = static_cast<unsigned long>(::getpid()) * 2654435761u ^
                            static_cast<unsigned long>(::time(nullptr));
        for (auto& n : noise) n = static_cast<unsigned char>(mix >>= 5);
    }
    std::string suffix;
    for (unsigned char n : noise) suffix += letters[n % (sizeof letters - 1)];
    return suffix;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Remove a scratch file by name only while the name is still the file this
// run made: in a directory that others can write, the name may have been
// taken over since.
void remove_own(const std::string& name, const struct stat& made) {
    struct stat now;
    if (::lstat(name.c_str(), &now) == 0 && same_file(now, made)) ::unlink(name.c_str());
}

// The directory entry of a rename or a new name reaches the disk too.
// Best effort: some file systems cannot flush a directory, and the rename
// has happened by now, so a failure here cannot be undone.
void flush_directory(const std::string& path) {
    const std::string directory = directory_of(path);
    int fd =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Extended attributes (ACLs, labels, user data) belong to the file and a
// new file would not have them.
bool has_extended_attributes(const std::string& path) {
    return ::llistxattr(path.c_str(), nullptr, 0) > 0;
}

// A link in a sticky directory that others can write (/tmp) is followed
// only when it is the user's own or the directory owner's: the rule the
// kernel applies to opens through such links, which this code takes apart
// by hand.
bool link_may_be_followed(const std::string& link, const struct stat& link_stat) {
    std::string directory = directory_of(link);
    struct stat dir;
    if (::stat(directory.empty() ? "." : directory.c_str(), &dir) != 0) return false;
    bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    return !shared || link_stat.st_uid == ::geteuid() || link_stat.st_uid == dir.st_uid;
}

constexpr int MAX_LINKS = 40;  // as the kernel's limit on links in one lookup

}  // namespace

void host_files::step() {
    if (++steps_ == faults.kill_at_step) ::raise(SIGKILL);
}

file_status host_files::store(const char* name, const uint8_t* bytes, uint16_t count) {
    steps_ = 0;
    file_status status = file_status::no_access;
    // A file that appears under the name while a new one is made is
    // somebody's: look again and treat it like any file found there.
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool appeared = false;
        status = store_once(name, bytes, count, appeared);
        if (!appeared) break;
    }
    return status;
}

file_status host_files::store_once(const char* name, const uint8_t* bytes, uint16_t count,
                                   bool& appeared) {
    std::string path = name;
    bool through_link = false;
    for (int links = 0;; ++links) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return create(path, bytes, count, through_link, appeared);
            if (through_link && (errno == ENOTDIR || errno == ELOOP))
                return file_status::broken_link;
            return from_errno(errno);
        }
        if (!S_ISLNK(st.st_mode)) return store_at(path, st, bytes, count);
        if (links == MAX_LINKS) return file_status::broken_link;
        if (!link_may_be_followed(path, st)) return file_status::no_access;
        char target[PATH_MAX];
        ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
        if (length <= 0) return file_status::broken_link;
        target[length] = '\0';
        path = target[0] == '/' ? std::string(target) : directory_of(path) + target;
        through_link = true;
    }
}

file_status host_files::store_at(const std::string& path, const struct stat& old,
                                 const uint8_t* bytes, uint16_t count) {
    if (S_ISDIR(old.st_mode)) return file_status::is_directory;
    if (!S_ISREG(old.st_mode)) return file_status::not_a_file;
    // A file without write permission is read-only, also for root, whom
    // the system would let through.
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return file_status::read_only;
    if (::access(path.c_str(), W_OK) != 0)
        return errno == EROFS ? file_status::write_protected : file_status::read_only;
    file_status status;
    if (replace_by_rename(path, old, bytes, count, status)) return status;
    return rewrite_in_place(path, old, bytes, count);
}

file_status host_files::create(const std::string& path, const uint8_t* bytes, uint16_t count,
                               bool through_link, bool& appeared) {
    std::string scratch;
    int fd = create_scratch(path, scratch);
    if (fd < 0) {
        if (through_link && (errno == ENOENT || errno == ENOTDIR)) return file_status::broken_link;
        return from_errno(errno);
    }
    struct stat made;
    ::fstat(fd, &made);
    step();
    file_status status = write_new_file(fd, bytes, count);
    if (status == file_status::ok) {
        step();
        // Only where no file has appeared in the meantime: a name that
        // somebody else created is theirs.
        int result =
            ::renameat2(AT_FDCWD, scratch.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS))
            result = ::rename(scratch.c_str(), path.c_str());
        if (result == 0) {
            step();
            flush_directory(path);
            return file_status::ok;
        }
        appeared = errno == EEXIST;
        status = from_errno(errno);
    }
    remove_own(scratch, made);
    return status;
}

bool host_files::replace_by_rename(const std::string& path, const struct stat& old,
                                   const uint8_t* bytes, uint16_t count, file_status& status) {
    if (old.st_nlink != 1 || has_extended_attributes(path)) return false;
    std::string scratch;
    int fd = create_scratch(path, scratch);
    if (fd < 0) return false;
    struct stat made;
    ::fstat(fd, &made);
    auto give_up = [&] {
        ::close(fd);
        remove_own(scratch, made);
        return false;
    };
    // Owner and group first: changing them clears the set-id bits that the
    // mode then puts back.
    if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
        step();
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) return give_up();
    }
    step();
    if (::fchmod(fd, old.st_mode & 07777) != 0) return give_up();
    // The system may drop a set-group-id bit silently (a group the user is
    // not in).
    struct stat now;
    if (::fstat(fd, &now) != 0 || now.st_uid != old.st_uid || now.st_gid != old.st_gid ||
        (now.st_mode & 07777) != (old.st_mode & 07777))
        return give_up();
    step();
    status = write_new_file(fd, bytes, count);
    // No room for a new file: the old one has room for the record.
    if (status == file_status::disk_full) {
        remove_own(scratch, made);
        return false;
    }
    if (status == file_status::ok) {
        step();
        if (::rename(scratch.c_str(), path.c_str()) == 0) {
            step();
            flush_directory(path);
            return true;
        }
        status = from_errno(errno);
    }
    remove_own(scratch, made);
    return true;
}

file_status host_files::rewrite_in_place(const std::string& path, const struct stat& old,
                                         const uint8_t* bytes, uint16_t count) {
    bool readable = true;
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        readable = false;
        fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0) return from_errno(errno);
    struct stat now;
    if (::fstat(fd, &now) != 0 || !same_file(now, old)) {
        ::close(fd);
        return file_status::io_error;  // the file was replaced meanwhile
    }
    // What the write covers, to put back if it fails. A file that we may
    // write but not read cannot be put back; the one-block write still
    // leaves it whole or fails whole.
    std::vector<uint8_t> before(count);
    ssize_t kept = readable && now.st_size > 0 ? ::pread(fd, before.data(), count, 0) : 0;
    if (kept < 0) kept = 0;
    auto put_back = [&](file_status status) {
        ::pwrite(fd, before.data(), static_cast<size_t>(kept), 0);
        struct stat after;
        if (::fstat(fd, &after) == 0 && after.st_size > now.st_size) ::ftruncate(fd, now.st_size);
        ::fsync(fd);
        ::close(fd);
        return status;
    };

    step();
    file_status status = write_all(fd, bytes, count, 0);
    if (status != file_status::ok) return put_back(status);
    if (now.st_size > count) {
        step();
        if (::ftruncate(fd, count) != 0) return put_back(from_errno(errno));
    }
    step();
    if (::fsync(fd) != 0 || faults.close_fails) return put_back(file_status::io_error);
    if (::close(fd) != 0) return from_errno(errno);
    return file_status::ok;
}

int host_files::create_scratch(const std::string& path, std::string& scratch) {
    // Names that are taken (by anything: files, links, directories, other
    // users' scratch files) are skipped, never opened.
    for (int attempt = 0; attempt < 100; ++attempt) {
        scratch = path + "." + (scratch_suffix ? scratch_suffix() : random_suffix());
        if (faults.create_denied) {
            errno = EACCES;
            return -1;
        }
        step();
        int fd = ::open(scratch.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

file_status host_files::write_all(int fd, const uint8_t* bytes, uint16_t count, off_t at) {
    if (faults.write_fails) return file_status::io_error;
    uint16_t wanted = count;
    if (faults.disk_full && count > 0) --count;
    uint16_t done = 0;
    while (done < count) {
        ssize_t n = ::pwrite(fd, bytes + done, count - done, at + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return from_errno(errno);
        }
        if (n == 0) break;
        done = static_cast<uint16_t>(done + n);
    }
    return done == wanted ? file_status::ok : file_status::disk_full;
}

file_status host_files::write_new_file(int fd, const uint8_t* bytes, uint16_t count) {
    file_status status = write_all(fd, bytes, count, 0);
    if (status != file_status::ok) {
        ::close(fd);
        return status;
    }
    return flush_and_close(fd);
}

file_status host_files::flush_and_close(int fd) {
    step();
    bool flushed = ::fsync(fd) == 0;
    int error = errno;
    bool closed = ::close(fd) == 0;
    if (!closed && flushed) error = errno;
    if (faults.close_fails) return file_status::io_error;
    return flushed && closed ? file_status::ok : from_errno(error);
}

}  // namespace model
