// FAT12 floppy images made and read with mtools, for the machines that run
// SETUP.COM on a floppy: DOS attributes, a full disk and a full root
// directory are real there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dos_machine.h"

namespace dos_test {

// A fresh 360 KiB floppy at `image` holding `files` with their attributes;
// `disk` "full" takes every free cluster with one file, "root-full" every
// free root entry with empty ones, "root-one-free" all but one. The fillers are named FILL*;
// `scratch` is a host folder for the copies on their way in.
void make_fat_floppy(const std::filesystem::path& image, const std::filesystem::path& scratch,
                     const std::vector<dos_file>& files, const std::string& disk);

// A file in the floppy's root; nothing if it is not there.
std::optional<std::vector<uint8_t>> floppy_file(const std::filesystem::path& image,
                                                const std::string& name);

// The names in the floppy's root, hidden ones too, upper case, sorted,
// without the fillers and those in `own`.
std::vector<std::string> floppy_names(const std::filesystem::path& image,
                                      const std::vector<std::string>& own = {});

// The DOS attributes of a file in the floppy's root as mattrib shows them,
// letters only, sorted ("AHS" for archive, hidden and system).
std::string floppy_attributes(const std::filesystem::path& image, const std::string& name);

}  // namespace dos_test
