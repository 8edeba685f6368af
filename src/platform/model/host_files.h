// Files of the modeled PC: the host's own, in the current directory,
// through POSIX (the calls in host_calls.h, which the tests can fail).
//
// How ball.cfg is replaced (host_files.cpp has the details):
// - The file is the one whose name equals the name asked for but for case
//   (BALL.CFG, as DOS and DOSBox make it); with none, a file of the name
//   asked for is made, and with several nothing is written: a DOS program
//   would see only one of them, and which one cannot be known.
// - The name is followed through symbolic links to the file they lead to; a
//   link that leads to a missing file gets that file created, as an editor
//   does, so the link stays a link.
// - A missing file, or a plain file with one name whose owner, group and
//   mode the new file can carry, is replaced by rename: the bytes go to a new
//   scratch file beside it (an unused random name, created exclusively, never
//   through a link), reach the disk, and the rename makes them the file.
//   Where no file was, on a file system that can neither rename onto a free
//   name only nor make a second name (FAT and exFAT through FUSE), the file
//   is created exclusively under its own name instead: there is nothing to
//   lose, and a failure removes what this run made.
// - Anything a rename would lose (other hard links, an owner or group this
//   user cannot give, extended attributes such as ACLs, or attributes that
//   cannot be listed, a directory this user cannot write) gets the file
//   rewritten in place instead, after all its old bytes are read (so a file
//   this user may not read, or one too large to keep a copy of, is not
//   rewritten): the record goes to offset 0 in one write and is flushed,
//   then the file is cut to its length and flushed again. A record fits in
//   one disk block, so where blocks are written in place the write needs no
//   new block when the file had any byte (a copy-on-write file system needs
//   one all the same, and a full one refuses it), and fails as a whole when
//   it had none; any failure puts the old bytes and length back.
// - Nothing counts as stored until a fresh open of the file by its name
//   finds the record: a disk may answer a write and keep nothing. The
//   scratch file is read back before it replaces the old one; a rewrite in
//   place that did not hold is undone.
// - A folder that may be searched but not read (no listing) is asked for
//   each spelling of the name in turn, which finds what a listing would.
// - A call that a signal interrupts is made again, except close.
// - check() tells, before anything is typed, a store that is sure to fail
//   from what can be seen without writing: the name in several cases, a
//   directory or a device in the way, a read-only file, a folder or file
//   system that takes no new file, a link that leads nowhere.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
    // For the program that owns the process's signals: the ending signals
    // (SIGTERM, SIGHUP, SIGINT, SIGQUIT) are held from a store's first call
    // on. One that has come before the file is changed stops the store
    // there, with nothing changed and no scratch file left, and is then let
    // in to end the program. One that comes once the file is being changed
    // stays held, so the store ends and its outcome decides the run; the
    // program ends right after, with the signal still held.
    bool hold_ending_signals = false;

    // What the last store found and how it ended, for the program's own
    // words about it.
    struct outcome {
        platform::file_status status = platform::file_status::ok;
        // Names beside it equal to the name asked for but for case: the one
        // that was written to, or those that stood in each other's way.
        std::vector<std::string> names;
        // For io_error and no_access, the system's error number where it
        // gave one.
        int error = 0;
    };
    const outcome& last_store() const { return last_; }

    platform::file_status store(const char* name, const uint8_t* bytes, uint16_t count);
    // Whether a store of `name` would fail for a reason that can be seen
    // without writing (last_store() then says why, as after a store); ok
    // where nothing is sure, so a store may still fail. Changes nothing.
    platform::file_status check(const char* name);

    // The system's error numbers behind a store's statuses.
    struct error_causes {
        int io = 0;      // behind the first io_error
        int access = 0;  // behind the latest no_access; 0 for the program's own refusal
    };

  private:
    platform::file_status store_named(const char* name, const uint8_t* bytes, uint16_t count);
    void finish(platform::file_status status);
    // For check(): whether a new file can be made where `path` names one.
    platform::file_status creatable(const std::string& path, bool through_link);
    platform::file_status store_once(const std::string& name, const uint8_t* bytes, uint16_t count,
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
    // `no_way` when the file system can do neither a rename that refuses a
    // taken name nor a second name.
    platform::file_status rename_into_free_name(const std::string& scratch, const std::string& path,
                                                const struct stat& made, bool& appeared,
                                                bool& no_way);
    // The new file made under its own name, exclusively; for a file system
    // that cannot give a scratch file a free name.
    platform::file_status create_directly(const std::string& path, const uint8_t* bytes,
                                          uint16_t count, bool& appeared);
    // Asked just before the step that changes the file: true, with the
    // store marked stopped, when a held ending signal has come.
    bool stop_here();

    outcome last_;
    sigset_t unheld_ = {};  // the signal mask before the store held the ending signals
    bool holding_ = false;
    bool stopped_ = false;
    error_causes causes_;  // of the store under way
    // check() under way: the steps stop where the file would be written.
    bool checking_ = false;
};

}  // namespace model
