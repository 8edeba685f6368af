// The keys of a US 101/102-key PC keyboard and the set-1 bytes each sends.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace model {

struct physical_key {
    std::string_view name;  // as scenario scripts write it, e.g. "LSHIFT", "a", "UP"
    uint8_t code;           // set-1 make code
    bool extended;          // sent with the E0 prefix
};

std::optional<physical_key> key_by_name(std::string_view name);

// The key that types `c` on the US layout, and whether Shift is needed.
struct typed_char {
    physical_key key;
    bool shifted;
};
std::optional<typed_char> key_for_char(char c);

std::vector<uint8_t> make_bytes(const physical_key& key);
std::vector<uint8_t> break_bytes(const physical_key& key);

// Characters of a non-extended set-1 code on the US layout, without and
// with Shift; 0 where the key types nothing.
struct key_chars {
    char normal;
    char shifted;
};
key_chars chars_of_code(uint8_t code);

}  // namespace model
