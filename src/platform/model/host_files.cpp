#include "platform/model/host_files.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/model/host_calls.h"

namespace model {

namespace {

using platform::file_status;

// `cause` keeps the error numbers behind a store's statuses for the
// program's words: "the disk reported an error" is the right word for EIO
// only, and "access denied" is DOS's, where Linux says "permission denied".
file_status from_errno(int error, host_files::error_causes& cause) {
    switch (error) {
        case EACCES:
        case EPERM:
            cause.access = error;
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
            if (cause.io == 0) cause.io = error;
            return file_status::io_error;
    }
}

// A call that a signal interrupted before it did anything is made again.
// (Never close: on Linux the descriptor is gone whatever close answers.)
template <typename Call>
auto retried(Call call) {
    for (;;) {
        auto result = call();
        if (result != -1 || errno != EINTR) return result;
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

// ASCII only: DOS names are ASCII, and so is the name looked for.
bool same_but_for_case(const char* a, const char* b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (lower(*a) != lower(*b)) return false;
    }
    return *a == *b;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where the folder may be searched but not read, every case of `base` is
// looked up by name: that finds the same names a listing would, so a file
// in another case (BALL.CFG, which a DOS program would read instead) is
// never missed. Spellings that are all one file (a folder that ignores
// case answers every spelling with it) are that file, under the name asked
// for where that is one of them. False where a lookup fails for any reason
// but a missing name.
bool names_by_lookup(const std::string& directory, const std::string& base,
                     std::vector<std::string>& found) {
    std::vector<std::size_t> letters;
    for (std::size_t i = 0; i < base.size(); ++i) {
        char c = base[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) letters.push_back(i);
    }
    // ball.cfg has 7 letters; a bound keeps a long name from costing 2^n.
    if (letters.size() > 12) return false;
    std::vector<std::pair<std::string, struct stat>> there;
    for (unsigned long spelling = 0; spelling < (1ul << letters.size()); ++spelling) {
        std::string name = base;
        for (std::size_t bit = 0; bit < letters.size(); ++bit) {
            char& c = name[letters[bit]];
            bool upper = (spelling >> bit) & 1;
            if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        struct stat st;
        if (retried([&] { return host_calls::lstat((directory + name).c_str(), &st); }) == 0) {
            there.emplace_back(name, st);
        } else if (errno != ENOENT) {
            return false;
        }
    }
    bool one_file = !there.empty() && std::all_of(there.begin(), there.end(), [&](const auto& t) {
        return same_file(t.second, there.front().second);
    });
    for (const auto& t : there) found.push_back(t.first);
    std::sort(found.begin(), found.end());
    if (one_file && found.size() > 1)
        found = {std::find(found.begin(), found.end(), base) != found.end() ? base : found.front()};
    return true;
}

// The names in the directory of `name` that equal it but for case, in byte
// order.
file_status names_like(const std::string& name, std::vector<std::string>& found,
                       host_files::error_causes& cause) {
    const std::string directory = directory_of(name);
    const std::string base = name.substr(directory.size());
    DIR* listing = nullptr;
    while ((listing = host_calls::opendir(directory.empty() ? "." : directory.c_str())) ==
               nullptr &&
           errno == EINTR) {
    }
    if (listing == nullptr) {
        int error = errno;
        if (error == EACCES && names_by_lookup(directory, base, found)) return file_status::ok;
        found.clear();
        return from_errno(error, cause);
    }
    for (;;) {
        errno = 0;
        const struct dirent* entry = host_calls::readdir(listing);
        if (entry == nullptr && errno == EINTR) continue;
        if (entry == nullptr) {
            int error = errno;
            host_calls::closedir(listing);
            if (error != 0) return from_errno(error, cause);
            break;
        }
        if (same_but_for_case(entry->d_name, base.c_str())) found.push_back(entry->d_name);
    }
    std::sort(found.begin(), found.end());
    return file_status::ok;
}

// Remove a scratch file by name only while the name is still the file this
// run made: in a directory that others can write, the name may have been
// taken over since.
void remove_own(const std::string& name, const struct stat& made) {
    struct stat now;
    if (retried([&] { return host_calls::lstat(name.c_str(), &now); }) == 0 && same_file(now, made))
        retried([&] { return host_calls::unlink(name.c_str()); });
}

// The identity of the scratch file just made, from its descriptor. Where
// the system cannot give it, the descriptor is closed and the name removed
// if it still holds what can only be that file (a plain file of this
// user's, empty, with one name): false, with errno from the failure.
bool identify_scratch(int fd, const std::string& scratch, struct stat& made) {
    if (retried([&] { return host_calls::fstat(fd, &made); }) == 0) return true;
    int error = errno;
    host_calls::close(fd);
    struct stat named;
    if (retried([&] { return host_calls::lstat(scratch.c_str(), &named); }) == 0 &&
        S_ISREG(named.st_mode) && named.st_uid == ::geteuid() && named.st_size == 0 &&
        named.st_nlink == 1)
        retried([&] { return host_calls::unlink(scratch.c_str()); });
    errno = error;
    return false;
}

// The directory entry of a rename or a new name reaches the disk too.
// Best effort: some file systems cannot flush a directory, and the rename
// has happened by now, so a failure here cannot be undone.
void flush_directory(const std::string& path) {
    const std::string directory = directory_of(path);
    int fd = retried([&] {
        return host_calls::open(directory.empty() ? "." : directory.c_str(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    });
    if (fd < 0) return;
    retried([&] { return host_calls::fsync(fd); });
    host_calls::close(fd);
}

// A link in a sticky directory that others can write (/tmp) is followed
// only when it is the user's own or the directory owner's: the rule the
// kernel applies to opens through such links, which this code takes apart
// by hand.
file_status may_follow_link(const std::string& link, const struct stat& link_stat,
                            host_files::error_causes& cause) {
    std::string directory = directory_of(link);
    struct stat dir;
    if (retried([&] {
            return host_calls::stat(directory.empty() ? "." : directory.c_str(), &dir);
        }) != 0)
        return from_errno(errno, cause);
    bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    bool allowed = !shared || link_stat.st_uid == ::geteuid() || link_stat.st_uid == dir.st_uid;
    if (allowed) return file_status::ok;
    // The program's own refusal, in its own words: no system error to name.
    cause.access = 0;
    return file_status::no_access;
}

constexpr int MAX_LINKS = 40;  // as the kernel's limit on links in one lookup

file_status write_all(int fd, const uint8_t* bytes, std::size_t count, off_t at,
                      host_files::error_causes& cause) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = retried([&] {
            return host_calls::pwrite(fd, bytes + done, count - done,
                                      at + static_cast<off_t>(done));
        });
        if (n < 0) return from_errno(errno, cause);
        if (n == 0) return file_status::disk_full;
        done += static_cast<std::size_t>(n);
    }
    return file_status::ok;
}

file_status flush_and_close(int fd, host_files::error_causes& cause) {
    bool flushed = retried([&] { return host_calls::fsync(fd); }) == 0;
    int error = errno;
    // EINTR: closed all the same, and the bytes were flushed before.
    bool closed = host_calls::close(fd) == 0 || errno == EINTR;
    if (!closed && flushed) error = errno;
    return flushed && closed ? file_status::ok : from_errno(error, cause);
}

// The record into a new file, flushed; the descriptor is closed whatever
// happens.
file_status write_new_file(int fd, const uint8_t* bytes, uint16_t count,
                           host_files::error_causes& cause) {
    file_status status = write_all(fd, bytes, count, 0, cause);
    if (status != file_status::ok) {
        host_calls::close(fd);
        return status;
    }
    return flush_and_close(fd, cause);
}

// All of a file's bytes into `bytes`, or the first `limit` + 1 of them
// when it has more.
bool read_whole(int fd, std::vector<uint8_t>& bytes, std::size_t limit) {
    bytes.resize(limit + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = retried([&] {
            return host_calls::pread(fd, bytes.data() + got, bytes.size() - got,
                                     static_cast<off_t>(got));
        });
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return true;
}

// `name` opened with `flags` where it is still the file `expected`, and
// all its bytes read (the first `limit` + 1 when it has more): the open
// descriptor, or -1 with the reason in `status`.
int open_and_read(const std::string& name, int flags, const struct stat& expected,
                  std::vector<uint8_t>& bytes, std::size_t limit, file_status& status,
                  host_files::error_causes& cause) {
    int fd = retried(
        [&] { return host_calls::open(name.c_str(), flags | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) {
        status = from_errno(errno, cause);
        return -1;
    }
    struct stat now;
    status = file_status::ok;
    if (retried([&] { return host_calls::fstat(fd, &now); }) != 0)
        status = from_errno(errno, cause);
    else if (!same_file(now, expected))
        status = file_status::replaced_meanwhile;
    else if (!read_whole(fd, bytes, limit))
        status = from_errno(errno, cause);
    if (status == file_status::ok) return fd;
    host_calls::close(fd);
    return -1;
}

// What `name` holds when opened afresh, against the record the file
// `written` was given: some file systems answer every call and keep
// something else, which shows only then. Never a read on the descriptor
// that wrote: fusefat drops a write that follows a read on the same open
// file.
file_status read_back(const std::string& name, const struct stat& written, const uint8_t* bytes,
                      uint16_t count, host_files::error_causes& cause) {
    std::vector<uint8_t> held;
    file_status status;
    int fd = open_and_read(name, O_RDONLY, written, held, count, status, cause);
    if (fd < 0) return status;
    // Nothing was written through it: its close cannot change the outcome.
    host_calls::close(fd);
    bool kept = held.size() == count && std::memcmp(held.data(), bytes, count) == 0;
    return kept ? file_status::ok : file_status::not_kept;
}

// Errors of a rename that cannot refuse a taken name, or of a second name
// that cannot be made, from a file system without the call (the FUSE
// drivers of FAT and exFAT answer each of these).
bool not_supported(int error) {
    return error == EINVAL || error == ENOSYS || error == EPERM || error == EOPNOTSUPP;
}

// --- The ending signals, held while the file is being replaced ------------

constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ENDING_SIGNALS) sigaddset(&set, sig);
    return set;
}

// A held ending signal has come that the program neither ignores nor held
// itself before the store (`unheld`: its signal mask then).
bool ending_signal_waiting(const sigset_t& unheld) {
    sigset_t waiting;
    if (sigpending(&waiting) != 0) return false;
    for (int sig : ENDING_SIGNALS) {
        if (!sigismember(&waiting, sig) || sigismember(&unheld, sig)) continue;
        struct sigaction action {};
        if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) return true;
    }
    return false;
}

}  // namespace

file_status host_files::store(const char* name, const uint8_t* bytes, uint16_t count) {
    const sigset_t ending = ending_signals();
    holding_ = hold_ending_signals;
    if (holding_) sigprocmask(SIG_BLOCK, &ending, &unheld_);
    for (;;) {
        stopped_ = false;
        file_status status = store_named(name, bytes, count);
        if (!stopped_) return status;
        // Nothing has changed: the signal ends the program, as it would
        // have before the store began.
        sigprocmask(SIG_SETMASK, &unheld_, nullptr);
        // Its handler let the program go on: so does the store, unheld.
        holding_ = false;
    }
}

bool host_files::stop_here() {
    stopped_ = holding_ && ending_signal_waiting(unheld_);
    return stopped_;
}

file_status host_files::store_named(const char* name, const uint8_t* bytes, uint16_t count) {
    file_status status = file_status::ok;
    // A file that appears under the name while a new one is made is
    // somebody's: look again and treat it like any file found there.
    for (int attempt = 0; attempt < 3; ++attempt) {
        last_ = {};
        causes_ = {};
        status = names_like(name, last_.names, causes_);
        if (status == file_status::ok && last_.names.size() > 1)
            status = file_status::name_in_several_cases;
        if (status != file_status::ok) break;
        bool appeared = false;
        std::string path =
            last_.names.empty() ? std::string(name) : directory_of(name) + last_.names.front();
        status = store_once(path, bytes, count, appeared);
        if (!appeared || stopped_) break;
    }
    finish(status);
    return status;
}

void host_files::finish(file_status status) {
    last_.status = status;
    if (status == file_status::io_error) last_.error = causes_.io;
    if (status == file_status::no_access) last_.error = causes_.access;
}

file_status host_files::check(const char* name) {
    last_ = {};
    causes_ = {};
    file_status status = names_like(name, last_.names, causes_);
    if (status == file_status::ok && last_.names.size() > 1)
        status = file_status::name_in_several_cases;
    if (status == file_status::ok) {
        checking_ = true;
        bool appeared = false;
        status = store_once(
            last_.names.empty() ? std::string(name) : directory_of(name) + last_.names.front(),
            nullptr, 0, appeared);
        checking_ = false;
    }
    finish(status);
    return status;
}

file_status host_files::creatable(const std::string& path, bool through_link) {
    const std::string directory = directory_of(path);
    if (retried([&] {
            return host_calls::access(directory.empty() ? "." : directory.c_str(), W_OK);
        }) == 0)
        return file_status::ok;
    if (through_link && (errno == ENOENT || errno == ENOTDIR)) return file_status::broken_link;
    if (errno == EACCES || errno == EPERM || errno == EROFS) return from_errno(errno, causes_);
    // Nothing sure: the store itself will tell.
    return file_status::ok;
}

file_status host_files::store_once(const std::string& name, const uint8_t* bytes, uint16_t count,
                                   bool& appeared) {
    std::string path = name;
    bool through_link = false;
    for (int links = 0;; ++links) {
        struct stat st;
        if (retried([&] { return host_calls::lstat(path.c_str(), &st); }) != 0) {
            if (errno == ENOENT) return create(path, bytes, count, through_link, appeared);
            if (through_link && (errno == ENOTDIR || errno == ELOOP))
                return file_status::broken_link;
            return from_errno(errno, causes_);
        }
        if (!S_ISLNK(st.st_mode)) return store_at(path, st, bytes, count);
        if (links == MAX_LINKS) return file_status::broken_link;
        file_status allowed = may_follow_link(path, st, causes_);
        if (allowed != file_status::ok) return allowed;
        char target[PATH_MAX];
        ssize_t length =
            retried([&] { return host_calls::readlink(path.c_str(), target, sizeof target - 1); });
        // Gone, or no longer a link, since it was looked at: look again.
        if (length < 0 && (errno == ENOENT || errno == EINVAL)) continue;
        if (length < 0) return from_errno(errno, causes_);
        if (length == 0) return file_status::broken_link;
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
    if (retried([&] { return host_calls::access(path.c_str(), W_OK); }) != 0) {
        switch (errno) {
            case EACCES:
            case EPERM:
            case ETXTBSY:
                return file_status::read_only;
            case EROFS:
                return file_status::write_protected;
            default:
                return from_errno(errno, causes_);
        }
    }
    if (checking_) return file_status::ok;
    file_status status;
    if (replace_by_rename(path, old, bytes, count, status)) return status;
    return rewrite_in_place(path, old, bytes, count);
}

file_status host_files::create(const std::string& path, const uint8_t* bytes, uint16_t count,
                               bool through_link, bool& appeared) {
    if (checking_) return creatable(path, through_link);
    std::string scratch;
    int fd = create_scratch(path, scratch);
    if (fd < 0) {
        if (through_link && (errno == ENOENT || errno == ENOTDIR)) return file_status::broken_link;
        return from_errno(errno, causes_);
    }
    struct stat made;
    if (!identify_scratch(fd, scratch, made)) return from_errno(errno, causes_);
    file_status status = write_new_file(fd, bytes, count, causes_);
    if (status == file_status::ok) status = read_back(scratch, made, bytes, count, causes_);
    bool no_way = false;
    if (status == file_status::ok && !stop_here()) {
        status = rename_into_free_name(scratch, path, made, appeared, no_way);
        if (status == file_status::ok) return status;
    }
    remove_own(scratch, made);
    if (no_way) return create_directly(path, bytes, count, appeared);
    return status;
}

file_status host_files::create_directly(const std::string& path, const uint8_t* bytes,
                                        uint16_t count, bool& appeared) {
    // Nothing was there to lose, and an exclusive create never takes a name
    // that somebody else has taken meanwhile, nor follows a link put there.
    int fd = retried([&] {
        return host_calls::open(
            path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    });
    if (fd < 0) {
        appeared = errno == EEXIST;
        return from_errno(errno, causes_);
    }
    struct stat made;
    if (!identify_scratch(fd, path, made)) return from_errno(errno, causes_);
    file_status status = write_new_file(fd, bytes, count, causes_);
    if (status == file_status::ok) {
        flush_directory(path);
        status = read_back(path, made, bytes, count, causes_);
    }
    // Not whole: the file this run made goes, so no half record stands
    // where none was.
    if (status != file_status::ok) remove_own(path, made);
    return status;
}

file_status host_files::rename_into_free_name(const std::string& scratch, const std::string& path,
                                              const struct stat& made, bool& appeared,
                                              bool& no_way) {
    // Only where no file has appeared in the meantime: a name that somebody
    // else created is theirs.
    int result =
        retried([&] { return host_calls::rename_noreplace(scratch.c_str(), path.c_str()); });
    if (result != 0 && not_supported(errno)) {
        // A file system that cannot rename on that condition still refuses
        // a taken name to a new link: the file gets its name as a second
        // link, then loses the scratch one. (Should that removal fail, the
        // record is in place all the same, under two names.)
        result = retried([&] { return host_calls::link(scratch.c_str(), path.c_str()); });
        if (result == 0) remove_own(scratch, made);
        no_way = result != 0 && not_supported(errno);
        // The file is made another way, whose failure is the one to name.
        if (no_way) return file_status::io_error;
    }
    if (result == 0) {
        flush_directory(path);
        return file_status::ok;
    }
    appeared = errno == EEXIST;
    return from_errno(errno, causes_);
}

bool host_files::replace_by_rename(const std::string& path, const struct stat& old,
                                   const uint8_t* bytes, uint16_t count, file_status& status) {
    if (old.st_nlink != 1) return false;
    // Extended attributes (ACLs, labels, user data) belong to the file, and
    // a new file would not have them. Where the list cannot be had, the file
    // keeps whatever it has by being rewritten in place.
    ssize_t attributes = retried([&] { return host_calls::llistxattr(path.c_str(), nullptr, 0); });
    if (attributes > 0 || (attributes < 0 && errno != ENOTSUP)) return false;
    std::string scratch;
    int fd = create_scratch(path, scratch);
    if (fd < 0) return false;
    struct stat made;
    if (!identify_scratch(fd, scratch, made)) return false;
    auto give_up = [&] {
        host_calls::close(fd);
        remove_own(scratch, made);
        return false;
    };
    // Owner and group first: changing them clears the set-id bits that the
    // mode then puts back.
    if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
        if (retried([&] { return host_calls::fchown(fd, old.st_uid, old.st_gid); }) != 0)
            return give_up();
    }
    // The record is read back before the mode is given: a write-only mode
    // would keep the read out, and a write may clear a set-group-id bit.
    status = write_all(fd, bytes, count, 0, causes_);
    if (status == file_status::ok && retried([&] { return host_calls::fsync(fd); }) != 0)
        status = from_errno(errno, causes_);
    if (status == file_status::ok) status = read_back(scratch, made, bytes, count, causes_);
    if (status == file_status::ok) {
        if (retried([&] { return host_calls::fchmod(fd, old.st_mode & 07777); }) != 0)
            return give_up();
        // The system may drop a set-group-id bit silently (a group the user
        // is not in).
        struct stat now;
        if (retried([&] { return host_calls::fstat(fd, &now); }) != 0 || now.st_uid != old.st_uid ||
            now.st_gid != old.st_gid || (now.st_mode & 07777) != (old.st_mode & 07777))
            return give_up();
        // The mode reaches the disk with the file.
        status = flush_and_close(fd, causes_);
    } else {
        host_calls::close(fd);
    }
    // No room for a new file: the old one has room for the record.
    if (status == file_status::disk_full) {
        remove_own(scratch, made);
        return false;
    }
    if (status == file_status::ok && !stop_here()) {
        if (retried([&] { return host_calls::rename(scratch.c_str(), path.c_str()); }) == 0) {
            flush_directory(path);
            return true;
        }
        status = from_errno(errno, causes_);
    }
    remove_own(scratch, made);
    return true;
}

file_status host_files::rewrite_in_place(const std::string& path, const struct stat& old,
                                         const uint8_t* bytes, uint16_t count) {
    // Every old byte is read first, to be put back if a step fails: a file
    // that this user may write but not read is not rewritten blind.
    // Another file that has taken the name meanwhile is not this store's.
    std::vector<uint8_t> before;
    file_status refused;
    int fd = open_and_read(path, O_RDWR, old, before, MAX_KEPT_BYTES, refused, causes_);
    if (fd < 0) return refused;
    if (before.size() > MAX_KEPT_BYTES) refused = file_status::too_large;
    if (refused != file_status::ok || stop_here()) {
        host_calls::close(fd);
        return refused;
    }
    // Every old byte and the old length back, flushed. Should any of that
    // fail too, the bytes read back say what the file now holds.
    auto put_back = [&](file_status status) {
        bool whole = write_all(fd, before.data(), before.size(), 0, causes_) == file_status::ok;
        if (count > before.size()) {
            whole = retried([&] {
                        return host_calls::ftruncate(fd, static_cast<off_t>(before.size()));
                    }) == 0 &&
                    whole;
        }
        whole = retried([&] { return host_calls::fsync(fd); }) == 0 && whole;
        if (!whole) {
            std::vector<uint8_t> held;
            if (!read_whole(fd, held, MAX_KEPT_BYTES))
                status = file_status::holds_neither;
            else if (held.size() == count && std::memcmp(held.data(), bytes, count) == 0)
                status = file_status::holds_new;
            else if (held != before)
                status = file_status::holds_neither;
            // Otherwise the old bytes are there, though perhaps not yet on
            // the disk: the failure is the first one.
        }
        host_calls::close(fd);
        return status;
    };

    file_status status = write_all(fd, bytes, count, 0, causes_);
    if (status != file_status::ok) return put_back(status);
    if (retried([&] { return host_calls::fsync(fd); }) != 0)
        return put_back(from_errno(errno, causes_));
    // The cut comes once the record is on the disk: until then every old
    // byte is still where it was, and a failure is undone by writes that
    // need no new block. (A failed flush after the cut has the old tail
    // written again, into the blocks the cut has just freed.)
    if (before.size() > count) {
        if (retried([&] { return host_calls::ftruncate(fd, count); }) != 0)
            return put_back(from_errno(errno, causes_));
        if (retried([&] { return host_calls::fsync(fd); }) != 0)
            return put_back(from_errno(errno, causes_));
    }
    // Only a fresh open shows what the disk kept; what it did not keep is
    // undone as a failed step is.
    status = read_back(path, old, bytes, count, causes_);
    if (status != file_status::ok) return put_back(status);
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
        int fd = retried([&] {
            return host_calls::open(scratch.c_str(),
                                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                    0666);
        });
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace model
