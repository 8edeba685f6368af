/*
 * The constructor connects, checks the greeting and ends the negotiation, after which execute()
 * can send commands. Each command is written as one line of JSON, and lines are then read until
 * one is its answer. Failures to connect, send or get an answer are thrown as runtime_error.
 */
#include "qmp_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "dos_machine.h"

namespace dos_test {

qmp_client::qmp_client(const std::string& socket_path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing zero byte, so one that is exactly as long as sun_path is
    // refused too.
    if (socket_path.size() >= sizeof address.sun_path)
        throw std::runtime_error("QMP socket path too long: " + socket_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    bool connected = wait_until([&] {
        // Each attempt gets a new socket, and a failed one is closed at once, so fd_ is -1 between
        // attempts.
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return false;
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return true;
        ::close(fd_);
        fd_ = -1;
        return false;
    });
    if (!connected) throw std::runtime_error("QEMU never opened " + socket_path);
    std::string greeting = line();
    if (greeting.find("\"QMP\"") == std::string::npos)
        throw std::runtime_error("not a QMP greeting: " + greeting);
    // QEMU takes no other command until this one has ended the negotiation.
    execute("qmp_capabilities");
}

qmp_client::~qmp_client() {
    if (fd_ >= 0) ::close(fd_);
}

// One line of QEMU's; QEMU answers at once unless it has died, so the
// patience is only there to end a hang.
std::string qmp_client::line() {
    std::string text;
    // The deadline is set anew for each line, so events that come before an answer lengthen the
    // wait for it.
    switch (lines_.next(fd_, std::chrono::steady_clock::now() + PATIENCE, text)) {
        case line_reader::outcome::timed_out:
            throw std::runtime_error("QEMU does not answer");
        case line_reader::outcome::closed:
            throw std::runtime_error("QEMU closed its QMP socket");
        case line_reader::outcome::line:
            break;
    }
    return text;
}

std::string qmp_client::execute(const std::string& command, const std::string& arguments) {
    std::string request = "{\"execute\":\"" + command + "\"";
    if (!arguments.empty()) request += ",\"arguments\":" + arguments;
    request += "}\n";
    // send() may take only part of the request, so the rest is sent in further rounds.
    // MSG_NOSIGNAL turns a closed socket into an error here instead of a SIGPIPE that would end
    // the runner.
    for (std::size_t sent = 0; sent < request.size();) {
        ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("QEMU closed its QMP socket");
        sent += static_cast<std::size_t>(n);
    }
    for (;;) {
        std::string answer = line();
        if (answer.rfind("{\"return\"", 0) == 0) return answer;
        if (answer.rfind("{\"error\"", 0) == 0)
            throw std::runtime_error("QEMU refused " + command + ": " + answer);
        // An event, such as STOP or RESUME.
    }
}

}  // namespace dos_test
