/*
 * Turns a pseudo-terminal test's command-line arguments into absolute program paths, or ends the
 * test with a usage line.
 */
#include "support/program_paths.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace scenario {

std::vector<std::string> program_paths(int argc, char** argv,
                                       const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < names.size(); ++i) {
        char resolved[PATH_MAX];
        // argv[0] is the test itself, so names[0] belongs to argv[1]; the count is checked before
        // realpath() sees the argument.
        if (static_cast<int>(i) + 1 >= argc || ::realpath(argv[i + 1], resolved) == nullptr) {
            std::string usage;
            for (const auto& name : names) usage += " " + name;
            std::fprintf(stderr, "usage: %s%s\n", argv[0], usage.c_str());
            std::exit(2);
        }
        paths.emplace_back(resolved);
    }
    return paths;
}

}  // namespace scenario
