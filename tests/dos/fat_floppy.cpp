/*
 * Builds and inspects DOS floppy images by running mtools commands through the shell; the image
 * file on the host is the only state the functions share. Building formats a blank image, copies
 * the files in, and only then adds fillers, since they must take up what the files left over.
 * Reading a file looks its name up in the root listing first, and the listing hides fillers by
 * their FILL prefix.
 */
#include "fat_floppy.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "host_process.h"
#include "support/file_bytes.h"

namespace fs = std::filesystem;

namespace dos_test {

void make_fat_floppy(const fs::path& image, const fs::path& scratch,
                     const std::vector<dos_file>& files, const std::string& disk) {
    std::string q = quoted(image.string());
    run_capture("dd if=/dev/zero of=" + q + " bs=1024 count=360 2>/dev/null && mformat -i " + q +
                " -f 360 ::");
    for (const auto& file : files) {
        // A directory is only created: its bytes and attributes are not looked at.
        if (file.directory) {
            run_capture("mmd -i " + q + " ::" + file.name);
            continue;
        }
        fs::path copy = scratch / file.name;
        scenario::write_bytes(copy, file.bytes);
        run_capture("mcopy -i " + q + " " + quoted(copy.string()) + " ::" + file.name);
        if (file.read_only) run_capture("mattrib -i " + q + " +r ::" + file.name);
        // The string goes into the command unquoted, so it can carry several mattrib switches
        // separated by spaces.
        if (!file.attributes.empty())
            run_capture("mattrib -i " + q + " " + file.attributes + " ::" + file.name);
    }
    if (disk == "root-full" || disk == "root-one-free") {
        // A 360 KiB floppy's root directory holds 112 entries.
        std::size_t taken = disk == "root-full" ? 112 : 111;
        std::string names;
        // Each entry of `files` is counted as one root entry, so with two files "root-full" adds
        // FILL0002.DAT to FILL0111.DAT, 110 fillers.
        for (std::size_t n = files.size(); n < taken; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "FILL%04zu.DAT", n % 10000);
            std::ofstream(scratch / name).close();
            names += " " + quoted((scratch / name).string());
        }
        run_capture("mcopy -i " + q + names + " ::");
    }
    if (disk == "full") {
        // mdir ends with "  361 472 bytes free": one file of that size takes
        // every free cluster.
        std::string listing = run_capture("mdir -i " + q + " ::");
        // Only the digits between the last line break and "bytes free" are kept, so the grouped
        // "361 472" becomes 361472.
        std::string digits;
        auto end = listing.find("bytes free");
        for (auto i = listing.rfind('\n', end) + 1; i < end; ++i)
            if (std::isdigit(static_cast<unsigned char>(listing[i]))) digits += listing[i];
        fs::path filler = scratch / "FILL.DAT";
        std::ofstream(filler).close();
        fs::resize_file(filler, std::stoull(digits));
        run_capture("mcopy -i " + q + " " + quoted(filler.string()) + " ::FILL.DAT");
    }
}

std::optional<std::vector<uint8_t>> floppy_file(const fs::path& image, const std::string& name) {
    std::string upper = name;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto names = floppy_names(image);
    // floppy_names leaves fillers out, so a FILL name skips the lookup. For other names the lookup
    // tells a missing file (nothing) from an empty one (an empty vector).
    bool there =
        std::find(names.begin(), names.end(), upper) != names.end() || upper.rfind("FILL", 0) == 0;
    if (!there) return std::nullopt;
    std::string bytes =
        run_capture("mtype -i " + quoted(image.string()) + " ::" + upper + " 2>/dev/null");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::string> floppy_names(const fs::path& image, const std::vector<std::string>& own) {
    std::istringstream listing(
        run_capture("mdir -a -b -i " + quoted(image.string()) + " :: 2>/dev/null"));
    std::vector<std::string> names;
    for (std::string line; std::getline(listing, line);) {
        // A directory's line ends in '/'.
        if (!line.empty() && line.back() == '/') line.pop_back();
        // Keeps what follows the last slash; without one, npos + 1 wraps to 0 and the whole line
        // is the name.
        auto name = line.substr(line.rfind('/') + 1);
        if (name.empty() || name.rfind("FILL", 0) == 0) continue;
        if (std::find(own.begin(), own.end(), name) != own.end()) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string floppy_attributes(const fs::path& image, const std::string& name) {
    std::string listing =
        run_capture("mattrib -i " + quoted(image.string()) + " ::" + name + " 2>/dev/null");
    std::string letters;
    // Stops at "::", where the path starts, so that the letters of the file's name are not taken
    // for attributes.
    for (char c : listing.substr(0, listing.find("::")))
        if (std::isalpha(static_cast<unsigned char>(c))) letters += c;
    std::sort(letters.begin(), letters.end());
    return letters;
}

}  // namespace dos_test
