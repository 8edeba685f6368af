#include "frontend/terminal/terminal_keyboard.h"

#include "frontend/terminal/terminfo.h"
#include "platform/model/bios_keyboard.h"

namespace terminal {

namespace {

// While the terminal is too small, how often to look at its size again
// should a resize signal come between the look and the wait.
constexpr int SIZE_CHECK_MS = 200;

// The keys that type a control character: "Ctrl-C" for 03h; "" for any
// other, which no plain words name.
std::string key_name(uint8_t character) {
    if (character == 0 || character >= 0x20) return "";
    return std::string("Ctrl-") + static_cast<char>(character + 0x40);
}

// The line shown while the terminal is too small, and the way out where
// it fits.
std::string too_small_text(uint8_t break_character, int columns) {
    std::string text = "Make the terminal at least 80x24 to go on";
    if (!key_name(break_character).empty()) {
        std::string longer = text + ", or " + key_name(break_character) + " to leave.";
        if (static_cast<int>(longer.size()) <= columns) return longer;
    }
    return text + ".";
}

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

terminal_keyboard::terminal_keyboard(session& term, screen_painter& painter,
                                     const model::keyboard_layout& layout, bool utf8)
    : term_(term),
      painter_(painter),
      layout_(layout),
      decoder_(term.keyboard() == keyboard_kind::kitty ? protocol::kitty : protocol::plain,
               terminal_keys_from(function_key_strings())) {
    decoder_.set_layout(layout);
    decoder_.set_utf8_characters(utf8);
}

void terminal_keyboard::take_early_input() {
    if (term_.early_input.empty()) return;
    // Typed before the console's raw mode was taken: characters, not scan
    // codes, whatever the terminal sends now.
    std::vector<step> found;
    decoder_.feed(term_.early_input, found);
    last_input_ = std::chrono::steady_clock::now();
    term_.early_input.clear();
    queue(found);
}

void terminal_keyboard::queue(std::vector<step>& found) {
    for (auto& s : found)
        if (!s.empty()) steps_.push_back(std::move(s));
}

void terminal_keyboard::decode(const std::string& bytes, keyboard_kind kind) {
    std::vector<step> found;
    if (kind == keyboard_kind::console_raw) {
        raw_ += bytes;
        std::size_t consumed = 0;
        found = split_scan_codes(raw_, consumed);
        raw_.erase(0, consumed);
    } else {
        // What the terminal speaks is learnt after the start.
        decoder_.set_protocol(kind == keyboard_kind::kitty ? protocol::kitty : protocol::plain);
        decoder_.feed(bytes, found);
    }
    queue(found);
}

void terminal_keyboard::settle() {
    std::vector<step> found;
    decoder_.settle(found);
    queue(found);
}

int terminal_keyboard::wait_left() const {
    int wait = decoder_.wait_ms();
    if (wait < 0) return -1;
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - last_input_)
                      .count();
    return waited >= wait ? 0 : wait - static_cast<int>(waited);
}

void terminal_keyboard::read(int timeout_ms) {
    keyboard_kind before = term_.keyboard();
    std::string bytes;
    auto result = term_.read(bytes, timeout_ms);
    if (result == session::read_result::input) {
        last_input_ = std::chrono::steady_clock::now();
        decode(bytes, before);
    }
    // Keys typed before the terminal took the new protocol came the old
    // way: what of them is unfinished is finished the old way too. Else
    // only a wait that is over finishes it, however short this read's
    // timeout was.
    if (term_.keyboard() != before ||
        (result == session::read_result::timed_out && wait_left() <= 0))
        settle();
}

void terminal_keyboard::repaint(model::machine& pc) {
    bool redrawn = false;
    if (term_.take_redraw_request()) {
        redrawn = true;
        terminal_size size = current_size();
        too_small_ = size.columns < MIN_COLUMNS || size.rows < MIN_ROWS;
        if (too_small_) {
            term_.write(terminfo_string("clear") +
                        too_small_text(pc.break_character, size.columns));
            return;
        }
        painter_.resize(size.rows);
        if (term_.screen_blank()) painter_.screen_blank();
    }
    if (too_small_) return;
    // A key that changed nothing costs nothing here: a paste of a
    // megabyte at a prompt is a million such keys.
    painted current{pc.screen.changes(), pc.cursor_visible()};
    if (!redrawn && painted_ == current) return;
    std::string out = painter_.paint(pc.screen, pc.cursor_visible());
    if (!out.empty()) term_.write(out);
    painted_ = current;
}

void terminal_keyboard::hold_while_too_small(model::machine& pc) {
    repaint(pc);
    if (!too_small_) return;
    // The keys read meanwhile wait for the dialog; only the characters
    // they would type are looked at, by a BIOS of their own that starts
    // with the PC's Shift, Ctrl and Alt.
    bios_data_area data = pc.bios_data;
    model::bios_keyboard typed(data);
    typed.set_layout(&layout_);
    std::size_t looked_at = steps_.size();
    while (too_small_) {
        if (pc.break_character == 0) {
            // Keys are left in the terminal, but its hang-up is not: with
            // no SIGHUP to say so (a shell that ignores it), nothing else
            // would. A resize signal ends the wait early.
            if (!term_.wait_unless_gone(SIZE_CHECK_MS)) term_.end_as_hang_up();
        } else {
            // The way out for one who cannot enlarge the terminal: its
            // interrupt character ends the run as it does at a prompt. The
            // read ends the run as a hang-up where the terminal is gone,
            // and a resize signal ends it, also one that came just before.
            read(wait_left());
            for (; looked_at < steps_.size(); ++looked_at)
                for (uint8_t byte : steps_[looked_at]) typed.handle_byte(byte);
            while (typed.has_key())
                if (typed.pop().character == pc.break_character) throw model::program_stopped();
        }
        repaint(pc);
    }
}

void terminal_keyboard::poll_input(model::machine& pc) {
    take_early_input();
    if (too_small_) return;
    read(0);
    while (!steps_.empty()) {
        pc.queue_keyboard_bytes(steps_.front());
        steps_.pop_front();
    }
}

void terminal_keyboard::wait_for_input(model::machine& pc) {
    take_early_input();
    // During a capture Esc pressed alone must stay Esc: a key in a later
    // read is another key there, however soon it came.
    decoder_.set_escape_is_alt(!platform::keyboard_captured());
    // Keys read while the terminal was too small are there once it is not.
    for (;;) {
        hold_while_too_small(pc);
        if (!steps_.empty()) break;
        read(wait_left());
    }
    pc.queue_keyboard_bytes(steps_.front());
    steps_.pop_front();
}

}  // namespace terminal
