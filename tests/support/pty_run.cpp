#include "support/pty_run.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace scenario {

namespace {

// Every wait is for something seen, with this much time for it on a busy
// machine.
constexpr auto BOUND = std::chrono::seconds(20);

// The bytes a process has read so far (its I/O accounting's rchar), or -1.
long long bytes_read(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string name;
    long long value = -1;
    while (io >> name >> value)
        if (name == "rchar:") return value;
    return -1;
}

// Whether the process sleeps in ppoll() without a time limit.
bool in_ppoll_without_limit(pid_t pid) {
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    std::string number, fds, count, limit;
    if (!(call >> number >> fds >> count >> limit)) return false;
    return number == std::to_string(SYS_ppoll) && std::stoull(limit, nullptr, 16) == 0;
}

}  // namespace

pid_t fork_on_pty(int& master) {
    struct winsize size = {25, 80, 0, 0};
    master = -1;
    return forkpty(&master, nullptr, nullptr, &size);
}

void run_on_pty(const char* program, const char* term, const char* locale, const char* directory) {
    ::setenv("TERM", term, 1);
    if (locale != nullptr) ::setenv("LC_ALL", locale, 1);
    if (directory != nullptr && ::chdir(directory) != 0) _exit(127);
    ::execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
}

pty_run::pty_run(const char* program, leader who, const char* term) {
    pid_ = fork_on_pty(master_);
    if (pid_ < 0) throw std::runtime_error("cannot open a pseudo-terminal");
    if (pid_ != 0) return;
    auto run = [&] { run_on_pty(program, term, "C.UTF-8"); };
    if (who == leader::program) run();
    // The shell: SIGHUP ignored, inherited so by the program, which runs
    // in the terminal's foreground process group; the shell ends as the
    // program did.
    std::signal(SIGHUP, SIG_IGN);
    pid_t child = fork();
    if (child == 0) run();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFSIGNALED(status)) _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
    std::signal(WTERMSIG(status), SIG_DFL);
    ::raise(WTERMSIG(status));
    _exit(127);
}

pty_run::~pty_run() {
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);  // the shell and the program with it
        ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
}

void pty_run::type(const std::string& bytes) {
    if (read_before_typing_ < 0) read_before_typing_ = bytes_read(pid_);
    typed_ += bytes.size();
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("cannot write to the pseudo-terminal");
        done += static_cast<std::size_t>(n);
    }
}

bool pty_run::read_some() {
    struct pollfd fd = {master_, POLLIN, 0};
    if (::poll(&fd, 1, 100) <= 0) return true;
    char buffer[4096];
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

bool pty_run::shows(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + BOUND;
    while (seen_.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline || !read_some()) return false;
    }
    return true;
}

bool pty_run::waits_without_limit() {
    auto deadline = std::chrono::steady_clock::now() + BOUND;
    for (;;) {
        // Its output is read meanwhile, so that it never waits on a full
        // terminal.
        if (!read_some()) return false;
        long long read = bytes_read(pid_);
        bool all_read =
            read_before_typing_ < 0 ||
            (read >= 0 && static_cast<unsigned long long>(read - read_before_typing_) >= typed_);
        if (all_read && in_ppoll_without_limit(pid_)) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
    }
}

void pty_run::resize(int columns, int rows) {
    struct winsize size = {static_cast<unsigned short>(rows), static_cast<unsigned short>(columns),
                           0, 0};
    ::ioctl(master_, TIOCSWINSZ, &size);
}

void pty_run::hang_up() {
    ::close(master_);
    master_ = -1;
}

int pty_run::end_status() {
    auto deadline = std::chrono::steady_clock::now() + BOUND;
    for (;;) {
        // What the program writes is read meanwhile, so that it never
        // waits on a full terminal.
        bool open = master_ >= 0 && read_some();
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return status;
        }
        if (std::chrono::steady_clock::now() > deadline) return -1;
        if (!open) ::poll(nullptr, 0, 50);
    }
}

std::string file_text(const char* name) {
    std::ifstream file(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace scenario
