/*
 * Host commands run here in three ways: through a shell with the output returned, directly with
 * the output read into the caller's string, or in the background with the output in a log. The
 * first two wait for the command to end, while spawn() hands back a pid that the caller later
 * gives to stop(). None of them reports the command's exit status.
 */
#include "host_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace dos_test {

std::string run_capture(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    // An empty result stands for a failed popen as well as for a command that printed nothing.
    if (pipe == nullptr) return out;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// posix_spawn rather than fork: a runner built with AddressSanitizer maps
// terabytes, and copying its page tables for every screenshot cost more
// than the screenshot.
void run_output(const std::vector<std::string>& argv,
                const std::vector<std::pair<std::string, std::string>>& environment,
                std::string& out) {
    out.clear();
    int pipe_ends[2];
    // O_CLOEXEC keeps both pipe ends out of the new program; the dup2 action gives it a copy on
    // descriptor 1 that stays open.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> variables;
    for (char** v = environ; *v != nullptr; ++v) {
        // An inherited variable that is set anew is left out, so its name is not in the block
        // twice. The "=" keeps PATH from also matching PATHEXT.
        std::string variable = *v;
        bool replaced = false;
        for (const auto& [name, value] : environment)
            replaced = replaced || variable.rfind(name + "=", 0) == 0;
        if (!replaced) variables.push_back(variable);
    }
    for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    char buffer[65536];
    // The end of the data comes only when no write end is open, so the parent closes its own
    // before this loop.
    for (ssize_t n; failed == 0 && (n = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_ends[0]);
    if (failed == 0) ::waitpid(pid, nullptr, 0);
}

// A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
// reopens them: it's becomes 'it'\''s'.
std::string quoted(const std::string& word) {
    std::string q = "'";
    for (char c : word) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& log,
            const std::vector<std::pair<std::string, std::string>>& environment) {
    // Text still buffered at the fork would be in both processes and could be printed twice.
    std::cout.flush();
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        std::freopen(log.c_str(), "w", stdout);
        std::freopen(log.c_str(), "a", stderr);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        // Reached only when execvp fails; _exit leaves out the exit handlers copied from the
        // parent.
        _exit(127);
    }
    return pid;
}

// kill() takes 0 and -1 as whole groups of processes, so a failed spawn's -1 must not reach it.
void stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace dos_test
