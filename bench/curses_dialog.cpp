// The yardstick for ballsetup's terminal output: the same dialog on the
// same modeled PC, drawn by ncurses instead of the screen painter. At every
// wait the model's screen is copied into curses' window and refreshed;
// curses decides what to send. Keys come through getch with the keypad on.
#include <curses.h>

#include <clocale>
#include <deque>
#include <stdexcept>

#include "host/program_run.h"
#include "platform/model/cp437.h"
#include "platform/model/machine.h"
#include "platform/model/physical_keys.h"
#include "setup/dialog.h"

namespace {

std::optional<model::physical_key> key_of(int ch) {
    switch (ch) {
        case KEY_UP:
            return model::key_by_name("UP");
        case KEY_DOWN:
            return model::key_by_name("DOWN");
        case KEY_LEFT:
            return model::key_by_name("LEFT");
        case KEY_RIGHT:
            return model::key_by_name("RIGHT");
        case '\r':
        case '\n':
            return model::key_by_name("ENTER");
        case 27:
            return model::key_by_name("ESC");
        default:
            if (ch > 0 && ch < 0x80) {
                auto typed = model::key_for_char(static_cast<char>(ch));
                if (typed) return typed->key;
            }
            return std::nullopt;
    }
}

class curses_keyboard : public model::input_source {
  public:
    void wait_for_input(model::machine& pc) override {
        while (steps_.empty()) {
            draw(pc);
            int ch = getch();
            if (ch == ERR) throw std::runtime_error("no more input");
            if (auto key = key_of(ch)) {
                steps_.push_back(model::make_bytes(*key));
                steps_.push_back(model::break_bytes(*key));
            }
        }
        pc.queue_keyboard_bytes(steps_.front());
        steps_.pop_front();
    }

  private:
    static void draw(model::machine& pc) {
        for (int r = 0; r < model::text_screen::ROWS && r < LINES; ++r) {
            for (int c = 0; c < model::text_screen::COLUMNS; ++c) {
                wchar_t text[2] = {
                    static_cast<wchar_t>(model::CP437_TO_UNICODE[pc.screen.at(r, c).character]), 0};
                cchar_t cell;
                setcchar(&cell, text, A_NORMAL, 0, nullptr);
                mvadd_wch(r, c, &cell);
            }
        }
        if (pc.cursor_visible()) {
            move(pc.screen.cursor_row(), pc.screen.cursor_column());
            curs_set(1);
        } else {
            curs_set(0);
        }
        refresh();
    }

    std::deque<std::vector<uint8_t>> steps_;
};

}  // namespace

int main() {
    std::setlocale(LC_ALL, "");
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    // The dialog's cursor is hidden on almost every screen: where curses
    // leaves its cursor then does not matter, as in any such program.
    leaveok(stdscr, TRUE);
    model::machine pc;
    host::program_run run(pc);
    curses_keyboard keyboard;
    pc.input = &keyboard;
    int status = run_setup();
    endwin();
    return status;
}
