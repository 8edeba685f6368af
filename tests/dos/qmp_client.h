// A small client of QEMU's machine protocol (QMP) over a Unix socket: one
// command at a time, its answer awaited; events QEMU sends meanwhile are
// passed over.
#pragma once

#include <string>

#include "line_reader.h"

namespace dos_test {

class qmp_client {
  public:
    // Connects (waiting for QEMU to open the socket), reads the greeting
    // and leaves the capabilities negotiation.
    explicit qmp_client(const std::string& socket_path);
    ~qmp_client();
    qmp_client(const qmp_client&) = delete;
    qmp_client& operator=(const qmp_client&) = delete;

    // Runs `command` with `arguments` (a JSON object, or empty for none) and
    // returns QEMU's answer line; throws when QEMU answers with an error or
    // goes away.
    std::string execute(const std::string& command, const std::string& arguments = "");

  private:
    std::string line();

    int fd_ = -1;
    line_reader lines_;
};

}  // namespace dos_test
