#include "frontend/terminal/terminal.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "frontend/terminal/terminfo.h"

namespace terminal {

namespace {

// What must be given back, kept where a signal handler can reach it with
// nothing but async-signal-safe calls.
struct saved_state {
    bool termios_saved = false;
    struct termios termios {};
    bool console_saved = false;
    int console_mode = 0;
    char enter[256] = {};  // control strings that take the screen
    char leave[256] = {};  // and that give it back
    volatile sig_atomic_t active = 0;
};

saved_state saved;
std::atomic<bool> redraw_requested{false};

constexpr int IN = STDIN_FILENO;
constexpr int OUT = STDOUT_FILENO;

void write_all(const char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t n = ::write(OUT, bytes, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

void give_back() {
    if (!saved.active) return;
    saved.active = 0;
    write_all(saved.leave, std::strlen(saved.leave));
    if (saved.console_saved) ::ioctl(IN, KDSKBMODE, saved.console_mode);
    if (saved.termios_saved) ::tcsetattr(IN, TCSAFLUSH, &saved.termios);
}

void take() {
    if (saved.active) return;
    struct termios raw = saved.termios;
    // Every key reaches the program: no line editing, no echo, and Ctrl-C,
    // Ctrl-Z, Ctrl-\ are keys, not signals.
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(IN, TCSAFLUSH, &raw);
    if (saved.console_saved) ::ioctl(IN, KDSKBMODE, K_RAW);
    write_all(saved.enter, std::strlen(saved.enter));
    saved.active = 1;
    redraw_requested = true;
}

void on_fatal_signal(int sig) {
    give_back();
    std::signal(sig, SIG_DFL);
    ::raise(sig);
}

void on_suspend(int) {
    int saved_errno = errno;
    give_back();
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(SIGTSTP);
    // Stopped here until SIGCONT.
    std::signal(SIGTSTP, on_suspend);
    take();
    errno = saved_errno;
}

void on_continue(int) {
    // Stopped by something other than our own suspend (SIGSTOP): the
    // terminal may have been used meanwhile.
    int saved_errno = errno;
    if (!saved.active) take();
    redraw_requested = true;
    errno = saved_errno;
}

void on_resize(int) {
    redraw_requested = true;
}

void install_handlers() {
    for (int sig :
         {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction action {};
        action.sa_handler = on_fatal_signal;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_suspend;
    sigaction(SIGTSTP, &action, nullptr);
    action.sa_handler = on_continue;
    sigaction(SIGCONT, &action, nullptr);
    action.sa_handler = on_resize;
    sigaction(SIGWINCH, &action, nullptr);
}

void remove_handlers() {
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                    SIGABRT, SIGTSTP, SIGCONT, SIGWINCH})
        std::signal(sig, SIG_DFL);
}

void append(char* into, std::size_t size, const char* text) {
    std::size_t used = std::strlen(into);
    while (*text != '\0' && used + 1 < size) into[used++] = *text++;
    into[used] = '\0';
}

// kitty keyboard protocol: push flags 1 (disambiguate), 2 (event types),
// 4 (alternate keys: the physical base-layout key), 8 (all keys as escape
// codes); pop them on the way out.
constexpr char KITTY_PUSH[] = "\x1b[>15u";
constexpr char KITTY_POP[] = "\x1b[<u";
constexpr char KITTY_QUERY[] = "\x1b[?u\x1b[c";

}  // namespace

terminal_size current_size() {
    struct winsize size {};
    if (::ioctl(OUT, TIOCGWINSZ, &size) != 0) return {0, 0};
    return {size.ws_col, size.ws_row};
}

bool session::open(std::string& error) {
    if (::tcgetattr(IN, &saved.termios) != 0) {
        error = "cannot read the terminal's settings";
        return false;
    }
    saved.termios_saved = true;
    // The console keyboard-mode query fails on anything but a Linux
    // virtual console.
    int mode = 0;
    if (::ioctl(IN, KDGKBMODE, &mode) == 0) {
        saved.console_mode = mode;
        saved.console_saved = true;
        keyboard_ = keyboard_kind::console_raw;
    }

    saved.enter[0] = saved.leave[0] = '\0';
    append(saved.enter, sizeof saved.enter, terminfo_string("smcup").c_str());
    append(saved.enter, sizeof saved.enter, terminfo_string("civis").c_str());
    append(saved.leave, sizeof saved.leave, terminfo_string("cnorm").c_str());
    append(saved.leave, sizeof saved.leave, terminfo_string("rmcup").c_str());

    install_handlers();
    take();
    open_ = true;

    if (keyboard_ == keyboard_kind::plain) {
        detect_kitty();
        if (keyboard_ == keyboard_kind::kitty) {
            write(KITTY_PUSH);
            // Pop first on the way out, while still on the alternate screen.
            char leave[sizeof saved.leave];
            std::strcpy(leave, KITTY_POP);
            append(leave, sizeof leave, saved.leave);
            std::strcpy(saved.leave, leave);
            char enter[sizeof saved.enter];
            std::strcpy(enter, saved.enter);
            append(enter, sizeof enter, KITTY_PUSH);
            std::strcpy(saved.enter, enter);
        }
    }
    return true;
}

void session::detect_kitty() {
    // Ask for the protocol's flags, then for the device attributes, which
    // every terminal answers: a flags reply before that answer means yes.
    write(KITTY_QUERY);
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(300);
    std::string reply;
    bool kitty = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0) break;
        struct pollfd fd = {IN, POLLIN, 0};
        int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[256];
        ssize_t n = ::read(IN, buffer, sizeof buffer);
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
        auto flags = reply.find("\x1b[?");
        while (flags != std::string::npos) {
            auto end = reply.find_first_of("uc", flags + 3);
            if (end == std::string::npos) break;
            bool is_flags = reply[end] == 'u';
            bool digits_only = reply.find_first_not_of("0123456789;", flags + 3) == end;
            if (!digits_only) break;
            reply.erase(flags, end - flags + 1);
            if (is_flags) {
                kitty = true;
            } else {
                keyboard_ = kitty ? keyboard_kind::kitty : keyboard_kind::plain;
                early_input = reply;
                return;
            }
            flags = reply.find("\x1b[?", flags);
        }
    }
    keyboard_ = kitty ? keyboard_kind::kitty : keyboard_kind::plain;
    early_input = reply;
}

void session::close() {
    if (!open_) return;
    give_back();
    remove_handlers();
    open_ = false;
}

void session::write(const std::string& bytes) {
    write_all(bytes.data(), bytes.size());
}

session::read_result session::read(std::string& into, int timeout_ms) {
    struct pollfd fd = {IN, POLLIN, 0};
    int ready = ::poll(&fd, 1, timeout_ms);
    if (ready < 0) {
        if (errno == EINTR) return read_result::interrupted;
        throw std::runtime_error("cannot read the terminal");
    }
    if (ready == 0) return read_result::timed_out;
    char buffer[256];
    ssize_t n = ::read(IN, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return read_result::interrupted;
    if (n <= 0) throw std::runtime_error("the terminal has gone away");
    into.append(buffer, static_cast<std::size_t>(n));
    return read_result::input;
}

bool session::take_redraw_request() {
    return redraw_requested.exchange(false);
}

}  // namespace terminal
