// Faults on the system calls through which ball.cfg is stored: the tests'
// build of model::host_calls (faulting_host_calls.cpp) fails a call with
// an errno, shortens a write, runs something just before a call, kills the
// process on reaching a step, or sends it a signal on reaching a call. The
// shipped program has none of this.
#pragma once

#include <functional>
#include <vector>

namespace scenario {

enum class host_call {
    create,  // open with O_CREAT
    open,
    read,
    write,
    truncate,
    flush,
    close,
    stat,  // fstat
    change_owner,
    change_mode,
    rename,
    rename_noreplace,
    link,
    unlink,
    // Calls that only look:
    look_up,          // lstat
    stat_path,        // stat, of a name
    access,           // access
    read_link,        // readlink
    list_attributes,  // llistxattr
    open_directory,   // opendir
    read_directory,   // readdir
};

struct call_fault {
    host_call call = host_call::open;
    int error = 0;  // what the call fails with; 0: it runs
    // The calls of that kind it hits, counted from 1 in each process: from
    // `from` on, `times` of them (0: all).
    int from = 1;
    int times = 0;
    // A write stores one byte less than asked and a write of one byte fails
    // with `error`, as on a disk with no free block left.
    bool short_write = false;
    // Only writes that reach past the file's end are hit: the blocks a file
    // already has take bytes on a disk with none free.
    bool past_end_only = false;
    // A write answers that it stored every byte and stores none, as fusefat
    // does with a write that follows a read on the same open file.
    bool dropped = false;
    std::function<void()> before = {};  // runs just before each call it hits
};

struct host_call_faults {
    std::vector<call_fault> faults = {};
    // The process is killed with SIGKILL on reaching this step, counted
    // from 1: every call that changes the disk is one step.
    int kill_at_step = 0;
    // The process sends itself `signal` on reaching this call, counted from
    // 1 over the calls of every kind, just before the call.
    int signal_at_call = 0;
    int signal = 0;
};

// The faults in force for this process; set them before a store.
host_call_faults& host_faults();
// No faults from here on, and every count starts again.
void clear_host_faults();

}  // namespace scenario
