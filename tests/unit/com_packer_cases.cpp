/*
 * Builds the packer's test inputs from fixed seeds, so that each run of the tests sees the same
 * bytes. edge_cases draws blocks with random_bytes, strings them together with joined and text,
 * and gives each input a name for failure messages. The filler between two copies of a block sets
 * how far back the repeat lies.
 */
#include "com_packer_cases.h"

#include <random>

namespace com_packer_cases {

using com_packer::bytes;

bytes random_bytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    bytes data(count);
    for (auto& b : data) b = static_cast<uint8_t>(random());
    return data;
}

bytes text(const std::string& s) {
    return bytes(s.begin(), s.end());
}

bytes joined(std::initializer_list<bytes> parts) {
    bytes all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<edge_case> edge_cases() {
    const bytes block = random_bytes(300, 7);
    const bytes short_block = random_bytes(100, 8);
    const bytes far_block = random_bytes(400, 11);
    // In the 256 and 257 case short_block is followed by 156 and then 157 other bytes, so its
    // copies lie 100 + 156 = 256 and 100 + 157 = 257 apart.
    std::vector<edge_case> cases = {
        {"empty", {}},
        {"one byte", {0xC3}},
        {"two equal bytes", {0, 0}},
        {"run longer than a match", bytes(70000, 0xB1)},
        {"run filling the segment", bytes(60000, 0xB1)},
        {"overlapping pattern", joined({text("ab"), bytes(5000, 'c'), text("abcabcabcabcabcabc")})},
        {"incompressible", random_bytes(20000, 1)},
        {"incompressible, too large", random_bytes(40000, 4)},
        {"repeats 256 and 257 back", joined({short_block, random_bytes(156, 2), short_block,
                                             random_bytes(157, 3), short_block})},
        {"repeat 40000 back",
         joined({far_block, bytes(40000 - far_block.size(), 0x90), far_block})},
        {"text with repeats", text("  PLAYER 1  PLAYER 2  PLAYER 1: UP   DOWN  LEFT  RIGHT FIRE "
                                   "Press a key for UP     Press a key for DOWN   ")},
    };
    // Lengths go 2, 39, 76 up to 594. The second block starts 300 + length bytes after the first,
    // so run length and match distance grow together.
    for (size_t length = 2; length < 600; length += 37)
        cases.push_back({"x run " + std::to_string(length),
                         joined({block, bytes(length, 'x'), block, bytes(length, 'x')})});
    return cases;
}

}  // namespace com_packer_cases
