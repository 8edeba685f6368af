// Files of the modeled PC: the host's own, in the current directory,
// through POSIX, with failures that tests can inject.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace model {

struct file_faults {
    bool create_denied = false;  // the directory refuses a new file
    bool disk_full = false;      // every write stores one byte less than asked
    bool write_fails = false;    // every write reports an I/O error
    bool close_fails = false;    // the close reports an I/O error
};

class host_files {
  public:
    file_faults faults;

    platform::file_status create(const char* name, platform::file_handle& handle);
    platform::file_status write(platform::file_handle handle, const uint8_t* bytes, uint16_t count);
    platform::file_status close(platform::file_handle handle);
    platform::file_status replace(const char* from, const char* to);
    void remove(const char* name);
};

}  // namespace model
