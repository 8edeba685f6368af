/*
 * Queues key steps in order and hands them to the modeled PC, one each time the program waits.
 * Typed, tapped and raw steps carry burst 0; the steps of one burst share a number, and polling
 * hands over the rest of it once its first step has gone out.
 */
#include "support/key_feeder.h"

namespace scenario {

key_feeder& key_feeder::type(const std::string& text) {
    return add(typed_keys(text));
}

key_feeder& key_feeder::tap(const std::string& name) {
    return add(tapped_keys(name));
}

key_feeder& key_feeder::add(const std::vector<key_action>& keys) {
    for (const auto& k : keys)
        steps_.push_back({k.press ? model::make_bytes(k.key) : model::break_bytes(k.key), 0});
    return *this;
}

key_feeder& key_feeder::bytes(std::vector<uint8_t> bytes) {
    steps_.push_back({std::move(bytes), 0});
    return *this;
}

key_feeder& key_feeder::burst(const std::string& terminal_bytes) {
    // Raised first, so bursts number from 1 and 0 stays free for steps outside one.
    ++bursts_;
    for (auto& step : burst_steps(terminal_bytes, true))
        steps_.push_back({std::move(step), bursts_});
    return *this;
}

void key_feeder::wait_for_input(model::machine& pc) {
    if (steps_.empty()) throw std::runtime_error("the program waits for a key that never comes");
    arriving_ = steps_.front().burst;
    pc.queue_keyboard_bytes(steps_.front().step);
    steps_.pop_front();
}

void key_feeder::poll_input(model::machine& pc) {
    while (arriving_ != 0 && !steps_.empty() && steps_.front().burst == arriving_) {
        pc.queue_keyboard_bytes(steps_.front().step);
        steps_.pop_front();
    }
}

}  // namespace scenario
