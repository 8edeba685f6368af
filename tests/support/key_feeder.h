// Keys for a C++ test on the model: each make or break is handed over when
// the program waits for input, as a person would type while it runs.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/model/machine.h"
#include "support/scenario.h"

namespace scenario {

class key_feeder : public model::input_source {
  public:
    // Characters as typed on the US layout, each pressed and released.
    key_feeder& type(const std::string& text);
    // A key by name (see physical_keys.h), pressed and released.
    key_feeder& tap(const std::string& name);
    // Raw bytes, handed over together.
    key_feeder& bytes(std::vector<uint8_t> bytes);
    // Terminal bytes that arrive in one read (see the scenario's burst):
    // once the program has had the first of them, the rest have reached it.
    key_feeder& burst(const std::string& terminal_bytes);

    void wait_for_input(model::machine& pc) override;
    void poll_input(model::machine& pc) override;
    bool empty() const { return steps_.empty(); }

  private:
    key_feeder& add(const std::vector<key_action>& keys);
    struct entry {
        std::vector<uint8_t> step;
        int burst;  // 0, or which burst the step came in
    };
    std::deque<entry> steps_;
    int bursts_ = 0;
    int arriving_ = 0;  // the burst being handed over
};

}  // namespace scenario
