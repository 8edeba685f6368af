// The keys of a US 101/102-key PC keyboard: one table that says, for each
// physical key, the set-1 bytes it sends and how the outside world names
// it (scenario scripts, the kitty keyboard protocol, legacy terminal
// sequences, X keysyms for typing into DOSBox).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace model {

// Keys whose bytes are not a make code with an optional E0 prefix.
enum class key_sequence : uint8_t {
    simple,
    print_screen,  // E0 2A E0 37, released as E0 B7 E0 AA
    pause,         // E1 1D 45 E1 9D C5, nothing on release
};

struct physical_key {
    std::string_view name;  // as scenario scripts write it, e.g. "LSHIFT", "a", "UP"
    uint8_t code;           // set-1 make code
    bool extended;          // sent with the E0 prefix
    key_sequence sequence = key_sequence::simple;
    // kitty protocol key codes (private-use codes of the functional keys;
    // text keys are known by their character instead); 0 for none.
    uint16_t kitty[2] = {0, 0};
    // Legacy terminal sequences: CSI or SS3 with this final letter, CSI
    // with these numbers and '~', SS3 with this final in application
    // keypad mode; 0 for none.
    char csi_final = 0;
    uint8_t tilde[2] = {0, 0};
    char keypad_final = 0;
    std::string_view keysym = {};  // X keysym; keypad keys as with Num Lock off
};

// Every key, in one table.
std::span<const physical_key> all_keys();

std::optional<physical_key> key_by_name(std::string_view name);
// The key with this set-1 make code and prefix.
std::optional<physical_key> key_by_code(uint8_t code, bool extended);

// The key that types `c` on the US layout, and whether Shift is needed.
struct typed_char {
    physical_key key;
    bool shifted;
};
std::optional<typed_char> key_for_char(char c);

std::vector<uint8_t> make_bytes(const physical_key& key);
std::vector<uint8_t> break_bytes(const physical_key& key);

}  // namespace model
