#include "packer/com_packer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "com_packer_cases.h"

namespace {

using com_packer::bytes;
using com_packer_cases::joined;
using com_packer_cases::random_bytes;
using com_packer_cases::text;

// Bytes that match nothing cost a control bit each, and no more.
TEST(ComPacker, EveryInputUnpacksToItself) {
    for (const auto& c : com_packer_cases::edge_cases()) {
        const bytes packed = com_packer::pack(c.input);
        EXPECT_EQ(com_packer::unpack(packed), c.input) << c.name;
        EXPECT_LE(packed.size(), c.input.size() + c.input.size() / 8 + 4) << c.name;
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
    // A match first: h + 1 = 1, l = 0 (sent as FFh), distance 1, length 3, with
    // nothing written yet.
    EXPECT_FALSE(com_packer::unpack({0b10100000, 0xFF}));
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
