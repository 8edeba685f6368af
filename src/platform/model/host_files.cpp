#include "platform/model/host_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <vector>

#include "platform/model/host_calls.h"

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
    if (::lstat(name.c_str(), &now) == 0 && same_file(now, made)) host_calls::unlink(name.c_str());
}

// The directory entry of a rename or a new name reaches the disk too.
// Best effort: some file systems cannot flush a directory, and the rename
// has happened by now, so a failure here cannot be undone.
void flush_directory(const std::string& path) {
    const std::string directory = directory_of(path);
    int fd = host_calls::open(directory.empty() ? "." : directory.c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    host_calls::fsync(fd);
    host_calls::close(fd);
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

file_status write_all(int fd, const uint8_t* bytes, std::size_t count, off_t at) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t n =
            host_calls::pwrite(fd, bytes + done, count - done, at + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return from_errno(errno);
        }
        if (n == 0) return file_status::disk_full;
        done += static_cast<std::size_t>(n);
    }
    return file_status::ok;
}

file_status flush_and_close(int fd) {
    bool flushed = host_calls::fsync(fd) == 0;
    int error = errno;
    bool closed = host_calls::close(fd) == 0;
    if (!closed && flushed) error = errno;
    return flushed && closed ? file_status::ok : from_errno(error);
}

// The record into a new file, flushed; the descriptor is closed whatever
// happens.
file_status write_new_file(int fd, const uint8_t* bytes, uint16_t count) {
    file_status status = write_all(fd, bytes, count, 0);
    if (status != file_status::ok) {
        host_calls::close(fd);
        return status;
    }
    return flush_and_close(fd);
}

// All of a file's bytes into `bytes`, or the first `limit` + 1 of them
// when it has more.
bool read_whole(int fd, std::vector<uint8_t>& bytes, std::size_t limit) {
    bytes.resize(limit + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n =
            host_calls::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return true;
}

}  // namespace

file_status host_files::store(const char* name, const uint8_t* bytes, uint16_t count) {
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
    if (host_calls::fstat(fd, &made) != 0) {
        // Without its identity the scratch file cannot be told from a file
        // that took its name since: it stays, as after a kill.
        host_calls::close(fd);
        return file_status::io_error;
    }
    file_status status = write_new_file(fd, bytes, count);
    if (status == file_status::ok) {
        status = rename_into_free_name(scratch, path, made, appeared);
        if (status == file_status::ok) return status;
    }
    remove_own(scratch, made);
    return status;
}

file_status host_files::rename_into_free_name(const std::string& scratch, const std::string& path,
                                              const struct stat& made, bool& appeared) {
    // Only where no file has appeared in the meantime: a name that somebody
    // else created is theirs.
    int result = host_calls::rename_noreplace(scratch.c_str(), path.c_str());
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system that cannot rename on that condition still refuses
        // a taken name to a new link: the file gets its name as a second
        // link, then loses the scratch one. (Should that removal fail, the
        // record is in place all the same, under two names.)
        result = host_calls::link(scratch.c_str(), path.c_str());
        if (result == 0) remove_own(scratch, made);
    }
    if (result == 0) {
        flush_directory(path);
        return file_status::ok;
    }
    appeared = errno == EEXIST;
    return from_errno(errno);
}

bool host_files::replace_by_rename(const std::string& path, const struct stat& old,
                                   const uint8_t* bytes, uint16_t count, file_status& status) {
    if (old.st_nlink != 1 || has_extended_attributes(path)) return false;
    std::string scratch;
    int fd = create_scratch(path, scratch);
    if (fd < 0) return false;
    struct stat made;
    if (host_calls::fstat(fd, &made) != 0) {
        // The scratch file stays, as in create().
        host_calls::close(fd);
        status = file_status::io_error;
        return true;
    }
    auto give_up = [&] {
        host_calls::close(fd);
        remove_own(scratch, made);
        return false;
    };
    // Owner and group first: changing them clears the set-id bits that the
    // mode then puts back.
    if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
        if (host_calls::fchown(fd, old.st_uid, old.st_gid) != 0) return give_up();
    }
    if (host_calls::fchmod(fd, old.st_mode & 07777) != 0) return give_up();
    // The system may drop a set-group-id bit silently (a group the user is
    // not in).
    struct stat now;
    if (host_calls::fstat(fd, &now) != 0 || now.st_uid != old.st_uid || now.st_gid != old.st_gid ||
        (now.st_mode & 07777) != (old.st_mode & 07777))
        return give_up();
    status = write_new_file(fd, bytes, count);
    // No room for a new file: the old one has room for the record.
    if (status == file_status::disk_full) {
        remove_own(scratch, made);
        return false;
    }
    if (status == file_status::ok) {
        if (host_calls::rename(scratch.c_str(), path.c_str()) == 0) {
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
    // Every old byte is read first, to be put back if a step fails: a file
    // that this user may write but not read is not rewritten blind.
    int fd = host_calls::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return from_errno(errno);
    struct stat now;
    std::vector<uint8_t> before;
    file_status refused = file_status::ok;
    if (host_calls::fstat(fd, &now) != 0 || !same_file(now, old))
        refused = file_status::io_error;  // unknown, or replaced meanwhile
    else if (!read_whole(fd, before, MAX_KEPT_BYTES))
        refused = from_errno(errno);
    else if (before.size() > MAX_KEPT_BYTES)
        refused = file_status::too_large;
    if (refused != file_status::ok) {
        host_calls::close(fd);
        return refused;
    }
    // Best effort: the failure is reported whatever this achieves.
    auto put_back = [&](file_status status) {
        write_all(fd, before.data(), before.size(), 0);
        if (count > before.size()) host_calls::ftruncate(fd, static_cast<off_t>(before.size()));
        host_calls::fsync(fd);
        host_calls::close(fd);
        return status;
    };

    file_status status = write_all(fd, bytes, count, 0);
    if (status != file_status::ok) return put_back(status);
    if (host_calls::fsync(fd) != 0) return put_back(from_errno(errno));
    // The cut comes once the record is on the disk: until then every old
    // byte is still where it was, and a failure is undone by writes that
    // need no new block. (A failed flush after the cut has the old tail
    // written again, into the blocks the cut has just freed.)
    if (before.size() > count) {
        if (host_calls::ftruncate(fd, count) != 0) return put_back(from_errno(errno));
        if (host_calls::fsync(fd) != 0) return put_back(from_errno(errno));
    }
    // The file is on the disk as it should be and nothing was written
    // since: a close that reports an error changes nothing of that.
    host_calls::close(fd);
    return file_status::ok;
}

int host_files::create_scratch(const std::string& path, std::string& scratch) {
    // Names that are taken (by anything: files, links, directories, other
    // users' scratch files) are skipped, never opened.
    for (int attempt = 0; attempt < 100; ++attempt) {
        scratch = path + "." + (scratch_suffix ? scratch_suffix() : random_suffix());
        int fd = host_calls::open(
            scratch.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace model
