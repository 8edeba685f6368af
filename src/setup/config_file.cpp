#include "setup/config_file.h"

platform::file_status write_config_file(const setup_config& config) {
    return platform::file_store(CONFIG_FILE_NAME, reinterpret_cast<const uint8_t*>(&config),
                                sizeof config);
}

namespace {

// Only constants, so that the switch can become a table.
const char* utility_text(platform::file_status status) {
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
        case file_status::write_protected:
            return "the disk is write-protected";
        case file_status::directory_full:
            return "the directory is full";
        case file_status::disk_full:
            return "the disk is full";
        case file_status::too_large:
            return "the file is too large to rewrite safely";
        default:
            return nullptr;
    }
}

}  // namespace

const char* file_status_text(platform::file_status status) {
    const char* words = utility_text(status);
    if (words == nullptr && status != platform::file_status::io_error)
        words = platform::own_file_status_text(status);
    return words != nullptr ? words : "the disk reported an error";
}
