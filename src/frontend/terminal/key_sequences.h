// How terminals send the keys of the PC's keyboard, by the physical key's
// name (platform/model/physical_keys.h): the kitty keyboard protocol's key
// codes and the legacy CSI and SS3 sequences.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace terminal {

struct key_sequences {
    std::string_view name;  // the physical key's
    // kitty protocol key codes (private-use codes of the functional keys;
    // text keys are known by their character instead); 0 for none.
    uint16_t kitty[2] = {0, 0};
    // CSI or SS3 with this final letter, CSI with these numbers and '~',
    // SS3 with this final in application keypad mode; 0 for none.
    char csi_final = 0;
    uint8_t tilde[2] = {0, 0};
    char keypad_final = 0;
};

std::span<const key_sequences> all_key_sequences();

}  // namespace terminal
