// Files of the modeled PC: the host's own, in the current directory,
// through POSIX, with failures that tests can inject.
//
// How ball.cfg is replaced (host_files.cpp has the details):
// - The name is followed through symbolic links to the file they lead to; a
//   link that leads to a missing file gets that file created, as an editor
//   does, so the link stays a link.
// - A missing file, or a plain file with one name whose owner, group and
//   mode the new file can carry, is replaced by rename: the bytes go to a new
//   scratch file beside it (an unused random name, created exclusively, never
//   through a link), reach the disk, and the rename makes them the file.
// - Anything a rename would lose (other hard links, an owner or group this
//   user cannot give, extended attributes such as ACLs, a directory this user
//   cannot write) gets the file rewritten in place instead: the bytes go to
//   offset 0 of the same file in one write, then the file is cut to their
//   length. A record fits in one disk block, so the write needs no new block
//   when the file had any byte, and fails as a whole when it had none: the
//   file holds the old or the new record, never a mix.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace model {

struct file_faults {
    bool create_denied = false;  // the directory refuses a new name
    bool disk_full = false;      // every write stores one byte less than asked
    bool write_fails = false;    // every write reports an I/O error
    bool close_fails = false;    // flushing or closing a written file reports an I/O error
    // The process is killed with SIGKILL on reaching this step (counted from
    // 1 in each store): every change to the disk is one step.
    int kill_at_step = 0;
};

class host_files {
  public:
    file_faults faults;
    // Suffixes of scratch names, six characters each; random unless a test
    // needs to know them beforehand.
    std::function<std::string()> scratch_suffix;

    platform::file_status store(const char* name, const uint8_t* bytes, uint16_t count);

  private:
    platform::file_status store_once(const char* name, const uint8_t* bytes, uint16_t count,
                                     bool& appeared);
    platform::file_status store_at(const std::string& path, const struct stat& old,
                                   const uint8_t* bytes, uint16_t count);
    // A new file at `path`; `appeared` when another file took the name first.
    platform::file_status create(const std::string& path, const uint8_t* bytes, uint16_t count,
                                 bool through_link, bool& appeared);
    // Returns false, with nothing changed, when a rename would lose
    // something or the directory takes no scratch file; then the file is
    // rewritten in place.
    bool replace_by_rename(const std::string& path, const struct stat& old, const uint8_t* bytes,
                           uint16_t count, platform::file_status& status);
    platform::file_status rewrite_in_place(const std::string& path, const struct stat& old,
                                           const uint8_t* bytes, uint16_t count);

    // A new file of this run beside `path`, opened for writing, its name in
    // `scratch`; -1 with errno when none can be made.
    int create_scratch(const std::string& path, std::string& scratch);
    platform::file_status write_all(int fd, const uint8_t* bytes, uint16_t count, off_t at);
    platform::file_status flush_and_close(int fd);
    // The record into a new file, flushed; the descriptor is closed
    // whatever happens.
    platform::file_status write_new_file(int fd, const uint8_t* bytes, uint16_t count);
    void step();

    int steps_ = 0;
};

}  // namespace model
