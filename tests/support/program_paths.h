// The programs a pseudo-terminal test runs, named on its command line.
#pragma once

#include <string>
#include <vector>

namespace scenario {

// The absolute path of each program named after the test's own options
// (the tests change directory before they start one), in order. Prints a
// usage line naming `names` and exits with status 2 when one is missing
// or cannot be resolved.
std::vector<std::string> program_paths(int argc, char** argv,
                                       const std::vector<std::string>& names);

}  // namespace scenario
