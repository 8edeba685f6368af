// The dialog in a window of its own: the modeled PC's text screen drawn
// as a PC draws it, and the window's keys, which SDL reports as physical
// keys under any layout, sent as the PC's keyboard sends them. The program
// runs in a thread of its own (host::stepped_run), so the window answers
// its events while the program waits for a key.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "frontend/window/cell_glyphs.h"
#include "frontend/window/pc_scancodes.h"
#include "frontend/window/screen_image.h"
#include "host/setup_run.h"
#include "host/stepped_run.h"
#include "platform/model/keyboard_layout.h"
#include "platform/model/text_screen.h"

namespace window {

class window_session {
  public:
    // Opens the window (SDL's video must be up) and starts the program on
    // a fresh modeled PC. Nothing, with one line in `error`, where no
    // window or font can be had.
    static std::unique_ptr<window_session> open(const model::keyboard_layout& layout,
                                                std::string& error);
    ~window_session();
    window_session(const window_session&) = delete;
    window_session& operator=(const window_session&) = delete;

    // Handles the events that have come, waiting up to `wait` for the
    // first, and brings the window up to date with the screen once the
    // program waits for a key or has ended. False once the run has ended.
    bool pump(std::chrono::milliseconds wait);
    // Waits until the program waits for a key or has ended, and draws.
    host::stepped_run::phase settle();
    std::optional<host::run_outcome> outcome() { return stepped_->outcome(); }
    // No more input: a program that waits for more stops as on a break
    // (`as_break`, the window closed) or fails.
    void end_input(bool as_break) { stepped_->end_input(as_break); }

    // What the window shows: its surface, drawn at `scale()`.
    SDL_Surface* drawn() const;
    int scale() const { return scale_; }
    SDL_Window* window() const { return window_; }
    const cell_glyphs& glyphs() const { return glyphs_; }
    // The machine, to look at while the program does not run.
    template <class Look>
    auto while_stopped(Look look) {
        return stepped_->while_stopped(look);
    }

  private:
    window_session(SDL_Window* window, cell_glyphs glyphs, const model::keyboard_layout& layout);
    void handle(const SDL_Event& event);
    void send(std::vector<uint8_t> step);
    void draw(bool always);
    void fit_scale();

    SDL_Window* window_;
    cell_glyphs glyphs_;
    host::setup_run run_;
    std::optional<host::stepped_run> stepped_;
    held_keys keys_;
    // What was drawn last, so that an unchanged screen is not drawn again.
    struct shown {
        model::text_screen screen;
        hardware_cursor cursor;
        bool operator==(const shown& other) const {
            return screen == other.screen && cursor.enabled == other.cursor.enabled &&
                   cursor.row == other.cursor.row && cursor.column == other.cursor.column &&
                   cursor.lines() == other.cursor.lines();
        }
    };
    std::optional<shown> shown_;
    int scale_ = 1;
    surface_ptr small_;  // the screen at one pixel a dot, for a window smaller than it
    uint32_t wake_event_;
    std::shared_ptr<std::atomic<bool>> wake_pending_;
};

}  // namespace window
