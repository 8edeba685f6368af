/*
 * Moves whole files to and from byte vectors in binary mode; a file that cannot be opened reads as
 * empty, and writing replaces what the file held.
 */
#include "support/file_bytes.h"

#include <fstream>
#include <iterator>

namespace scenario {

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace scenario
