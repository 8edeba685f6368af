/*
 * Lines are served from pending_, and the descriptor is read only when no whole line is left
 * there, so what follows a newline in one read begins the next line.
 */
#include "line_reader.h"

#include <poll.h>
#include <unistd.h>

namespace dos_test {

line_reader::outcome line_reader::next(int fd, std::chrono::steady_clock::time_point give_up,
                                       std::string& line) {
    for (;;) {
        auto end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return outcome::line;
        }
        // Only reached without a whole line, so lines already read are still handed out after
        // give_up.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            give_up - std::chrono::steady_clock::now());
        if (left.count() <= 0) return outcome::timed_out;
        pollfd readable = {fd, POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return outcome::closed;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace dos_test
