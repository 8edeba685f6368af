// Files of the modeled PC: the host's own, in the current directory,
// through POSIX (the calls in host_calls.h, which the tests can fail).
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
//   cannot write) gets the file rewritten in place instead, after all its
//   old bytes are read (so a file this user may not read, or one too large
//   to keep a copy of, is not rewritten): the record goes to offset 0 in one
//   write and is flushed, then the file is cut to its length and flushed
//   again. A record fits in one disk block, so the write needs no new block
//   when the file had any byte, and fails as a whole when it had none; any
//   failure puts the old bytes and length back.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace model {

class host_files {
  public:
    // Suffixes of scratch names, six characters each; random unless a test
    // needs to know them beforehand.
    std::function<std::string()> scratch_suffix;
    // The largest file rewritten in place: all of its bytes are kept, to be
    // put back if the rewrite fails.
    static constexpr std::size_t MAX_KEPT_BYTES = 64 * 1024;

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
    // The new name `path` for the scratch file, only where no file has it.
    platform::file_status rename_into_free_name(const std::string& scratch, const std::string& path,
                                                const struct stat& made, bool& appeared);
};

}  // namespace model
