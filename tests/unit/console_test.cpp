// Console operations and the cursor routines on the model.
#include "hardware/console.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "hardware/cursor.h"
#include "host/program_run.h"
#include "platform/model/machine.h"
#include "program_state.h"
#include "support/key_feeder.h"
#include "support/model_runner.h"

namespace {

class Console : public testing::Test {
  protected:
    model::machine pc;
    host::program_run program{pc};
};

TEST_F(Console, MoveCursorIgnoresPositionsOffTheScreen) {
    move_cursor(10, 5);
    struct position {
        int16_t column, row;
    };
    for (position p : {position{0, 5}, position{81, 5}, position{10, 0}, position{10, 26},
                       position{-1, -1}, position{32767, 1}}) {
        move_cursor(p.column, p.row);
        EXPECT_EQ(pc.screen.cursor_column(), 9) << p.column << "," << p.row;
        EXPECT_EQ(pc.screen.cursor_row(), 4) << p.column << "," << p.row;
    }
    move_cursor(80, 25);
    EXPECT_EQ(pc.screen.cursor_column(), 79);
    EXPECT_EQ(pc.screen.cursor_row(), 24);
}

TEST_F(Console, NewlineGoesOutAsCarriageReturnLineFeed) {
    move_cursor(5, 3);
    print_formatted("ab\ncd%d\n", 7);
    EXPECT_EQ(pc.screen.row_text(2), "    ab");
    EXPECT_EQ(pc.screen.row_text(3), "cd7");
    EXPECT_EQ(pc.screen.cursor_column(), 0);
    EXPECT_EQ(pc.screen.cursor_row(), 4);
}

TEST_F(Console, LongPrintsReachTheScreenWhole) {
    std::string long_text(200, 'x');
    clear_screen();
    print_formatted("%s", long_text.c_str());
    EXPECT_EQ(pc.screen.row_text(0), std::string(80, 'x'));
    EXPECT_EQ(pc.screen.row_text(2), std::string(40, 'x'));
}

TEST_F(Console, ClearUsesTheColoursFoundAtStartWithoutBlink) {
    pc.screen.put(0, 0, {'z', 0x9E});  // blinking yellow on blue under the cursor
    pc.screen.put(7, 7, {'q', 0x4F});
    clear_screen();
    for (int r : {0, 7, 24})
        for (int c : {0, 7, 79})
            EXPECT_EQ(pc.screen.at(r, c), (model::text_screen::cell{' ', 0x1E}));
    // Later clears keep those colours, whatever stands under the cursor now.
    pc.screen.put(0, 0, {'z', 0x70});
    clear_screen();
    EXPECT_EQ(pc.screen.at(3, 3).attribute, 0x1E);
}

TEST_F(Console, CursorRoutinesChangeOnlyBitFiveOfTheStartRegister) {
    for (uint8_t start : {0x0D, 0x06, 0x2D, 0xC0}) {
        pc.crtc.registers[0x0A] = start;
        pc.record_events = true;
        pc.events.clear();
        hide_cursor();
        std::vector<model::port_write> hide = {
            {0x3D4, 0x0A}, {0x3D4, 0x0A}, {0x3D5, static_cast<uint8_t>(start | 0x20)}};
        EXPECT_EQ(pc.port_writes(), hide);
        EXPECT_FALSE(pc.cursor_visible());
        pc.events.clear();
        show_cursor();
        std::vector<model::port_write> show = {
            {0x3D4, 0x0A}, {0x3D4, 0x0A}, {0x3D5, static_cast<uint8_t>(start & 0xDF)}};
        EXPECT_EQ(pc.port_writes(), show);
        EXPECT_TRUE(pc.cursor_visible());
    }
}

// In the mono mode 7 the BIOS has the controller at 3B4h, a VGA's too.
TEST_F(Console, CursorRoutinesUseTheControllerOfTheCurrentMode) {
    pc.set_video_mode(7);
    pc.record_events = true;
    hide_cursor();
    std::vector<model::port_write> hide = {{0x3B4, 0x0A}, {0x3B4, 0x0A}, {0x3B5, 0x2B}};
    EXPECT_EQ(pc.port_writes(), hide);
    EXPECT_FALSE(pc.cursor_visible());
    show_cursor();
    EXPECT_TRUE(pc.cursor_visible());
    EXPECT_EQ(pc.bios_data.video_mode, 7);
}

// The screens need 80x25 text: any other mode is swapped for mode 3 for the
// run, and the user's mode and cursor shape come back with the cursor.
TEST_F(Console, CursorRoutinesHoldAnEightyColumnTextModeForTheRun) {
    struct mode_case {
        uint8_t mode;
        uint8_t during_run;
    };
    for (auto c : {mode_case{0x00, 3}, mode_case{0x01, 3}, mode_case{0x04, 3}, mode_case{0x13, 3},
                   mode_case{0x02, 2}, mode_case{0x03, 3}, mode_case{0x07, 7}}) {
        model::machine mode_pc;
        host::program_run mode_program{mode_pc};
        mode_pc.set_video_mode(c.mode);
        mode_pc.crtc.registers[0x0A] = 0x06;
        mode_pc.crtc.registers[0x0B] = 0x07;
        hide_cursor();
        EXPECT_EQ(mode_pc.bios_data.video_mode, c.during_run) << int(c.mode);
        EXPECT_FALSE(mode_pc.cursor_visible()) << int(c.mode);
        show_cursor();
        EXPECT_EQ(mode_pc.bios_data.video_mode, c.mode);
        EXPECT_TRUE(mode_pc.cursor_visible()) << int(c.mode);
        EXPECT_EQ(mode_pc.crtc.registers[0x0A], 0x06) << int(c.mode);
        EXPECT_EQ(mode_pc.crtc.registers[0x0B], 0x07) << int(c.mode);
        // Once back, a second ending changes nothing.
        mode_pc.set_video_mode(0x13);
        show_cursor();
        EXPECT_EQ(mode_pc.bios_data.video_mode, 0x13) << int(c.mode);
    }
}

TEST_F(Console, FlushDropsEveryWaitingKeyAndNeverWaits) {
    flush_keyboard();  // nothing waits: returns at once (no input source to wait on)
    pc.queue_keyboard_bytes(std::vector<uint8_t>{0x1E, 0x9E, 0xE0, 0x48, 0xE0, 0xC8, 0x30, 0xB0});
    EXPECT_EQ(key_waiting(), 1);
    flush_keyboard();
    EXPECT_EQ(key_waiting(), 0);
}

TEST_F(Console, KeyWaitingConsumesNothing) {
    pc.queue_keyboard_bytes(std::vector<uint8_t>{0x1E, 0x9E});
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(key_waiting(), 0);
}

// Each run starts from its own state, as each start of SETUP.COM does: the
// colours a run found, the code page it looked up, the cursor shape and
// video mode it kept, none of it reaches the run built after it, nor a
// run nested inside it; when the inner run ends the outer one is current
// again with all it had.
TEST(ProgramRun, EachRunStartsFromItsOwnState) {
    model::machine first_pc;
    host::program_run first{first_pc};
    first_pc.code_page = 850;
    first_pc.set_video_mode(1);
    use_code_page();
    hide_cursor();
    clear_screen();
    ASSERT_EQ(first_pc.screen.at(0, 0).attribute, 0x07);  // mode 3's own clear
    {
        model::machine second_pc;
        host::program_run second{second_pc};
        EXPECT_EQ(&run_state(), &second.state);
        second_pc.screen.put(0, 0, {'z', 0x4F});
        clear_screen();
        print_formatted("\xC7");
        EXPECT_EQ(second_pc.screen.at(0, 0), (model::text_screen::cell{0xC7, 0x4F}));
        show_cursor();
        EXPECT_EQ(second_pc.bios_data.video_mode, 3);
    }
    EXPECT_EQ(&run_state(), &first.state);
    first_pc.screen.put(0, 0, {'z', 0x70});
    clear_screen();
    print_formatted("\xC7");
    EXPECT_EQ(first_pc.screen.at(0, 0), (model::text_screen::cell{0xCC, 0x07}));
    show_cursor();
    EXPECT_EQ(first_pc.bios_data.video_mode, 1);
}

TEST(ProgramRun, PlatformCallsNeedABoundRun) {
    model::machine pc;
    EXPECT_THROW(clear_screen(), std::logic_error);
    {
        host::program_run run{pc};
        EXPECT_NO_THROW(clear_screen());
    }
    EXPECT_THROW(clear_screen(), std::logic_error);
}

}  // namespace
