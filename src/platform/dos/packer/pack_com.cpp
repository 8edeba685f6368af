// pack_com IMAGE STREAM: packs a flat .COM image for unpack.S to unpack at
// start, and refuses (exit 1) any stream that does not unpack to the image.
#include <cstdio>

#include "platform/dos/packer/com_packer.h"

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
    if (argc != 3) {
        std::fprintf(stderr, "usage: pack_com IMAGE STREAM\n");
        return 2;
    }
    com_packer::bytes image;
    if (!read_file(argv[1], image)) {
        std::perror(argv[1]);
        return 1;
    }
    // A .COM program and its stack share one 64 KiB segment.
    if (image.size() > 0xFF00) {
        std::fprintf(stderr, "%s: %zu bytes, more than a .COM program can be\n", argv[1],
                     image.size());
        return 1;
    }
    const com_packer::bytes stream = com_packer::pack(image);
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
