/*
 * Gives a test an empty directory of its own as the process's current directory for the object's
 * lifetime, then goes back and deletes it; names_here lists whatever is current at the call.
 */
#include "support/scratch_directory.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace scenario {

std::vector<std::string> names_here() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("."))
        names.push_back(e.path().filename().string());
    // The iterator gives entries in no set order and leaves out "." and "..", so sorting makes
    // lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

scratch_directory::scratch_directory() {
    previous_ = std::filesystem::current_path().string();
    // A writable array, because mkdtemp replaces the six X's in place with the name it made.
    char pattern[] = "/tmp/ballsetup-test-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a scratch directory");
    path_ = pattern;
    std::filesystem::current_path(path_);
}

scratch_directory::~scratch_directory() {
    std::error_code ignored;
    // Leaves the directory before deleting it; errors go to `ignored`, as a destructor must not
    // throw.
    std::filesystem::current_path(previous_, ignored);
    // Tests leave read-only files and directories behind, this one too:
    // make them removable first.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace scenario
