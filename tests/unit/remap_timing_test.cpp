// Where exactly a keyboard byte lands during a capture, placed at the
// model's interrupt points.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>

#include "hardware/capture.h"
#include "hardware/console.h"
#include "host/program_run.h"
#include "platform/model/cp437.h"
#include "platform/model/machine.h"
#include "program_state.h"
#include "remap/remap_screen.h"
#include "setup/config.h"
#include "setup/dialog.h"
#include "support/key_feeder.h"
#include "support/model_runner.h"
#include "support/scratch_directory.h"

namespace {

using row = scenario::key_row;
using scenario::player_row;

class RemapTiming : public testing::Test {
  protected:
    void SetUp() override { start_fresh_run(); }
    // A new PC with a new program on it, for each case and for each run of
    // a case's loop.
    void start_fresh_run() {
        // Bindings nest: the old run ends before the new one is bound.
        program_.reset();
        machine_ = std::make_unique<model::machine>();
        program_ = std::make_unique<host::program_run>(*machine_);
        keys = scenario::key_feeder{};
        load_default_keys();
        pc().input = &keys;
        pc().record_events = true;
    }
    model::machine& pc() { return *machine_; }
    bool capturing() { return scenario::capturing(pc()); }

    scenario::scratch_directory directory;
    std::unique_ptr<model::machine> machine_;
    std::unique_ptr<host::program_run> program_;
    scenario::key_feeder keys;
};

// A break handled right after the consumer saw the flag, before or after it
// read the code, withdraws the offer: the slot waits on and never gets the
// code 0 that the withdrawal left.
TEST_F(RemapTiming, WithdrawnOfferIsNeverStored) {
    for (int point : {1, 2}) {
        start_fresh_run();
        int seen = 0;
        bool injected = false;
        pc().on_interrupt_point = [&](model::point_kind kind) {
            if (kind != model::point_kind::between_accesses || injected ||
                run_state().capture.key_ready != 1)
                return;
            if (++seen == point) {
                pc().queue_keyboard_bytes(std::vector<uint8_t>{0x9E});
                injected = true;
            }
        };
        keys.type("y").bytes({0x1E}).bytes({0x10}).bytes({0x11}).bytes({0x12}).bytes({0x13}).bytes(
            {0x14});
        remap_keyboard(1, run_state().key_map);
        EXPECT_TRUE(injected);
        EXPECT_EQ(player_row(1), (row{0x10, 0x11, 0x12, 0x13, 0x14})) << "break at point " << point;
    }
}

// A break just after the consumer saw the flag and a make just after it
// read the code: the code read is the withdrawal's 0, which is no key; the
// slot takes the make that followed.
TEST_F(RemapTiming, ZeroLeftByAWithdrawalIsNeverTaken) {
    std::vector<uint8_t> at_point[] = {{0x9E}, {0x1F}};
    std::size_t next = 0;
    pc().on_interrupt_point = [&](model::point_kind kind) {
        if (kind == model::point_kind::between_accesses && next < 2)
            pc().queue_keyboard_bytes(at_point[next++]);
    };
    keys.type("y").bytes({0x1E}).bytes({0x20}).bytes({0x21}).bytes({0x22}).bytes({0x23});
    remap_keyboard(1, run_state().key_map);
    EXPECT_EQ(next, 2u);
    EXPECT_EQ(player_row(1), (row{0x1F, 0x20, 0x21, 0x22, 0x23}));
}

// Keys for a capture from a seeded generator: the answer Y, then, whenever
// the program waits, a burst of makes, breaks and other bytes that ends in
// a make. Every byte handed over during the capture is logged.
class random_bursts : public model::input_source {
  public:
    explicit random_bursts(std::mt19937& random) : random_(random) {}

    std::vector<uint8_t> burst(bool end_with_make) {
        std::vector<uint8_t> bytes(1 + random_() % 4);
        for (auto& b : bytes) {
            // Makes 10-28: no 00 and no 2A, whose meaning after E0 differs.
            uint8_t make = static_cast<uint8_t>(0x10 + random_() % 0x19);
            constexpr uint8_t OTHERS[] = {0xE0, 0xE1, 0xFA};
            unsigned pick = random_() % 20;
            b = pick < 10 ? make : pick < 17 ? make | 0x80 : OTHERS[pick - 17];
        }
        if (end_with_make) bytes.back() &= 0x7F;
        return bytes;
    }

    void wait_for_input(model::machine& pc) override {
        std::vector<uint8_t> bytes = answered_ ? burst(true) : std::vector<uint8_t>{0x15};
        if (answered_) log.insert(log.end(), bytes.begin(), bytes.end());
        answered_ = true;
        pc.queue_keyboard_bytes(bytes);
    }

    std::vector<uint8_t> log;

  private:
    std::mt19937& random_;
    bool answered_ = false;
};

// Bursts land at every interrupt point of the capture: between the
// consumer's reads, in its wait, while labels print. Each slot takes the
// code of a make that was offered, and the five in the order offered.
TEST_F(RemapTiming, BurstsAtEveryPointOnlyOfferedCodesInOfferOrder) {
    std::mt19937 random(20261215);
    for (int run = 0; run < 300; ++run) {
        start_fresh_run();
        random_bursts source(random);
        pc().input = &source;
        int bursts_left = 200;
        pc().on_interrupt_point = [&](model::point_kind) {
            // Bytes queued here are handled at once, by what vector 9 holds now.
            if (!capturing() || bursts_left == 0 || random() % 3 != 0) return;
            --bursts_left;
            auto bytes = source.burst(false);
            source.log.insert(source.log.end(), bytes.begin(), bytes.end());
            pc().queue_keyboard_bytes(bytes);
        };
        remap_keyboard(1, run_state().key_map);
        pc().on_interrupt_point = nullptr;

        std::size_t from = 0;
        for (uint8_t code : player_row(1)) {
            while (from < source.log.size() && source.log[from] != code) ++from;
            ASSERT_LT(from, source.log.size())
                << "run " << run << ": slot code " << std::hex << int(code)
                << " was not offered after the previous slot's";
            ++from;
        }
    }
}

// A make code handled while the previous slot's label prints is dropped by
// the clear that follows; the next slot waits for a new key.
TEST_F(RemapTiming, MakeCodeWhileALabelPrintsIsDropped) {
    bool injected = false;
    pc().on_interrupt_point = [&](model::point_kind kind) {
        if (kind == model::point_kind::console_byte && run_state().capture.key_ready == 1 &&
            capturing() && !injected) {
            pc().queue_keyboard_bytes(std::vector<uint8_t>{0x20});
            injected = true;
        }
    };
    keys.type("y").bytes({0x1E}).bytes({0x10}).bytes({0x11}).bytes({0x12}).bytes({0x13});
    remap_keyboard(1, run_state().key_map);
    EXPECT_TRUE(injected);
    EXPECT_EQ(player_row(1), (row{0x1E, 0x10, 0x11, 0x12, 0x13}));
}

// A make code handled after player 1's fifth slot was cleared and before the
// capture was removed must not become player 2's Up.
TEST_F(RemapTiming, SecondCaptureStartsFromAClearedOffer) {
    bool injected = false;
    pc().on_interrupt_point = [&](model::point_kind kind) {
        bool fifth_drawn = pc().screen.row_text(16).find("  T  ") != std::string::npos;
        if (kind == model::point_kind::platform_call && capturing() && fifth_drawn &&
            run_state().capture.key_ready == 0 && !injected) {
            pc().queue_keyboard_bytes(std::vector<uint8_t>{0x1F});
            injected = true;
        }
    };
    keys.type("2ky").bytes({0x10}).bytes({0x11}).bytes({0x12}).bytes({0x13}).bytes({0x14});
    keys.type("ky").bytes({0x2C}).bytes({0x2D}).bytes({0x2E}).bytes({0x2F}).bytes({0x30});
    EXPECT_EQ(run_setup(), 0);
    EXPECT_TRUE(injected);
    EXPECT_EQ(player_row(1), (row{0x10, 0x11, 0x12, 0x13, 0x14}));
    EXPECT_EQ(player_row(2), (row{0x2C, 0x2D, 0x2E, 0x2F, 0x30}));
}

// The screen as the capture leaves it, just before the dialog clears it.
TEST_F(RemapTiming, CompletedCaptureShowsTheNewLabels) {
    std::vector<std::string> last;
    pc().on_interrupt_point = [&](model::point_kind) {
        if (capturing()) {
            last.clear();
            for (int r = 0; r < 25; ++r)
                last.push_back(model::cp437_to_utf8(pc().screen.row_text(r)));
        }
    };
    keys.type("y");
    keys.tap("LSHIFT").tap("RSHIFT").tap("LCTRL").tap("LALT").tap("CAPS");
    remap_keyboard(2, run_state().key_map);
    ASSERT_EQ(last.size(), 25u);
    EXPECT_EQ(last[3], "                ║ PLAYER 2: (Press key selection.)          ║");
    EXPECT_EQ(last[7], "                ║                  LSHFT                    ║");
    EXPECT_EQ(last[10], "                ║       RSHFT                   CTRL        ║");
    EXPECT_EQ(last[13], "                ║                   ALT                     ║");
    EXPECT_EQ(last[16], "                ║                   CAPS                    ║");
    EXPECT_EQ(player_row(2), (row{0x2A, 0x36, 0x1D, 0x38, 0x3A}));
}

// Any answer but Y or y leaves key_map and vector 9 alone; an extended key
// declines by its first byte, 0, and its second byte stays waiting.
TEST_F(RemapTiming, DecliningLeavesEverythingAsItWas) {
    struct answer {
        const char* key;
        int second_byte;  // -1: nothing waits afterwards
    };
    for (answer a : {answer{"n", -1}, answer{"ENTER", -1}, answer{"ESC", -1}, answer{"UP", 0x48},
                     answer{"DEL", 0x53}}) {
        start_fresh_run();
        keys.tap(a.key);
        remap_keyboard(1, run_state().key_map);
        EXPECT_EQ(player_row(1), (row{0x11, 0x1E, 0x20, 0x2D, 0x39})) << a.key;
        EXPECT_EQ(pc().vectors.keyboard, model::vector_table::BIOS_KEYBOARD_HANDLER) << a.key;
        for (auto w : pc().port_writes())
            EXPECT_NE(w.port, 0x61) << a.key << ": capture was installed";
        if (a.second_byte < 0) {
            EXPECT_EQ(key_waiting(), 0) << a.key;
        } else {
            ASSERT_EQ(key_waiting(), 1) << a.key;
            EXPECT_EQ(read_key(), a.second_byte) << a.key;
        }
    }
}

// The answers are echoed exactly as typed, right after their prompts.
TEST_F(RemapTiming, EchoesShowTheKeyAsTyped) {
    std::vector<std::string> echoes;
    pc().on_interrupt_point = [&](model::point_kind) {
        std::string text = pc().screen.row_text(11);
        bool answered = text.size() > 3 && text.compare(text.size() - 3, 2, ": ") == 0;
        if (answered && (echoes.empty() || echoes.back() != text)) echoes.push_back(text);
    };
    keys.type("2Jk").type("n");
    EXPECT_EQ(run_setup(), 0);
    std::vector<std::string> want = {
        std::string(24, ' ') + "1 Player or 2 Player?(1/2) : 2",
        std::string(14, ' ') + "Player 1 input device :- Keyboard or Joystick (K/J) : J",
        std::string(14, ' ') + "Player 2 input device :- Keyboard or Joystick (K/J) : k",
    };
    EXPECT_EQ(echoes, want);
}

// Each run starts from the built-in keys, whatever an earlier run learned.
TEST_F(RemapTiming, SecondRunStartsFromTheDefaults) {
    keys.type("1ky").tap("q").tap("w").tap("e").tap("r").tap("t");
    EXPECT_EQ(run_setup(), 0);
    EXPECT_EQ(player_row(1), (row{0x10, 0x11, 0x12, 0x13, 0x14}));
    keys.type("1kn");
    EXPECT_EQ(run_setup(), 0);
    EXPECT_EQ(player_row(1), (row{0x11, 0x1E, 0x20, 0x2D, 0x39}));
}

}  // namespace
