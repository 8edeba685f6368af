// What the capture leaves to DOS: no break request ends the program while
// vector 9 is hooked, and no modifier stays held for the BIOS afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "hardware/console.h"
#include "host/program_run.h"
#include "platform/model/machine.h"
#include "program_state.h"
#include "remap/remap_screen.h"
#include "setup/config.h"
#include "setup/dialog.h"
#include "support/case_name.h"
#include "support/host_call_faults.h"
#include "support/key_feeder.h"
#include "support/model_runner.h"
#include "support/scratch_directory.h"

namespace {

using row = scenario::key_row;
using scenario::player_row;

const std::vector<uint8_t> CTRL_C = {0x1D, 0x2E, 0xAE, 0x9D};
const std::vector<uint8_t> RIGHT_CTRL_C = {0xE0, 0x1D, 0x2E, 0xAE, 0xE0, 0x9D};

class CaptureExit : public testing::Test {
  protected:
    void SetUp() override {
        load_default_keys();
        pc.input = &keys;
    }
    bool capturing() const { return scenario::capturing(pc); }
    // Queue `bytes` once, at the first interrupt point after the Y was
    // answered and before vector 9 is hooked: they reach the BIOS.
    void between_answer_and_hook(std::vector<uint8_t> bytes) {
        pc.on_interrupt_point = [this, bytes, done = false](model::point_kind) mutable {
            bool answered =
                pc.screen.row_text(3).find("(Press key selection.)") != std::string::npos;
            if (done || !answered || capturing()) return;
            pc.queue_keyboard_bytes(bytes);
            done = true;
        };
    }

    model::machine pc;
    host::program_run program{pc};
    scenario::key_feeder keys;
};

// DOS looks for Ctrl-C on a test for a key (0Bh) and on console output,
// not on the read without echo (07h): there Ctrl-C is the key 3.
TEST_F(CaptureExit, CtrlCIsAKeyAtAReadAndEndsTheProgramAheadOfATestOrAPrint) {
    for (const auto& ctrl_c : {CTRL_C, RIGHT_CTRL_C}) {
        model::machine read_pc;
        host::program_run read_program{read_pc};
        scenario::key_feeder typed;
        typed.bytes(ctrl_c);
        read_pc.input = &typed;
        EXPECT_EQ(read_key(), 3);
        EXPECT_EQ(key_waiting(), 0);

        model::machine test_pc;
        host::program_run test_program{test_pc};
        test_pc.queue_keyboard_bytes(ctrl_c);
        EXPECT_THROW(key_waiting(), model::program_stopped);
        EXPECT_EQ(test_pc.screen.row_text(0), "^C");

        model::machine print_pc;
        host::program_run print_program{print_pc};
        print_pc.queue_keyboard_bytes(ctrl_c);
        EXPECT_THROW(print_formatted("x"), model::program_stopped);
    }
}

// A Ctrl-C that reaches the BIOS between the Y and the hook is found by DOS
// at the first label printed with vector 9 hooked. It must end nothing: the
// capture goes on and gives vector 9 back; afterwards DOS's own handling
// of a break is back.
TEST_F(CaptureExit, CtrlCBetweenTheAnswerAndTheHookEndsNothing) {
    between_answer_and_hook(CTRL_C);
    keys.type("y").type("qwert");
    EXPECT_NO_THROW(remap_keyboard(1, run_state().key_map));
    EXPECT_EQ(player_row(1), (row{0x10, 0x11, 0x12, 0x13, 0x14}));
    EXPECT_EQ(pc.vectors.keyboard, model::vector_table::BIOS_KEYBOARD_HANDLER);
    EXPECT_EQ(pc.vectors.break_handler, model::vector_table::DOS_BREAK_HANDLER);

    pc.on_interrupt_point = nullptr;
    pc.queue_keyboard_bytes(CTRL_C);
    EXPECT_THROW(key_waiting(), model::program_stopped);
}

// A Ctrl-C that reaches the BIOS once ball.cfg is being written is found
// by DOS only when the failure is printed. The write has decided the run by
// then: the reason is printed and nothing stops, as on DOS, where a break
// during the file work is ignored to the end.
TEST_F(CaptureExit, CtrlCDuringAFailingWriteEndsNothing) {
    scenario::scratch_directory directory;
    scenario::host_faults().faults.push_back(
        {.call = scenario::host_call::create, .error = EACCES});
    pc.on_interrupt_point = [this, answered = false, done = false](model::point_kind) mutable {
        answered = answered || pc.screen.row_text(11).find("(K/J) : j") != std::string::npos;
        if (done || !answered || !pc.screen.row_text(11).empty()) return;
        pc.queue_keyboard_bytes(CTRL_C);
        done = true;
    };
    keys.type("1j");
    int status = -1;
    EXPECT_NO_THROW(status = run_setup());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(pc.screen.row_text(0), "^C");
    EXPECT_EQ(pc.screen.row_text(1), "Cannot write ball.cfg: access denied.");
    scenario::clear_host_faults();
}

struct held_case {
    const char* what;
    std::vector<uint8_t> press, release;
    bool held_from_before_the_answer;
};

void PrintTo(const held_case& c, std::ostream* out) {
    *out << c.what;
}

class HeldModifier : public CaptureExit, public testing::WithParamInterface<held_case> {};

// A modifier that the BIOS saw go down and whose release went to the capture
// handler is up again for the BIOS when the capture ends; the lock states
// stay as the user left them.
TEST_P(HeldModifier, IsUpForTheBiosAfterTheCapture) {
    const auto& c = GetParam();
    keys.bytes({0x3A, 0xBA}).bytes({0x45, 0xC5});  // Caps Lock and Num Lock on
    if (c.held_from_before_the_answer)
        keys.bytes(c.press);
    else
        between_answer_and_hook(c.press);
    keys.type("y").bytes(c.release).type("qwert");
    remap_keyboard(1, run_state().key_map);
    EXPECT_EQ(player_row(1), (row{0x10, 0x11, 0x12, 0x13, 0x14}));
    EXPECT_EQ(pc.bios.shift_flags(), 0x60);  // Caps Lock and Num Lock, nothing held
    // The next prompt's key comes as Caps Lock alone makes it.
    keys.type("j");
    EXPECT_EQ(read_key(), 'J');
}

INSTANTIATE_TEST_SUITE_P(
    Keys, HeldModifier,
    testing::Values(held_case{"shift held across the answer", {0x2A}, {0xAA}, true},
                    held_case{"right shift", {0x36}, {0xB6}, false},
                    held_case{"ctrl", {0x1D}, {0x9D}, false},
                    held_case{"right ctrl", {0xE0, 0x1D}, {0xE0, 0x9D}, false},
                    held_case{"alt", {0x38}, {0xB8}, false},
                    held_case{"right alt", {0xE0, 0x38}, {0xE0, 0xB8}, false}),
    scenario::case_name());

struct pause_case {
    const char* what;
    std::vector<uint8_t> first, rest;
    uint8_t taken;
};

void PrintTo(const pause_case& c, std::ostream* out) {
    *out << c.what;
}

class PauseAsFifthKey : public CaptureExit, public testing::WithParamInterface<pause_case> {};

// Pause sends E1 1D 45 E1 9D C5. Whichever of its codes the last slot takes,
// the rest of its bytes go to the capture before vector 9 is given back:
// the BIOS would take a lone 45 for Num Lock.
TEST_P(PauseAsFifthKey, LeavesNoByteOfItToTheBios) {
    const auto& c = GetParam();
    keys.type("y").type("qwer").bytes(c.first).bytes(c.rest);
    bool was_capturing = false, looked = false, every_byte_captured = false;
    pc.on_interrupt_point = [&](model::point_kind) {
        if (capturing()) was_capturing = true;
        if (capturing() || !was_capturing || looked) return;
        looked = true;
        every_byte_captured = keys.empty() && pc.pending_bytes() == 0;
    };
    uint8_t flags = pc.bios.shift_flags();
    remap_keyboard(1, run_state().key_map);
    EXPECT_TRUE(every_byte_captured);
    EXPECT_EQ(player_row(1), (row{0x10, 0x11, 0x12, 0x13, c.taken}));
    keys.type("j");
    EXPECT_EQ(read_key(), 'j');
    EXPECT_EQ(pc.bios.shift_flags(), flags);
    EXPECT_EQ(key_waiting(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Splits, PauseAsFifthKey,
    testing::Values(
        pause_case{"1D taken then the rest", {0xE1, 0x1D}, {0x45, 0xE1, 0x9D, 0xC5}, 0x1D},
        pause_case{"45 taken then the rest", {0xE1, 0x1D, 0x45}, {0xE1, 0x9D, 0xC5}, 0x45}),
    scenario::case_name());

}  // namespace

// One key's bytes, make and break, as the keyboard sends them.
struct straddling_key {
    const char* what;
    std::vector<uint8_t> bytes;
    // The make codes a capture may take from them.
    std::vector<uint8_t> offered;
    // The keys the BIOS may store for them (plain read), got whole.
    std::vector<model::buffered_key> stored;
};

void PrintTo(const straddling_key& k, std::ostream* out) {
    *out << k.what;
}

// What a run left, with the key's bytes handed over one per interrupt
// point from a chosen point on; with `at_the_wait`, one per pass of a
// wait while the capture has the keyboard, so that the capture's main
// line looks at each byte's offer.
struct handover_run {
    row first{}, second{};
    uint8_t flags = 0;
    std::vector<model::buffered_key> buffer;
    int installed_at = -1, removed_at = -1;
};

constexpr int NEVER = 1 << 30;

// Caps Lock and Num Lock on (grey keys come with fake shifts then), player
// 1 learns Q W E R T while the key's bytes arrive from point `first`
// (counted from the start of the remap screen), one per point. Then Shift
// and J reach the BIOS, which types j only if it starts a key with them,
// and player 2's capture learns Left Shift A S D F.
handover_run run_with_key_from(const straddling_key& k, int first, bool at_the_wait) {
    model::machine pc;
    host::program_run program{pc};
    load_default_keys();
    scenario::key_feeder keys;
    pc.input = &keys;
    keys.bytes({0x3A, 0xBA}).bytes({0x45, 0xC5}).type("y").type("qwert");
    handover_run run;
    int point = 0;
    std::size_t sent = 0;
    pc.on_interrupt_point = [&](model::point_kind kind) {
        bool capturing = scenario::capturing(pc);
        if (capturing && run.installed_at < 0) run.installed_at = point;
        if (!capturing && run.installed_at >= 0 && run.removed_at < 0) run.removed_at = point;
        bool held = at_the_wait && capturing && kind != model::point_kind::busy_wait;
        bool handled = pc.pending_bytes() == 0;  // the byte before, if any
        if (point++ >= first && sent < k.bytes.size() && (sent == 0 || (handled && !held)))
            pc.queue_keyboard_bytes(std::vector<uint8_t>{k.bytes[sent++]});
    };
    remap_keyboard(1, run_state().key_map);
    run.first = player_row(1);
    pc.on_interrupt_point = nullptr;
    // The keyboard sends the rest of a key begun.
    if (sent > 0)
        pc.queue_keyboard_bytes(std::vector<uint8_t>(k.bytes.begin() + sent, k.bytes.end()));
    pc.queue_keyboard_bytes(std::vector<uint8_t>{0x2A, 0x24, 0xA4, 0xAA});
    pc.interrupt_point(model::point_kind::platform_call);
    run.flags = pc.bios.shift_flags();
    while (pc.bios.has_key()) run.buffer.push_back(pc.bios.pop());
    // (A key taken by player 1 leaves T unread: no second capture then.)
    if (run.first == row{0x10, 0x11, 0x12, 0x13, 0x14}) {
        keys.type("y").tap("LSHIFT").type("asdf");
        remap_keyboard(2, run_state().key_map);
        run.second = player_row(2);
    }
    return run;
}

class KeyAcrossTheHandOver : public testing::TestWithParam<straddling_key> {};

// Whichever byte of a key is the last before vector 9 changes hands, at the
// hook and at the unhook: no modifier stays held, the BIOS stores the key
// only as the whole key, its next key starts clean, and the capture takes
// nothing but the key's own make (a prefixed 2A is no Left Shift); player
// 2's first key is Left Shift whatever player 1's capture ended on.
TEST_P(KeyAcrossTheHandOver, LeavesNoKeySplitBetweenBiosAndCapture) {
    const auto& k = GetParam();
    handover_run timing = run_with_key_from(k, NEVER, false);
    ASSERT_GT(timing.installed_at, 0);
    ASSERT_GT(timing.removed_at, timing.installed_at);
    const int len = static_cast<int>(k.bytes.size());
    struct window {
        const char* end;
        int at;
    };
    for (window w : {window{"hook", timing.installed_at}, window{"unhook", timing.removed_at}}) {
        for (bool at_the_wait : {false, true}) {
            for (int first = w.at - len - 2; first <= w.at + 1; ++first) {
                SCOPED_TRACE(testing::Message()
                             << w.end << ", first byte at point " << first << " (" << w.at
                             << " changes hands)" << (at_the_wait ? ", the rest at the wait" : ""));
                handover_run run = run_with_key_from(k, first, at_the_wait);
                // Q W E R T, or the key's own makes in the first slots and
                // the rest of Q W E R T after them.
                const row learned{0x10, 0x11, 0x12, 0x13, 0x14};
                std::size_t taken = 0;
                for (uint8_t code : k.offered)
                    if (w.end == std::string("hook") && run.first[taken] == code) ++taken;
                EXPECT_TRUE(std::equal(run.first.begin() + taken, run.first.end(), learned.begin()))
                    << testing::PrintToString(run.first);
                EXPECT_EQ(run.flags, 0x60);  // Caps Lock and Num Lock, nothing held
                ASSERT_FALSE(run.buffer.empty());
                EXPECT_EQ(run.buffer.back().character, 'j');
                EXPECT_EQ(run.buffer.back().scan, 0x24);
                EXPECT_LE(run.buffer.size(), 1 + k.stored.size());
                for (std::size_t i = 0; i + 1 < run.buffer.size(); ++i) {
                    bool the_keys = false;
                    for (auto key : k.stored)
                        the_keys |= key.character == run.buffer[i].character &&
                                    key.scan == run.buffer[i].scan;
                    EXPECT_TRUE(the_keys) << "stray key " << int(run.buffer[i].character) << "/"
                                          << int(run.buffer[i].scan);
                }
                if (taken == 0) {
                    EXPECT_EQ(run.second, (row{0x2A, 0x1E, 0x1F, 0x20, 0x21}));
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyAcrossTheHandOver,
    testing::Values(straddling_key{"right ctrl", {0xE0, 0x1D, 0xE0, 0x9D}, {0x1D}, {}},
                    straddling_key{"right alt", {0xE0, 0x38, 0xE0, 0xB8}, {0x38}, {}},
                    straddling_key{"grey up with num lock",
                                   {0xE0, 0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0xAA},
                                   {0x48},
                                   {{0x00, 0x48}}},
                    straddling_key{
                        "pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {0x1D, 0x45}, {}}),
    scenario::case_name());
