#include "support/window_machine.h"

#include <stdexcept>

#include "frontend/window/pc_scancodes.h"
#include "frontend/window/screen_image.h"
#include "platform/model/keyboard_layout.h"
#include "support/host_call_faults.h"
#include "support/model_machine.h"

namespace scenario {

namespace {

// The SDL scancode of a physical key: the first place the window's table
// puts that key.
SDL_Scancode scancode_of(const model::physical_key& key) {
    for (const auto& place : window::all_scancode_keys())
        if (place.name == key.name) return place.scancode;
    throw std::logic_error(std::string("no SDL scancode for ") + std::string(key.name));
}

// SDL's video, once for the whole test run: its drivers load libraries
// that a quit would unload with what they hold.
void start_video() {
    static const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!started) throw std::runtime_error(std::string("SDL's video: ") + SDL_GetError());
}

}  // namespace

window_machine::window_machine(const script& s) {
    start_video();
    clear_host_faults();
    std::vector<key_event> typed_before;
    for (const auto& d : s.before_start) {
        prepare_host(d);
        if (d.what == verb::codepage)
            throw std::logic_error("the window machine has no code page but 437");
        if (d.what == verb::burst || d.what == verb::bytes)
            throw std::logic_error("the window machine takes keys, not terminal bytes");
        for (const auto& action : d.keys) typed_before.push_back({action.press, action.key});
    }
    std::string error;
    session_ = window::window_session::open(model::us_layout(), error);
    if (!session_) throw std::runtime_error(error);
    // Keys typed before the start wait in the window's events for the
    // program's first look.
    for (const auto& e : typed_before) send(e);
}

window_machine::~window_machine() {
    session_.reset();
    clear_host_faults();
}

void window_machine::send(const key_event& e) {
    SDL_Scancode code = scancode_of(e.key);
    SDL_Event event{};
    event.type = e.press ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = e.press ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = e.press && down_.count(code) != 0;
    event.key.keysym.scancode = code;
    if (e.press)
        down_.insert(code);
    else
        down_.erase(code);
    SDL_PushEvent(&event);
}

// Each make or break goes to the window as a key event once the program
// waits for input, as a person types while it runs.
void window_machine::type(const std::vector<key_event>& events) {
    for (const auto& e : events) {
        if (settle() != program_phase::waits) return;
        send(e);
        session_->pump(std::chrono::milliseconds(0));
    }
}

void window_machine::window_event(const SDL_Event& event) {
    if (settle() != program_phase::waits) return;
    SDL_Event copy = event;
    SDL_PushEvent(&copy);
    session_->pump(std::chrono::milliseconds(0));
}

void window_machine::resize(int width, int height) {
    if (settle() != program_phase::waits) return;
    SDL_SetWindowMinimumSize(session_->window(), 1, 1);
    SDL_SetWindowSize(session_->window(), width, height);
    SDL_Event changed{};
    changed.type = SDL_WINDOWEVENT;
    changed.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    changed.window.data1 = width;
    changed.window.data2 = height;
    window_event(changed);
}

void window_machine::end_of_input() {
    session_->end_input(false);
}

// Each cell as the glyph the window drew there; a cell no glyph draws
// reads as a character no script expects.
std::vector<std::string> window_machine::screen() {
    settle();
    auto cells = window::read_back(session_->drawn(), session_->glyphs(), session_->scale());
    std::vector<std::string> rows;
    for (const auto& row : cells) {
        std::string text;
        for (const auto& cell : row)
            text += static_cast<char>(cell.readable ? cell.character : '?');
        text.erase(text.find_last_not_of(' ') + 1);
        rows.push_back(text);
    }
    return rows;
}

}  // namespace scenario
