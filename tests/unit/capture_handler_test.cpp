// The capture handler's byte rules, run through vector 9 of the model.
#include <gtest/gtest.h>

#include <vector>

#include "hardware/capture.h"
#include "host/program_run.h"
#include "platform/model/machine.h"
#include "program_state.h"
#include "support/case_name.h"
#include "support/key_feeder.h"
#include "support/model_runner.h"

namespace model {
void PrintTo(const event& e, std::ostream* out) {
    static const char* const NAMES[] = {"in", "out", "cli", "sti", "interrupt", "iret"};
    *out << NAMES[static_cast<int>(e.kind)] << std::hex << " " << e.port << " " << int(e.value);
}
}  // namespace model

namespace {

struct handler_case {
    const char* what;
    std::vector<uint8_t> bytes;
    int16_t key_ready;
    uint8_t captured_code;
    int16_t e0_prefix_seen;
};

class CaptureHandler : public testing::TestWithParam<handler_case> {
  protected:
    model::machine pc;
    host::program_run program{pc};
};

TEST_P(CaptureHandler, LeavesTheOfferAndPrefixState) {
    const auto& c = GetParam();
    install_capture();
    pc.queue_keyboard_bytes(c.bytes);
    platform::interrupt_point();
    EXPECT_EQ(run_state().capture.key_ready, c.key_ready);
    EXPECT_EQ(run_state().capture.captured_code, c.captured_code);
    EXPECT_EQ(run_state().capture.e0_prefix_seen, c.e0_prefix_seen);
    // One non-specific end-of-interrupt per byte, and nothing for the BIOS.
    EXPECT_EQ(pc.eoi_count(), static_cast<int>(c.bytes.size()));
    EXPECT_FALSE(pc.bios.has_key());
    EXPECT_FALSE(pc.bios.shift());
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, CaptureHandler,
    testing::Values(handler_case{"make", {0x1E}, 1, 0x1E, 0},
                    handler_case{"make then break", {0x1E, 0x9E}, 0, 0, 0},
                    handler_case{"later make replaces", {0x1E, 0x30}, 1, 0x30, 0},
                    handler_case{"byte zero is a make", {0x00}, 1, 0x00, 0},
                    handler_case{"highest make", {0x7F}, 1, 0x7F, 0},
                    handler_case{"right ctrl", {0xE0, 0x1D}, 1, 0x1D, 0},
                    handler_case{"prefix alone withdraws", {0x1E, 0xE0}, 0, 0, 1},
                    handler_case{"grey up with num lock", {0xE0, 0x2A, 0xE0, 0x48}, 1, 0x48, 0},
                    handler_case{"fake shift alone", {0xE0, 0x2A}, 0, 0, 0},
                    handler_case{"print screen", {0xE0, 0x2A, 0xE0, 0x37}, 1, 0x37, 0},
                    handler_case{"real left shift", {0x2A}, 1, 0x2A, 0},
                    handler_case{"prefixed right shift", {0xE0, 0x36}, 1, 0x36, 0},
                    handler_case{"double prefix", {0xE0, 0xE0}, 0, 0, 1},
                    handler_case{"prefixed shift break", {0xE0, 0xAA}, 0, 0, 0},
                    handler_case{"pause first half", {0xE1, 0x1D, 0x45}, 1, 0x45, 0},
                    handler_case{"pause whole", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, 0, 0, 0},
                    handler_case{"keyboard ack", {0x1E, 0xFA}, 0, 0, 0}),
    scenario::case_name());

TEST(CaptureHandlerPorts, AcknowledgesEachByteWithAPulseOnPort61) {
    for (uint8_t port61 : {0x30, 0xB0}) {
        model::machine pc;
        host::program_run program{pc};
        pc.keyboard.system_control = port61;
        pc.record_events = true;
        install_capture();
        pc.queue_keyboard_bytes(std::vector<uint8_t>{0x1E});
        platform::interrupt_point();
        std::vector<model::port_write> to_61;
        for (auto w : pc.port_writes())
            if (w.port == 0x61) to_61.push_back(w);
        // Bit 7 high then low; the other bits written back as read, twice.
        std::vector<model::port_write> want = {{0x61, static_cast<uint8_t>(port61 | 0x80)},
                                               {0x61, static_cast<uint8_t>(port61 & 0x7F)}};
        EXPECT_EQ(to_61, want) << "port 61 read as " << int(port61);
        remove_capture();
    }
}

// Each run, as the processor sees it: the two reads, the acknowledge pulse
// and the end of interrupt all with interrupts masked as the processor's
// entry left them (no sti in between), and only then interrupts enabled
// again, before the return.
TEST(CaptureHandlerPorts, HandlerRunsWithInterruptsOffAndEndsWithEoi) {
    model::machine pc;
    host::program_run program{pc};
    pc.keyboard.system_control = 0x30;
    install_capture();
    pc.record_events = true;
    pc.queue_keyboard_bytes(std::vector<uint8_t>{0x1E, 0x9E});
    platform::interrupt_point();
    using model::event_kind;
    std::vector<model::event> want;
    for (uint8_t byte : {0x1E, 0x9E}) {
        want.insert(want.end(), {{event_kind::interrupt, 0, byte},
                                 {event_kind::port_in, 0x60, byte},
                                 {event_kind::port_in, 0x61, 0x30},
                                 {event_kind::port_out, 0x61, 0xB0},
                                 {event_kind::port_out, 0x61, 0x30},
                                 {event_kind::port_out, 0x20, 0x20},
                                 {event_kind::sti},
                                 {event_kind::iret}});
    }
    EXPECT_EQ(pc.events, want);
    EXPECT_TRUE(pc.interrupts_enabled);
}

TEST(CaptureInstall, RemoveRestoresTheHandlerFoundAtInstall) {
    model::machine pc;
    host::program_run program{pc};
    EXPECT_EQ(run_state().capture.saved_kbd_vector, (platform::far_pointer{0, 0}));
    pc.vectors.keyboard = model::vector_table::BIOS_KEYBOARD_HANDLER;
    EXPECT_FALSE(platform::keyboard_captured());
    install_capture();
    EXPECT_FALSE(pc.vectors.keyboard == model::vector_table::BIOS_KEYBOARD_HANDLER);
    EXPECT_EQ(run_state().capture.saved_kbd_vector, model::vector_table::BIOS_KEYBOARD_HANDLER);
    // What the terminal asks to read Esc as a key of its own.
    EXPECT_TRUE(platform::keyboard_captured());
    remove_capture();
    EXPECT_EQ(pc.vectors.keyboard, model::vector_table::BIOS_KEYBOARD_HANDLER);
    EXPECT_FALSE(platform::keyboard_captured());
    // Bytes go to the BIOS again.
    pc.queue_keyboard_bytes(std::vector<uint8_t>{0x1E, 0x9E});
    platform::interrupt_point();
    EXPECT_TRUE(pc.bios.has_key());
}

// The stream changes hands only between keys. An E0 taken by the capture
// keeps vector 9 until its code byte has come; an E0 that the BIOS has seen
// passes to the capture with its key, and the BIOS keeps no prefix.
TEST(CaptureInstall, PrefixGoesWithItsKeyAtBothHandOvers) {
    model::machine pc;
    host::program_run program{pc};
    scenario::key_feeder keys;
    pc.input = &keys;
    keys.bytes({0x1D});
    install_capture();
    pc.queue_keyboard_bytes(std::vector<uint8_t>{0x2C, 0xE0});
    platform::interrupt_point();
    remove_capture();
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(run_state().capture.captured_code, 0x1D);
    EXPECT_EQ(run_state().capture.e0_prefix_seen, 0);
    EXPECT_EQ(pc.bios.shift_flags(), 0);

    pc.queue_keyboard_bytes(std::vector<uint8_t>{0xE0});
    platform::interrupt_point();
    ASSERT_EQ(pc.bios.prefix_marks(), 0x02);
    install_capture();
    EXPECT_EQ(pc.bios.prefix_marks(), 0);
    pc.queue_keyboard_bytes(std::vector<uint8_t>{0x2A});  // the fake shift
    platform::interrupt_point();
    EXPECT_EQ(run_state().capture.key_ready, 0);
    remove_capture();

    install_capture();
    EXPECT_EQ(run_state().capture.e0_prefix_seen, 0);
    pc.queue_keyboard_bytes(std::vector<uint8_t>{0x2A});  // Left Shift
    platform::interrupt_point();
    EXPECT_EQ(run_state().capture.key_ready, 1);
    EXPECT_EQ(run_state().capture.captured_code, 0x2A);
    remove_capture();
}

}  // namespace
