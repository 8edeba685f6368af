// Writing the record to ball.cfg in the current directory.
#pragma once

#include "platform/platform.h"
#include "setup/config.h"

// One copy in the program, however many files name it.
inline constexpr char CONFIG_FILE_NAME[] = "ball.cfg";

// Write the 13 bytes as a whole. A failure at any step leaves the previous
// ball.cfg exactly as it was and no scratch file behind; how each system
// gets there is the platform's business (platform::file_store).
platform::file_status write_config_file(const setup_config& config);

// Why writing failed, in a few words (for status ok, an empty string).
const char* file_status_text(platform::file_status status);
