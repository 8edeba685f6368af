// Lines from a pipe or a socket that another program writes as it goes
// (QEMU's QMP, the DOSBox-X driver): read as they come, cut at each newline.
#pragma once

#include <chrono>
#include <string>

namespace dos_test {

class line_reader {
  public:
    enum class outcome { line, timed_out, closed };

    // The next whole line of `fd`, without its newline, into `line`;
    // waits until `give_up` at most.
    outcome next(int fd, std::chrono::steady_clock::time_point give_up, std::string& line);

  private:
    std::string pending_;  // read, not yet a whole line
};

}  // namespace dos_test
