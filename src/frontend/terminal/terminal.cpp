#include "frontend/terminal/terminal.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "frontend/terminal/terminfo.h"
#include "host/setup_run.h"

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
    // Entering the screen clears it (xterm's alternate screen, mode 1049,
    // is cleared as it is entered), and nothing has been drawn since.
    volatile sig_atomic_t enter_clears = 0;
    volatile sig_atomic_t screen_blank = 0;
};

saved_state saved;
std::atomic<bool> redraw_requested{false};

constexpr int IN = STDIN_FILENO;
constexpr int OUT = STDOUT_FILENO;

// The signals that end the program: the terminal is given back first.
constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGPIPE,
                                  SIGSEGV, SIGBUS, SIGFPE,  SIGILL, SIGABRT};

// The signals whose handlers take or give back the terminal. Each of those
// handlers runs with all of them held, and so do the taking and the giving
// back themselves: a second ending signal during a restore waits for its
// end instead of finding the terminal marked given back and ending the
// program before its settings are, and a suspend cannot take the terminal
// again between a restore and the end.
sigset_t terminal_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ENDING_SIGNALS) sigaddset(&set, sig);
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    return set;
}

// Holds `held` for its lifetime (async-signal-safe).
class holding_signals {
  public:
    explicit holding_signals(const sigset_t& held) { sigprocmask(SIG_BLOCK, &held, &before_); }
    holding_signals() : holding_signals(terminal_signals()) {}
    ~holding_signals() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    holding_signals(const holding_signals&) = delete;
    holding_signals& operator=(const holding_signals&) = delete;

  private:
    sigset_t before_;
};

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

// The ending signals, the suspend and the window's resize held, so that no
// handler runs in the middle; a call a signal still breaks off (one that
// came before the hold, on a drain that waits for a slow line) is made
// again, or the terminal would be left raw.
void give_back() {
    sigset_t held_signals = terminal_signals();
    sigaddset(&held_signals, SIGWINCH);
    holding_signals held(held_signals);
    if (!saved.active) return;
    write_all(saved.leave, std::strlen(saved.leave));
    if (saved.console_saved)
        while (::ioctl(IN, KDSKBMODE, saved.console_mode) != 0 && errno == EINTR) {
        }
    if (saved.termios_saved)
        while (::tcsetattr(IN, TCSAFLUSH, &saved.termios) != 0 && errno == EINTR) {
        }
    saved.active = 0;
}

void take() {
    holding_signals held;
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
    // TCSANOW, not TCSAFLUSH: keys typed before the program was ready
    // answer its prompts, as they would wait in a PC's keyboard buffer.
    ::tcsetattr(IN, TCSANOW, &raw);
    if (saved.console_saved) ::ioctl(IN, KDSKBMODE, K_RAW);
    write_all(saved.enter, std::strlen(saved.enter));
    saved.screen_blank = saved.enter_clears;
    saved.active = 1;
    redraw_requested = true;
}

// Without SA_RESTART: a signal ends a wait for input, so that the screen
// is drawn again at once.
void install(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = terminal_signals();
    sigaction(sig, &action, nullptr);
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
    install(SIGTSTP, on_suspend);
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
    for (int sig : ENDING_SIGNALS) install(sig, on_fatal_signal);
    install(SIGTSTP, on_suspend);
    install(SIGCONT, on_continue);
    install(SIGWINCH, on_resize);
}

void remove_handlers() {
    for (int sig : ENDING_SIGNALS) std::signal(sig, SIG_DFL);
    for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) std::signal(sig, SIG_DFL);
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
// How long the start of an answer may stand unfinished.
constexpr int HOLD_MS = 40;
// xterm: Alt as an Esc prefix (metaSendsEscape, mode 1036), and the keypad's
// application sequences with Num Lock on too (mode 1035 off: otherwise xterm
// sends a keypad 7 as the character 7). Saved, set, and restored as they were.
constexpr char XTERM_KEYS_ON[] = "\x1b[?1036s\x1b[?1036h\x1b[?1035s\x1b[?1035l";
constexpr char XTERM_KEYS_BACK[] = "\x1b[?1035r\x1b[?1036r";

// On the Linux console, what was typed before the raw keyboard mode is
// taken waits as characters: read it now, before scan codes follow it.
std::string read_waiting_characters() {
    std::string waiting;
    struct termios raw = saved.termios;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(IN, TCSANOW, &raw) != 0) return waiting;
    char buffer[256];
    for (;;) {
        ssize_t n = ::read(IN, buffer, sizeof buffer);
        if (n <= 0) break;
        waiting.append(buffer, static_cast<std::size_t>(n));
    }
    return waiting;
}

// Waits as poll() does, but a redraw request that came before the wait
// (after the caller last looked) ends it at once, as one during it does:
// the signals that ask for one are let in only inside ppoll().
int wait_for_input_or_redraw(struct pollfd& fd, int timeout_ms) {
    sigset_t redraw_signals, before;
    sigemptyset(&redraw_signals);
    sigaddset(&redraw_signals, SIGWINCH);
    sigaddset(&redraw_signals, SIGCONT);
    sigprocmask(SIG_BLOCK, &redraw_signals, &before);
    int ready = -1;
    errno = EINTR;
    if (!redraw_requested) {
        struct timespec limit = {timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
        ready = ::ppoll(&fd, 1, timeout_ms < 0 ? nullptr : &limit, &before);
    }
    int saved_errno = errno;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = saved_errno;
    return ready;
}

}  // namespace

namespace {

// A size the kernel does not know (some serial lines and emulators report
// 0x0) is taken as curses takes it: from the environment, then from the
// terminal's description.
int size_from_elsewhere(const char* variable, const char* capability) {
    if (const char* text = std::getenv(variable)) {
        char* end = nullptr;
        errno = 0;
        long value = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && errno == 0 && value > 0 && value <= 0xFFFF)
            return static_cast<int>(value);
    }
    return std::max(terminfo_number(capability), 0);
}

}  // namespace

terminal_size current_size() {
    struct winsize size {};
    if (::ioctl(OUT, TIOCGWINSZ, &size) != 0) size = {};
    return {size.ws_col > 0 ? size.ws_col : size_from_elsewhere("COLUMNS", "cols"),
            size.ws_row > 0 ? size.ws_row : size_from_elsewhere("LINES", "lines")};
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

    std::string smcup = terminfo_string("smcup");
    alternate_screen_ = !smcup.empty();
    saved.enter_clears = smcup.find("\x1b[?1049h") != std::string::npos;
    saved.enter[0] = saved.leave[0] = '\0';
    append(saved.enter, sizeof saved.enter, smcup.c_str());
    append(saved.enter, sizeof saved.enter, terminfo_string("enacs").c_str());
    append(saved.enter, sizeof saved.enter, terminfo_string("civis").c_str());
    // The keypad's own keys, not the main row's, and Alt as an Esc prefix
    // rather than an 8-bit character (xterm; others ignore the requests).
    append(saved.enter, sizeof saved.enter, terminfo_string("smkx").c_str());
    append(saved.enter, sizeof saved.enter, XTERM_KEYS_ON);
    append(saved.leave, sizeof saved.leave, XTERM_KEYS_BACK);
    append(saved.leave, sizeof saved.leave, terminfo_string("rmkx").c_str());
    append(saved.leave, sizeof saved.leave, terminfo_string("cnorm").c_str());
    // Without a screen of its own the dialog would stay behind, and the
    // shell's "Terminated" or "Stopped" would land in it: leave it blank,
    // as a finished run does.
    append(saved.leave, sizeof saved.leave,
           terminfo_string(alternate_screen_ ? "rmcup" : "clear").c_str());

    install_handlers();
    if (keyboard_ == keyboard_kind::console_raw) early_input = read_waiting_characters();
    take();
    open_ = true;

    if (keyboard_ == keyboard_kind::plain) {
        // Ask for the protocol's flags, then for the device attributes,
        // which every terminal answers: a flags reply before that answer
        // means yes. The answer is read with the user's keys, so the first
        // screen does not wait for it, nor forever on a terminal that
        // stays silent.
        send_control(KITTY_QUERY);
        answers_.ask();
    }
    return true;
}

std::string query_answers::take(std::string bytes) {
    constexpr std::string_view START = "\x1b[?";
    bytes.insert(0, held_);
    held_.clear();
    std::size_t at = 0;
    while (asking_ && (at = bytes.find('\x1b', at)) != std::string::npos) {
        std::size_t seen = std::min(bytes.size() - at, START.size());
        if (bytes.compare(at, seen, START.substr(0, seen)) != 0) {
            ++at;
            continue;
        }
        // Only up to MAX_ANSWER bytes are looked at for its end.
        std::size_t limit = std::min(bytes.size(), at + MAX_ANSWER);
        std::size_t end = seen;
        while (at + end < limit &&
               std::string_view("0123456789;").find(bytes[at + end]) != std::string_view::npos)
            ++end;
        end += at;
        if (end == limit && limit - at < MAX_ANSWER) {
            held_ = bytes.substr(at);
            bytes.erase(at);
            break;
        }
        if (end == limit || (bytes[end] != 'u' && bytes[end] != 'c')) {
            ++at;
            continue;
        }
        bool flags = bytes[end] == 'u';
        bytes.erase(at, end - at + 1);
        if (flags)
            kitty_flags_ = true;
        else
            asking_ = false;
    }
    return bytes;
}

std::string query_answers::let_go() {
    std::string held = std::move(held_);
    held_.clear();
    return held;
}

void session::answered(bool kitty) {
    if (!kitty) return;
    keyboard_ = keyboard_kind::kitty;
    // A signal handler reads the strings: change them with signals held.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    send_control(KITTY_PUSH);
    // Pop first on the way out, while still on the alternate screen.
    char leave[sizeof saved.leave];
    std::strcpy(leave, KITTY_POP);
    append(leave, sizeof leave, saved.leave);
    std::strcpy(saved.leave, leave);
    append(saved.enter, sizeof saved.enter, KITTY_PUSH);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void session::close() {
    if (!open_) return;
    // A suspend between the two would take the terminal again.
    holding_signals held;
    give_back();
    remove_handlers();
    open_ = false;
}

void session::send_control(const std::string& bytes) {
    // A suspend waits for the end of the write: the control strings that
    // give the terminal back must not land inside an unfinished sequence.
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    holding_signals held(suspend);
    write_all(bytes.data(), bytes.size());
}

void session::write(const std::string& bytes) {
    send_control(bytes);
    // Only once the bytes are out: a resume during the write takes the
    // screen anew, and what followed landed on it.
    saved.screen_blank = 0;
}

bool session::screen_blank() const {
    return saved.screen_blank != 0;
}

session::read_result session::read(std::string& into, int timeout_ms) {
    // An ESC or ESC [ that nothing follows soon was typed: the Esc key, or
    // Alt+[. ESC [ ? is no key's: the rest of the answer is waited for.
    bool typed = !answers_.held().empty() && answers_.held().size() < 3;
    if (typed && (timeout_ms < 0 || timeout_ms > HOLD_MS)) timeout_ms = HOLD_MS;
    struct pollfd fd = {IN, POLLIN, 0};
    int ready = timeout_ms == 0 ? ::poll(&fd, 1, 0) : wait_for_input_or_redraw(fd, timeout_ms);
    if (ready < 0) {
        if (errno == EINTR) return read_result::interrupted;
        throw std::runtime_error("cannot read the terminal");
    }
    if (ready == 0) {
        if (!typed) return read_result::timed_out;
        into += answers_.let_go();
        return read_result::input;
    }
    char buffer[256];
    ssize_t n = ::read(IN, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return read_result::interrupted;
    if (n <= 0) end_as_hang_up();  // end of file, or EIO after a hang-up
    std::string bytes(buffer, static_cast<std::size_t>(n));
    if (answers_.asking()) {
        bytes = answers_.take(std::move(bytes));
        if (!answers_.asking()) answered(answers_.kitty());
    }
    into += bytes;
    return read_result::input;
}

bool session::wait_unless_gone(int timeout_ms) {
    // No events asked for: a hang-up or an error is reported anyway,
    // waiting input is not.
    struct pollfd fd = {IN, 0, 0};
    if (::poll(&fd, 1, timeout_ms) <= 0) return true;
    return (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

void session::end_as_hang_up() {
    end_by_signal(SIGHUP);
}

void session::end_by_signal(int sig) {
    close();
    host::end_by_signal(sig);
}

uint8_t session::interrupt_character() const {
    if (!saved.termios_saved) return 0x03;
    cc_t c = saved.termios.c_cc[VINTR];
    return c == _POSIX_VDISABLE ? 0 : static_cast<uint8_t>(c);
}

bool session::take_redraw_request() {
    return redraw_requested.exchange(false);
}

}  // namespace terminal
