// Terminal input to PC keyboard bytes.
//
// A pure function over bytes: what the terminal sent becomes steps of set-1
// scan code bytes (E0 prefixes included) for the modeled keyboard
// controller. Each step is handed to the PC separately, after the program
// has had its chance to look at the one before, so that in a plain
// terminal, which reports no releases, a key's make code is seen before the
// break that the frontend adds for it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace terminal {

using step = std::vector<uint8_t>;

struct decoded {
    std::vector<step> steps;
    std::size_t consumed = 0;  // bytes of the input used; the rest is incomplete
};

enum class protocol {
    plain,  // keys come as characters and legacy escape sequences, no releases
    kitty,  // the kitty keyboard protocol: every key, with press, repeat, release
};

// `input` is everything read and not yet consumed. With `at_end`, a lone or
// unfinished escape sequence is taken as it stands (the Esc key, Alt+[ ...),
// which the caller asks for once no further byte has come for a moment.
decoded decode_input(std::string_view input, bool at_end, protocol mode);

}  // namespace terminal
