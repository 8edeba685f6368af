// A file's bytes, read and written whole: what the tests compare files by.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace scenario {

// Empty when there is no such file.
std::vector<uint8_t> read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace scenario
