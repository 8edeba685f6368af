// Bytes the terminal frontend writes: the first remap screen, and each key
// captured on it. Painted with the xterm-256color terminfo entry, as a user
// of a common terminal would get it.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "frontend/terminal/screen_painter.h"
#include "frontend/terminal/terminfo.h"
#include "hardware/capture.h"
#include "hardware/console.h"
#include "platform/model/machine.h"
#include "platform/model/physical_keys.h"
#include "remap/remap_screen.h"
#include "setup/config.h"

namespace {

terminal::capabilities xterm() {
    static bool loaded = [] {
        ::setenv("TERM", "xterm-256color", 1);
        return terminal::load_terminfo();
    }();
    if (!loaded) std::abort();
    return {&terminal::terminfo_move, terminal::terminfo_string("civis"),
            terminal::terminfo_string("cnorm"), terminal::terminfo_string("clear")};
}

// Paints at every wait of the program, as the frontend does, and records
// the bytes of each paint; feeds one key event per wait.
class painting_keyboard : public model::input_source {
  public:
    explicit painting_keyboard(terminal::screen_painter& painter) : painter_(painter) {}
    std::vector<std::vector<uint8_t>> steps;
    std::vector<std::size_t> paint_bytes;

    void wait_for_input(model::machine& pc) override {
        paint_bytes.push_back(painter_.paint(pc.screen, pc.cursor_visible()).size());
        if (next_ == steps.size()) throw std::runtime_error("out of keys");
        pc.queue_keyboard_bytes(steps[next_++]);
    }

  private:
    terminal::screen_painter& painter_;
    std::size_t next_ = 0;
};

void tap(painting_keyboard& keys, const char* name) {
    auto key = *model::key_by_name(name);
    keys.steps.push_back(model::make_bytes(key));
    keys.steps.push_back(model::break_bytes(key));
}

void BM_RemapScreenOutput(benchmark::State& state) {
    std::size_t first_screen = 0, per_key = 0;
    for (auto _ : state) {
        restore_console_start_state();
        restore_capture_start_state();
        load_default_keys();
        model::machine pc;
        terminal::screen_painter painter(xterm(), 25);
        painting_keyboard keys(painter);
        pc.input = &keys;
        tap(keys, "y");
        for (const char* name : {"LSHIFT", "RCTRL", "UP", "a", "ESC"}) tap(keys, name);
        remap_keyboard(1);
        // Paints: [0] the remap screen, [1] after Y's make, [2] after its break
        // (the capture is waiting on Up), then one per make and break.
        first_screen = keys.paint_bytes[0];
        std::size_t capture_total = 0;
        for (std::size_t i = 2; i < keys.paint_bytes.size(); ++i)
            capture_total += keys.paint_bytes[i];
        capture_total += painter.paint(pc.screen, pc.cursor_visible()).size();  // the fifth key
        per_key = capture_total / 5;
    }
    state.counters["first_remap_screen_bytes"] = static_cast<double>(first_screen);
    state.counters["bytes_per_captured_key"] = static_cast<double>(per_key);
}
BENCHMARK(BM_RemapScreenOutput)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
