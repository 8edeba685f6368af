#include "frontend/terminal/screen_painter.h"

#include <algorithm>
#include <optional>

#include "platform/model/cp437.h"

namespace terminal {

namespace {

// The shortest of the candidates offered.
struct candidate {
    std::string text;
    bool exists = false;
};

void offer(candidate& best, std::string text) {
    if (!best.exists || text.size() < best.text.size()) best = {std::move(text), true};
}

// Repeating a one-step move pays only for a few steps, and writing cells
// out again only over a short gap.
constexpr int MAX_STEPS = 4;
constexpr int MAX_REWRITE = 8;

}  // namespace

screen_painter::screen_painter(capabilities caps, int visible_rows)
    : caps_(std::move(caps)),
      acs_(caps_.acs_map),
      rows_(std::min(visible_rows, model::text_screen::ROWS)) {}

void screen_painter::resize(int visible_rows) {
    rows_ = std::min(visible_rows, model::text_screen::ROWS);
    valid_ = false;
}

void screen_painter::screen_blank() {
    for (auto& row : view_.shown) row.fill(' ');
    view_.row = view_.column = -1;
    view_.acs = false;
    valid_ = true;
}

std::string screen_painter::repeat(const std::string& text, int times) const {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// terminfo's rep sends the character itself through %c, one byte, which
// cannot carry a UTF-8 character: the character goes out as any other, and
// only what rep sends after it (xterm's REP, CSI n b) is taken.
std::string screen_painter::repeat_last(int more) const {
    if (caps_.rep.empty() || caps_.chars == charset::acs || more < 1) return "";
    std::string both = caps_.expand(caps_.rep, 'x', more + 1);
    if (both.size() < 2 || both[0] != 'x') return "";
    return both.substr(1);
}

void screen_painter::put(std::string& out, view& v, uint8_t character) const {
    switch (caps_.chars) {
        case charset::utf8:
            model::append_utf8(out, model::CP437_TO_UNICODE[character]);
            return;
        case charset::ascii:
            out.push_back(ascii_stand_in(character));
            return;
        case charset::acs: {
            char letter = acs_letter(character);
            char drawn = letter != 0 ? acs_[letter] : 0;
            if (drawn != 0) {
                if (!v.acs) out += caps_.acs_on;
                v.acs = true;
                out.push_back(drawn);
                return;
            }
            // A blank is a blank in either set; everything else needs the normal one.
            char plain = ascii_stand_in(character);
            if (v.acs && plain != ' ') {
                out += caps_.acs_off;
                v.acs = false;
            }
            out.push_back(plain);
            return;
        }
    }
}

std::optional<std::string> screen_painter::vertical(int from, int to) const {
    if (from == to) return "";
    candidate best;
    int steps = to > from ? to - from : from - to;
    const std::string& by_count = to > from ? caps_.cud : caps_.cuu;
    const std::string& by_one = to > from ? caps_.cud1 : caps_.cuu1;
    if (!by_count.empty()) offer(best, caps_.expand(by_count, steps, 0));
    if (!by_one.empty() && steps <= MAX_STEPS) offer(best, repeat(by_one, steps));
    if (!caps_.vpa.empty()) offer(best, caps_.expand(caps_.vpa, to, 0));
    if (!best.exists) return std::nullopt;
    return best.text;
}

std::optional<std::string> screen_painter::forward(view& v, int row, int from, int to) const {
    if (from == to) return "";
    candidate best;
    int steps = to - from;
    if (!caps_.cuf.empty()) offer(best, caps_.expand(caps_.cuf, steps, 0));
    if (!caps_.cuf1.empty() && steps <= MAX_STEPS) offer(best, repeat(caps_.cuf1, steps));
    if (steps <= MAX_REWRITE) {
        view after = v;
        std::string text;
        for (int c = from; c < to; ++c) put(text, after, v.shown[row][c]);
        if (!best.exists || text.size() < best.text.size()) {
            v.acs = after.acs;
            return text;
        }
    }
    if (!best.exists) return std::nullopt;
    return best.text;
}

// On row `row`, from column `from` to `to`: the cheapest of the relative
// moves, the absolute column, a carriage return, the tab stops (where
// terminfo gives their spacing, taken as set there, as curses takes them),
// up to the stop before `to` or past it and back, or writing out again the
// cells in between, which may leave `v` in the
// other character set.
std::optional<std::string> screen_painter::horizontal(view& v, int row, int from, int to) const {
    if (from == to) return "";
    candidate best;
    view best_view = v;
    auto consider = [&](const std::string& lead, int start) {
        view trial = v;
        auto rest = forward(trial, row, start, to);
        if (rest && (!best.exists || lead.size() + rest->size() < best.text.size())) {
            best = {lead + *rest, true};
            best_view = trial;
        }
    };
    auto plain = [&](std::string text) {
        if (!best.exists || text.size() < best.text.size()) {
            best = {std::move(text), true};
            best_view = v;
        }
    };
    if (to > from) consider("", from);
    // `lead` brings the cursor to `start`, right of `to`: then back.
    auto back = [&](const std::string& lead, int start) {
        if (!caps_.cub.empty()) plain(lead + caps_.expand(caps_.cub, start - to, 0));
        if (!caps_.cub1.empty() && start - to <= MAX_STEPS)
            plain(lead + repeat(caps_.cub1, start - to));
    };
    if (to < from) back("", from);
    if (!caps_.hpa.empty()) plain(caps_.expand(caps_.hpa, to, 0));
    int width = caps_.ht.empty() ? 0 : caps_.tab_width;
    int stop = width > 0 ? to / width * width : 0;
    if (width > 0 && stop > from) consider(repeat(caps_.ht, stop / width - from / width), stop);
    // The stop past `to`, and back from there.
    int past = stop + width;
    bool past_fits = width > 0 && past != to + width && past < model::text_screen::COLUMNS;
    if (past_fits && past > from) back(repeat(caps_.ht, past / width - from / width), past);
    if (!caps_.cr.empty()) {
        consider(caps_.cr, 0);
        if (width > 0 && stop > 0) consider(caps_.cr + repeat(caps_.ht, stop / width), stop);
        if (past_fits) back(caps_.cr + repeat(caps_.ht, past / width), past);
    }
    if (!best.exists) return std::nullopt;
    v.acs = best_view.acs;
    return best.text;
}

std::string screen_painter::move(view& v, int row, int column) const {
    if (row == v.row && column == v.column) return "";
    candidate best;
    bool acs_after = v.acs;
    offer(best, caps_.expand(caps_.cup, row, column));
    if (row == 0 && column == 0 && !caps_.home.empty()) offer(best, caps_.home);
    if (v.row >= 0 && v.column >= 0) {
        view trial = v;
        auto down = vertical(v.row, row);
        auto across = down ? horizontal(trial, row, v.column, column) : std::nullopt;
        if (across && down->size() + across->size() < best.text.size()) {
            best.text = *down + *across;
            acs_after = trial.acs;
        }
    }
    v.acs = acs_after;
    v.row = row;
    v.column = column;
    return best.text;
}

std::string screen_painter::draw(view& v, const model::text_screen& screen) const {
    std::string out;
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < model::text_screen::COLUMNS; ++c) {
            uint8_t ch = screen.at(r, c).character;
            if (v.shown[r][c] == ch) continue;
            out += move(v, r, c);
            std::size_t before = out.size();
            put(out, v, ch);
            v.shown[r][c] = ch;
            // A run of the same character (the box's lines) costs less as the
            // character and the terminal's repeat than written out.
            // Cells at its end that already show the character are left.
            int run = 1;
            while (c + run < model::text_screen::COLUMNS && screen.at(r, c + run).character == ch)
                ++run;
            while (run > 1 && v.shown[r][c + run - 1] == ch) --run;
            std::string again = repeat_last(run - 1);
            if (!again.empty() && again.size() < (out.size() - before) * (run - 1)) {
                out += again;
                for (int k = 1; k < run; ++k) v.shown[r][c + k] = ch;
                c += run - 1;
            }
            // Past the last column the cursor stands where the terminal's
            // margin rules put it: not known.
            if (c + 1 < model::text_screen::COLUMNS) {
                v.column = c + 1;
            } else {
                v.row = v.column = -1;
            }
        }
    }
    return out;
}

std::string screen_painter::paint(const model::text_screen& screen, bool cursor_visible) {
    // The cheapest way found: a clear or nothing, then the cells.
    std::string clear, cells;
    view next;
    bool found = false;
    auto consider = [&](const std::string& prefix, view from) {
        std::string text = draw(from, screen);
        if (!found || prefix.size() + text.size() < clear.size() + cells.size()) {
            clear = prefix;
            cells = std::move(text);
            next = from;
            found = true;
        }
    };
    view blank;
    for (auto& row : blank.shown) row.fill(' ');
    if (valid_) consider("", view_);
    // A screen that was emptied costs less as the terminal's clear and
    // what is left on it than blanked cell by cell. The erase keeps the
    // cursor where it stands, for a move from there; the clear takes it
    // home.
    if (!caps_.clear.empty()) {
        view cleared = blank;
        cleared.row = cleared.column = 0;
        consider(caps_.clear, cleared);
    }
    if (!caps_.erase.empty()) {
        view erased = blank;
        if (valid_) {
            erased.row = view_.row;
            erased.column = view_.column;
            erased.acs = view_.acs;
        }
        consider(caps_.erase, erased);
    }
    if (!found) {
        // Nothing clears: every cell is written, blanks too.
        view unknown;
        for (auto& row : unknown.shown) row.fill(0);
        consider("", unknown);
    }
    valid_ = true;
    // A cursor of unknown state is set again, whatever the model says.
    bool shown = cursor_known_ ? cursor_shown_ : !cursor_visible;
    std::string out = clear;
    bool hidden_while_drawing = false;
    if (!cells.empty() && shown) {
        out += caps_.hide_cursor;
        hidden_while_drawing = true;
    }
    out += cells;
    if (cursor_visible) {
        int row = screen.cursor_row(), column = screen.cursor_column();
        if (row < rows_) out += move(next, row, column);
    }
    if (next.acs) out += caps_.acs_off;
    next.acs = false;
    if (cursor_visible) {
        if (!shown || hidden_while_drawing) out += caps_.show_cursor;
    } else if (shown && !hidden_while_drawing) {
        out += caps_.hide_cursor;
    }
    cursor_known_ = true;
    cursor_shown_ = cursor_visible;
    view_ = next;
    return out;
}

}  // namespace terminal
