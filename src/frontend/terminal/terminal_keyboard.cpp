#include "frontend/terminal/terminal_keyboard.h"

#include "frontend/terminal/terminfo.h"

namespace terminal {

namespace {

// After an ESC with nothing behind it for this long, it was the Esc key.
constexpr int LONE_ESCAPE_MS = 40;

}  // namespace

std::vector<step> split_scan_codes(std::string_view bytes, std::size_t& consumed) {
    std::vector<step> steps;
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto byte = static_cast<uint8_t>(bytes[i]);
        std::size_t length = byte == 0xE0 ? 2 : byte == 0xE1 ? 3 : 1;
        if (i + length > bytes.size()) break;
        steps.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                           bytes.begin() + static_cast<std::ptrdiff_t>(i + length));
        i += length;
    }
    consumed = i;
    return steps;
}

bool terminal_keyboard::decode(bool at_end) {
    return decode(term_.keyboard(), at_end);
}

bool terminal_keyboard::decode(keyboard_kind kind, bool at_end) {
    std::vector<step> found;
    std::size_t consumed = 0;
    if (kind == keyboard_kind::console_raw) {
        found = split_scan_codes(unread_, consumed);
    } else {
        auto mode = kind == keyboard_kind::kitty ? protocol::kitty : protocol::plain;
        decoded result = decode_input(unread_, at_end, mode);
        found = std::move(result.steps);
        consumed = result.consumed;
    }
    unread_.erase(0, consumed);
    for (auto& s : found)
        if (!s.empty()) steps_.push_back(std::move(s));
    return !steps_.empty();
}

void terminal_keyboard::repaint(model::machine& pc) {
    if (term_.take_redraw_request()) {
        terminal_size size = current_size();
        too_small_ = size.columns < MIN_COLUMNS || size.rows < MIN_ROWS;
        if (too_small_) {
            term_.write(terminfo_string("clear") + "Make the terminal at least 80x24 to go on.");
            return;
        }
        painter_.resize(size.rows);
    }
    if (too_small_) return;
    std::string out = painter_.paint(pc.screen, pc.cursor_visible());
    if (!out.empty()) term_.write(out);
}

void terminal_keyboard::wait_for_input(model::machine& pc) {
    while (steps_.empty() && !decode(false)) {
        repaint(pc);
        bool escape_waiting = !unread_.empty();
        keyboard_kind before = term_.keyboard();
        auto result = term_.read(unread_, escape_waiting ? LONE_ESCAPE_MS : -1);
        // Keys typed before the terminal took the new protocol came the old way.
        if (term_.keyboard() != before) decode(before, true);
        if (result == session::read_result::timed_out) decode(true);
    }
    pc.queue_keyboard_bytes(steps_.front());
    steps_.pop_front();
}

}  // namespace terminal
