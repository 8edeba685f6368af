#include "setup/config_file.h"

namespace {

// 8.3 so DOS can hold it too.
constexpr char SCRATCH_FILE_NAME[] = "ballcfg.new";

}  // namespace

platform::file_status write_config_file(const setup_config& config) {
    using platform::file_status;

    platform::file_handle handle;
    file_status status = platform::file_create(SCRATCH_FILE_NAME, handle);
    if (status != file_status::ok) return status;

    status = platform::file_write(handle, reinterpret_cast<const uint8_t*>(&config), sizeof config);
    file_status closed = platform::file_close(handle);
    if (status == file_status::ok) status = closed;
    if (status == file_status::ok)
        status = platform::file_replace(SCRATCH_FILE_NAME, CONFIG_FILE_NAME);

    if (status != file_status::ok) platform::file_remove(SCRATCH_FILE_NAME);
    return status;
}

const char* file_status_text(platform::file_status status) {
    using platform::file_status;
    switch (status) {
        case file_status::ok:
            return "";
        case file_status::read_only:
            return "the file is read-only";
        case file_status::is_directory:
            return "a directory has that name";
        case file_status::no_access:
            return "access denied";
        case file_status::disk_full:
            return "the disk is full";
        case file_status::io_error:
            break;
    }
    return "the disk reported an error";
}
