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
    struct winsize size = {25, 80, 0, 0};
    // The terminal side stays open here too, for its settings and its flow.
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("cannot open a pseudo-terminal");
    ::tcgetattr(slave_, &before_);
    int report[2];
    if (::pipe(report) != 0) throw std::runtime_error("cannot make a pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("cannot fork");
    if (pid_ == 0) {
        ::close(report[0]);
        lead(program, who, term, report[1]);
    }
    ::close(report[1]);
    if (::read(report[0], &program_pid_, sizeof program_pid_) !=
        static_cast<ssize_t>(sizeof program_pid_))
        program_pid_ = -1;
    ::close(report[0]);
}

void pty_run::lead(const char* program, leader who, const char* term, int report) {
    // A session of its own, with the terminal as its controlling one.
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; ++fd) ::dup2(slave_, fd);
    ::close(master_);
    ::close(slave_);
    auto run = [&] { run_on_pty(program, term, "C.UTF-8"); };
    auto tell = [&](pid_t pid) {
        if (::write(report, &pid, sizeof pid) != static_cast<ssize_t>(sizeof pid)) _exit(126);
        ::close(report);
    };
    if (who == leader::program) {
        tell(::getpid());
        run();
    }
    // The deaf shell ignores SIGHUP, and the program inherits that; it runs
    // in the shell's process group, the terminal's foreground one. The job
    // shell runs it as a job of its own in the foreground, as a shell with
    // job control does, so that a suspend stops it.
    if (who == leader::deaf_shell) std::signal(SIGHUP, SIG_IGN);
    if (who == leader::job_control_shell) std::signal(SIGTTOU, SIG_IGN);
    pid_t child = fork();
    if (child == 0) {
        if (who == leader::job_control_shell) {
            ::setpgid(0, 0);
            ::tcsetpgrp(0, ::getpid());
            std::signal(SIGTTOU, SIG_DFL);
        }
        ::close(report);
        run();
    }
    if (who == leader::job_control_shell) {
        ::setpgid(child, child);
        ::tcsetpgrp(0, child);
    }
    tell(child);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The job shell reports a signal as a shell does, 128 and its number;
    // the deaf shell ends as the program did.
    if (who == leader::job_control_shell || !WIFSIGNALED(status))
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    std::signal(WTERMSIG(status), SIG_DFL);
    ::raise(WTERMSIG(status));
    _exit(127);
}

pty_run::~pty_run() {
    if (pid_ > 0) {
        if (program_pid_ > 0) ::kill(program_pid_, SIGKILL);
        ::kill(-pid_, SIGKILL);  // the shell and the program with it
        ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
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

bool pty_run::read_some(int wait_ms) {
    struct pollfd fd = {master_, POLLIN, 0};
    if (::poll(&fd, 1, wait_ms) <= 0) return true;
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

termios pty_run::settings() const {
    termios now{};
    ::tcgetattr(slave_, &now);
    return now;
}

std::optional<int> pty_run::ended() {
    if (pid_ < 0) return end_;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    pid_ = -1;
    program_pid_ = -1;
    end_ = status;
    return end_;
}

int pty_run::end_status() {
    auto deadline = std::chrono::steady_clock::now() + BOUND;
    for (;;) {
        // What the program writes is read meanwhile, so that it never
        // waits on a full terminal.
        bool open = master_ >= 0 && read_some();
        if (auto status = ended()) return *status;
        if (std::chrono::steady_clock::now() > deadline) return -1;
        if (!open) ::poll(nullptr, 0, 50);
    }
}

std::string file_text(const char* name) {
    std::ifstream file(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace scenario
