// What the console's key reads return for keys pressed on the modeled PC:
// the BIOS translation of set-1 bytes, then DOS's two-read extended keys.
#include <gtest/gtest.h>

#include <vector>

#include "hardware/console.h"
#include "host/program_run.h"
#include "platform/model/machine.h"
#include "support/case_name.h"
#include "support/key_feeder.h"
#include "support/model_runner.h"

namespace {

struct keys_case {
    const char* what;
    // Set-1 codes: a break is its make with bit 7 set, so A is 1E then 9E, and an E0 goes before
    // each code of a grey key.
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> reads;  // what read_key returns, in order, until nothing waits
};

class BiosKeys : public testing::TestWithParam<keys_case> {};

// All the bytes are queued before the first read and no other input is attached, so the loop
// drains what the BIOS kept and stops at the first zero from key_waiting. An extended key takes
// two passes: F1 gives 0, then 3B, with key_waiting still nonzero in between.
TEST_P(BiosKeys, ReadKeyReturns) {
    // Each row gets a machine of its own, so a Caps Lock or Num Lock left on by one row cannot
    // change the next.
    model::machine pc;
    host::program_run program{pc};
    pc.queue_keyboard_bytes(GetParam().bytes);
    std::vector<uint8_t> reads;
    while (key_waiting() != 0) reads.push_back(read_key());
    // The whole sequence is compared: an empty `reads` means that not even a lone 0 came through.
    EXPECT_EQ(reads, GetParam().reads);
}

// Some rows depend on state built up over several bytes. In "alt keypad 5 0 types 2" the digits
// add up to 50, the ASCII code of '2', which is stored when Alt goes up (B8); a total of 0 stores
// nothing. After "pause" the A must read as 'a': a Ctrl left held by its 1D would make it 1, as in
// the right ctrl row. The last row sends twenty makes with no break, as a held key repeats, and
// only fifteen are kept.
INSTANTIATE_TEST_SUITE_P(
    Table, BiosKeys,
    testing::Values(
        keys_case{"letter", {0x1E, 0x9E}, {'a'}},
        keys_case{"shifted letter", {0x2A, 0x1E, 0x9E, 0xAA}, {'A'}},
        keys_case{"right shift digit", {0x36, 0x03, 0x83, 0xB6}, {'@'}},
        keys_case{"caps lock letter", {0x3A, 0xBA, 0x25, 0xA5}, {'K'}},
        keys_case{"caps lock and shift", {0x3A, 0xBA, 0x2A, 0x25, 0xA5, 0xAA}, {'k'}},
        keys_case{"caps lock digit", {0x3A, 0xBA, 0x02, 0x82}, {'1'}},
        keys_case{"shift released", {0x2A, 0xAA, 0x24, 0xA4}, {'j'}},
        keys_case{"alt n", {0x38, 0x31, 0xB1, 0xB8}, {0, 0x31}},
        keys_case{"alt m", {0x38, 0x32, 0xB2, 0xB8}, {0, 0x32}},
        keys_case{"left arrow", {0xE0, 0x4B, 0xE0, 0xCB}, {0, 0x4B}},
        keys_case{"grey up with num lock fake shift",
                  {0xE0, 0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0xAA},
                  {0, 0x48}},
        keys_case{"keypad 4 without num lock", {0x4B, 0xCB}, {0, 0x4B}},
        keys_case{"keypad 4 with num lock", {0x45, 0xC5, 0x4B, 0xCB}, {'4'}},
        keys_case{"f1", {0x3B, 0xBB}, {0, 0x3B}},
        keys_case{"shift f1", {0x2A, 0x3B, 0xBB, 0xAA}, {0, 0x54}},
        keys_case{"f12 is not for the plain read", {0x58, 0xD8}, {}},
        keys_case{"enter escape space", {0x1C, 0x9C, 0x01, 0x81, 0x39, 0xB9}, {'\r', 0x1B, ' '}},
        keys_case{"keypad enter", {0xE0, 0x1C, 0xE0, 0x9C}, {'\r'}},
        keys_case{"modifiers alone", {0x2A, 0xAA, 0x1D, 0x9D, 0x38, 0xB8, 0x3A, 0xBA}, {}},
        keys_case{"pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x1E, 0x9E}, {'a'}},
        // Ctrl and Alt have codes of their own, or none, as the BIOS keeps them.
        keys_case{"ctrl grey left", {0x1D, 0xE0, 0x4B, 0xE0, 0xCB, 0x9D}, {0, 0x73}},
        keys_case{"ctrl keypad left", {0x1D, 0x4B, 0xCB, 0x9D}, {0, 0x73}},
        keys_case{
            "ctrl grey up is only for the enhanced read", {0x1D, 0xE0, 0x48, 0xE0, 0xC8, 0x9D}, {}},
        keys_case{"ctrl home", {0xE0, 0x1D, 0xE0, 0x47, 0xE0, 0xC7, 0xE0, 0x9D}, {0, 0x77}},
        keys_case{"alt grey left is filtered", {0x38, 0xE0, 0x4B, 0xE0, 0xCB, 0xB8}, {}},
        keys_case{"alt 1", {0x38, 0x02, 0x82, 0xB8}, {0, 0x78}},
        keys_case{"alt 2 with right alt", {0xE0, 0x38, 0x03, 0x83, 0xE0, 0xB8}, {0, 0x79}},
        keys_case{"alt equals", {0x38, 0x0D, 0x8D, 0xB8}, {0, 0x83}},
        keys_case{"alt semicolon is only for the enhanced read", {0x38, 0x27, 0xA7, 0xB8}, {}},
        keys_case{"alt f1", {0x38, 0x3B, 0xBB, 0xB8}, {0, 0x68}},
        keys_case{"ctrl f1", {0x1D, 0x3B, 0xBB, 0x9D}, {0, 0x5E}},
        keys_case{"alt wins over ctrl", {0x1D, 0x38, 0x1E, 0x9E, 0xB8, 0x9D}, {0, 0x1E}},
        keys_case{"ctrl 2 is nul", {0x1D, 0x03, 0x83, 0x9D}, {0, 0x03}},
        keys_case{"ctrl 1 is nothing", {0x1D, 0x02, 0x82, 0x9D}, {}},
        keys_case{"alt keypad 5 0 types 2", {0x38, 0x4C, 0xCC, 0x52, 0xD2, 0xB8}, {'2'}},
        keys_case{"alt keypad 0 alone types nothing", {0x38, 0x52, 0xD2, 0xB8}, {}},
        keys_case{"right ctrl kept when left goes",
                  {0xE0, 0x1D, 0x1D, 0x9D, 0x1E, 0x9E, 0xE0, 0x9D},
                  {1}},
        keys_case{"keypad star", {0x37, 0xB7}, {'*'}},
        keys_case{"keypad minus and plus", {0x4A, 0xCA, 0x4E, 0xCE}, {'-', '+'}},
        keys_case{"keypad slash", {0xE0, 0x35, 0xE0, 0xB5}, {'/'}},
        keys_case{"keypad 5 without num lock", {0x4C, 0xCC}, {}},
        keys_case{"shift keypad 4 with num lock", {0x45, 0xC5, 0x2A, 0x4B, 0xCB, 0xAA}, {0, 0x4B}},
        keys_case{"grey left with num lock", {0x45, 0xC5, 0xE0, 0x4B, 0xE0, 0xCB}, {0, 0x4B}},
        keys_case{"print screen is no key", {0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA}, {}},
        keys_case{"ctrl print screen", {0x1D, 0xE0, 0x37, 0xE0, 0xB7, 0x9D}, {0, 0x72}},
        keys_case{"windows and menu keys", {0xE0, 0x5B, 0xE0, 0xDB, 0xE0, 0x5D, 0xE0, 0xDD}, {}},
        keys_case{"f11 only for the enhanced read", {0x57, 0xD7}, {}},
        keys_case{"buffer holds fifteen", std::vector<uint8_t>(20, 0x1E),
                  std::vector<uint8_t>(15, 'a')}),
    scenario::case_name());

}  // namespace

namespace {

// key_waiting sees every key that has reached the program, as the BIOS
// buffer holds them: the rest of a burst has, keys typed later have not.
TEST(KeyWaiting, SeesTheRestOfABurst) {
    model::machine pc;
    host::program_run program{pc};
    scenario::key_feeder keys;
    keys.burst("2jk").type("n");
    pc.input = &keys;
    EXPECT_EQ(read_key(), '2');
    EXPECT_EQ(read_key(), 'j');
    EXPECT_NE(key_waiting(), 0);
    // Only the k is in the buffer here, so the flush takes that and cannot touch the n, which has
    // not arrived.
    flush_keyboard();
    // Zero although the feeder still holds the n: testing for a key does not bring it in, the read
    // below does.
    EXPECT_EQ(key_waiting(), 0);
    EXPECT_EQ(read_key(), 'n');  // the k went with the flush
}

// The same three keys as in the burst, but typed singly: each arrives only when a read waits for
// it, so key_waiting gives 0 after the j where the burst gave nonzero.
TEST(KeyWaiting, KeysTypedLaterHaveNotArrived) {
    model::machine pc;
    host::program_run program{pc};
    scenario::key_feeder keys;
    keys.type("2jk");
    pc.input = &keys;
    EXPECT_EQ(read_key(), '2');
    EXPECT_EQ(read_key(), 'j');
    EXPECT_EQ(key_waiting(), 0);
    // The k was still to come, not lost: this read waits and gets it.
    EXPECT_EQ(read_key(), 'k');
}

}  // namespace
