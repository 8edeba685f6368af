#include "platform/dos/packer/com_packer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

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

struct round_trip_case {
    const char* name;
    bytes input;
};

// Inputs where a packer and an unpacker tend to disagree: nothing to pack,
// runs longer than one match may copy, matches overlapping what they write,
// bytes with nothing to match, and lengths and distances where the gamma
// codes grow by a bit.
TEST(ComPacker, EveryInputUnpacksToItself) {
    const bytes block = random_bytes(300, 7);
    const bytes short_block = random_bytes(100, 8);
    const round_trip_case cases[] = {
        {"empty", {}},
        {"one byte", {0xC3}},
        {"two equal bytes", {0, 0}},
        {"run longer than a match", bytes(70000, 0xB1)},
        {"overlapping pattern", joined({text("ab"), bytes(5000, 'c'), text("abcabcabcabcabcabc")})},
        {"incompressible", random_bytes(20000, 1)},
        {"repeats 256 and 257 back", joined({short_block, random_bytes(156, 2), short_block,
                                             random_bytes(157, 3), short_block})},
        {"text with repeats", text("  PLAYER 1  PLAYER 2  PLAYER 1: UP   DOWN  LEFT  RIGHT FIRE "
                                   "Press a key for UP     Press a key for DOWN   ")},
    };
    for (const auto& c : cases) {
        const bytes packed = com_packer::pack(c.input);
        EXPECT_EQ(com_packer::unpack(packed), c.input) << c.name;
        // Bytes that match nothing cost a control bit each, and no more.
        EXPECT_LE(packed.size(), c.input.size() + c.input.size() / 8 + 4) << c.name;
    }
    for (size_t length = 2; length < 600; length += 37) {
        const bytes input = joined({block, bytes(length, 'x'), block, bytes(length, 'x')});
        EXPECT_EQ(com_packer::unpack(com_packer::pack(input)), input) << length;
    }
}

// A match reaches exactly max_distance back and no further: a block that
// repeats from there costs far less than one a byte farther away.
TEST(ComPacker, FarthestMatch) {
    const bytes block = random_bytes(400, 11);
    size_t packed_size[2];
    for (size_t farther : {0, 1}) {
        const size_t distance = com_packer::max_distance + farther;
        const bytes input = joined({block, random_bytes(distance - block.size(), 12), block});
        const bytes packed = com_packer::pack(input);
        EXPECT_EQ(com_packer::unpack(packed), input) << distance;
        packed_size[farther] = packed.size();
    }
    EXPECT_LT(packed_size[0] + block.size(), packed_size[1]);
}

// A stream cut short, or one that copies from before the output's start,
// is refused instead of read past its end.
TEST(ComPacker, MalformedStreamsAreRefused) {
    const bytes input =
        joined({text("key labels key labels "), random_bytes(100, 5), bytes(40, 0)});
    const bytes packed = com_packer::pack(input);
    for (size_t cut = 0; cut < packed.size(); ++cut)
        EXPECT_FALSE(com_packer::unpack(bytes(packed.begin(), packed.begin() + cut))) << cut;
    // A match first: h + 1 = 1, distance 1, length 3, with nothing written yet.
    EXPECT_FALSE(com_packer::unpack({0b10100000, 0x00}));
}

#ifdef BALLSETUP_DOS_DIR
bytes read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The shipped SETUP.COM ends in the stream that unpacks to the program the
// build linked.
TEST(ComPacker, ShippedSetupComCarriesTheProgram) {
    const bytes program = read_file(BALLSETUP_DOS_DIR "/SETUP.unpacked.com");
    const bytes shipped = read_file(BALLSETUP_DOS_DIR "/SETUP.COM");
    ASSERT_GT(program.size(), 1000u);
    const bytes stream = com_packer::pack(program);
    ASSERT_LT(stream.size(), shipped.size());
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), shipped.end() - stream.size()));
    EXPECT_EQ(com_packer::unpack(stream), program);
}
#endif

}  // namespace
