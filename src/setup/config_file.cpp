#include "setup/config_file.h"

platform::file_status write_config_file(const setup_config& config) {
    return platform::file_store(CONFIG_FILE_NAME, reinterpret_cast<const uint8_t*>(&config),
                                sizeof config);
}

namespace {

// The utility's own words, one after another, each behind a zero; a status
// finds its words by their byte offset. A table of byte offsets packs into
// far fewer bytes of SETUP.COM than one of pointers.
constexpr char UTILITY_TEXTS[] =
    "\0the file is read-only"
    "\0a directory has that name"
    "\0access denied"
    "\0the disk is write-protected"
    "\0the directory is full"
    "\0the disk is full"
    "\0the file is too large to rewrite safely";
static_assert(sizeof UTILITY_TEXTS < 0xFF, "every offset fits a byte");

// Where the n-th text starts; text 0 is the empty one at offset 0.
constexpr uint8_t text_start(int n) {
    int at = 0;
    while (n > 0)
        if (UTILITY_TEXTS[at++] == '\0') --n;
    return static_cast<uint8_t>(at);
}

constexpr uint8_t NO_TEXT = 0xFF;

// Indexed by file_status, up to too_large; the statuses past it have none.
constexpr uint8_t UTILITY_TEXT_START[] = {
    text_start(0),  // ok
    text_start(1),  // read_only
    text_start(2),  // is_directory
    NO_TEXT,        // not_a_file
    NO_TEXT,        // broken_link
    text_start(3),  // no_access
    text_start(4),  // write_protected
    text_start(5),  // directory_full
    text_start(6),  // disk_full
    text_start(7),  // too_large
};
static_assert(sizeof UTILITY_TEXT_START ==
              static_cast<uint8_t>(platform::file_status::too_large) + 1);

const char* utility_text(platform::file_status status) {
    uint8_t index = static_cast<uint8_t>(status);
    if (index >= sizeof UTILITY_TEXT_START || UTILITY_TEXT_START[index] == NO_TEXT) return nullptr;
    return UTILITY_TEXTS + UTILITY_TEXT_START[index];
}

}  // namespace

const char* file_status_text(platform::file_status status) {
    const char* words = utility_text(status);
    if (words == nullptr && status != platform::file_status::io_error)
        words = platform::own_file_status_text(status);
    return words != nullptr ? words : "the disk reported an error";
}
