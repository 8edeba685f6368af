#include "frontend/window/window_session.h"

#include <algorithm>

namespace window {

namespace {

// The window at first: as large as fits well within the display, at a
// whole number of pixels to each of the PC's.
int starting_scale(int width, int height) {
    SDL_Rect bounds;
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) return 2;
    int scale = 1;
    while ((scale + 1) * width <= bounds.w * 4 / 5 && (scale + 1) * height <= bounds.h * 4 / 5)
        ++scale;
    return scale;
}

}  // namespace

std::unique_ptr<window_session> window_session::open(const model::keyboard_layout& layout,
                                                     std::string& error) {
    std::optional<cell_glyphs> glyphs;
    try {
        glyphs = cell_glyphs::load();
    } catch (const glyph_error& e) {
        error = e.what();
        return nullptr;
    }
    // The screen is drawn into the window's own pixels, no GL needed: a
    // text screen is small, and GL drivers load far more than it needs.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    int scale = starting_scale(SCREEN_WIDTH, SCREEN_HEIGHT);
    SDL_Window* window =
        SDL_CreateWindow("ballsetup", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale, SDL_WINDOW_RESIZABLE);
    if (window == nullptr) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(window, SCREEN_WIDTH, SCREEN_HEIGHT);
    return std::unique_ptr<window_session>(new window_session(window, std::move(*glyphs), layout));
}

window_session::window_session(SDL_Window* window, cell_glyphs glyphs,
                               const model::keyboard_layout& layout)
    : window_(window),
      glyphs_(std::move(glyphs)),
      run_(host::interactive_options(0x03, &layout)),
      wake_event_(SDL_RegisterEvents(1)),
      wake_pending_(std::make_shared<std::atomic<bool>>(false)) {
    // Keys are keys here: no input method turns them into text.
    SDL_StopTextInput();
    fit_scale();
    // The program's thread wakes the event loop where it waits for a key,
    // once until the loop has looked.
    auto pending = wake_pending_;
    uint32_t wake = wake_event_;
    stepped_.emplace(run_, [pending, wake](const model::machine&) {
        if (pending->exchange(true)) return;
        SDL_Event event{};
        event.type = wake;
        SDL_PushEvent(&event);
    });
}

window_session::~window_session() {
    // A run still going ends as on a break: nothing is written.
    stepped_.reset();
    SDL_DestroyWindow(window_);
}

SDL_Surface* window_session::drawn() const {
    return SDL_GetWindowSurface(window_);
}

void window_session::fit_scale() {
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    int scale = std::min(width / SCREEN_WIDTH, height / SCREEN_HEIGHT);
    scale_ = std::max(scale, 1);
}

void window_session::send(std::vector<uint8_t> step) {
    stepped_->arrive(std::move(step));
}

void window_session::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            // Closing the window is the way out, as Ctrl-C is in a terminal.
            stepped_->end_input(true);
            return;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (auto key = pc_key(event.key.keysym.scancode))
                send(event.type == SDL_KEYDOWN ? keys_.press(*key) : keys_.release(*key));
            return;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // What is held as the window goes is let go, or it
                    // would stay down for the program for good.
                    send(keys_.release_all());
                    return;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    fit_scale();
                    shown_.reset();
                    return;
                case SDL_WINDOWEVENT_EXPOSED:
                    shown_.reset();
                    return;
                default:
                    return;
            }
        default:
            if (event.type == wake_event_) wake_pending_->store(false);
            return;
    }
}

void window_session::draw(bool always) {
    auto now = stepped_->while_stopped([](const model::machine& pc) {
        return shown{pc.screen, cursor_of(pc.screen, pc.crtc)};
    });
    if (!always && shown_ == now) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    if (surface->w >= SCREEN_WIDTH && surface->h >= SCREEN_HEIGHT) {
        draw_screen(surface, now.screen, now.cursor, glyphs_, scale_);
    } else {
        // A window manager that ignores the minimum size made the window
        // smaller than the screen: the screen shrunk to fit, not cut off.
        if (!small_) small_ = make_screen_surface(1);
        if (!small_) return;
        draw_screen(small_.get(), now.screen, now.cursor, glyphs_, 1);
        SDL_BlitScaled(small_.get(), nullptr, surface, nullptr);
    }
    SDL_UpdateWindowSurface(window_);
    shown_ = now;
}

bool window_session::pump(std::chrono::milliseconds wait) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(wait.count())) != 0) {
        handle(event);
        while (SDL_PollEvent(&event) != 0) handle(event);
    }
    auto phase = stepped_->settle_within(std::chrono::milliseconds(0));
    if (phase != host::stepped_run::phase::runs) draw(false);
    return phase != host::stepped_run::phase::ended;
}

host::stepped_run::phase window_session::settle() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) handle(event);
    auto phase = stepped_->settle();
    draw(false);
    return phase;
}

}  // namespace window
