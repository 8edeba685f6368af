// Small helpers to run host programs from the DOS machine runners.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace dos_test {

// The standard output of a shell command.
std::string run_capture(const std::string& command);

// The standard output of argv[0] (looked up in PATH), run without a shell,
// with these variables added to its environment; its errors are dropped.
// Into `out`, whose room is kept for the next call.
void run_output(const std::vector<std::string>& argv,
                const std::vector<std::pair<std::string, std::string>>& environment,
                std::string& out);

// Single-quoted for the shell.
std::string quoted(const std::string& word);

// Starts argv[0] (looked up in PATH) with its output in `log` and these
// variables added to its environment.
pid_t spawn(const std::vector<std::string>& argv, const std::string& log,
            const std::vector<std::pair<std::string, std::string>>& environment = {});

// Kills and reaps it.
void stop(pid_t pid);

}  // namespace dos_test
