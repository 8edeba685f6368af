// pack_com IMAGE STREAM UNPACKER_SIZE PROGRAM_FLOOR: packs a flat .COM image
// for unpack.S (UNPACKER_SIZE bytes of code) to unpack at start, and refuses
// (exit 1) any stream that does not unpack to the image, and an image that
// does not fit in one segment with the unpacker's copy and stack below SP
// and its own data and stack up to PROGRAM_FLOOR.
#include <cstdio>
#include <cstdlib>

#include "packer/com_packer.h"

namespace {

bool read_file(const char* path, com_packer::bytes& data) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    int c;
    while ((c = std::fgetc(file)) != EOF) data.push_back(static_cast<uint8_t>(c));
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool write_file(const char* path, const com_packer::bytes& data) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    return (std::fclose(file) == 0) && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: pack_com IMAGE STREAM UNPACKER_SIZE PROGRAM_FLOOR\n");
        return 2;
    }
    const size_t unpacker_size = std::strtoul(argv[3], nullptr, 0);
    const size_t program_floor = std::strtoul(argv[4], nullptr, 0);
    com_packer::bytes image;
    if (!read_file(argv[1], image)) {
        std::perror(argv[1]);
        return 1;
    }
    const com_packer::bytes stream = com_packer::pack(image);
    if (!com_packer::fits_in_segment(unpacker_size, stream.size(), image.size(), program_floor)) {
        std::fprintf(stderr,
                     "%s: %zu bytes (%zu packed) do not fit in a .COM program's 64 KiB "
                     "with the unpacker's copy and stack\n",
                     argv[1], image.size(), stream.size());
        return 1;
    }
    if (com_packer::unpack(stream) != image) {
        std::fprintf(stderr, "%s: the packed stream does not unpack to the image\n", argv[1]);
        return 1;
    }
    if (!write_file(argv[2], stream)) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
