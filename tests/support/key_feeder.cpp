#include "support/key_feeder.h"

namespace scenario {

key_feeder& key_feeder::type(const std::string& text) {
    for (char c : text) {
        auto typed = model::key_for_char(c);
        if (!typed) throw std::invalid_argument(std::string("cannot type ") + c);
        auto shift = *model::key_by_name("LSHIFT");
        if (typed->shifted) steps_.push_back(model::make_bytes(shift));
        steps_.push_back(model::make_bytes(typed->key));
        steps_.push_back(model::break_bytes(typed->key));
        if (typed->shifted) steps_.push_back(model::break_bytes(shift));
    }
    return *this;
}

key_feeder& key_feeder::tap(const std::string& name) {
    auto key = model::key_by_name(name);
    if (!key) throw std::invalid_argument("no key named " + name);
    steps_.push_back(model::make_bytes(*key));
    steps_.push_back(model::break_bytes(*key));
    return *this;
}

key_feeder& key_feeder::bytes(std::vector<uint8_t> bytes) {
    steps_.push_back(std::move(bytes));
    return *this;
}

void key_feeder::wait_for_input(model::machine& pc) {
    if (steps_.empty()) throw std::runtime_error("the program waits for a key that never comes");
    pc.queue_keyboard_bytes(steps_.front());
    steps_.pop_front();
}

}  // namespace scenario
