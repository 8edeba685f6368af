#include "frontend/terminal/input_decoder.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "frontend/terminal/key_sequences.h"
#include "platform/model/keyboard_layout.h"
#include "platform/model/physical_keys.h"

namespace terminal {

namespace {

using model::physical_key;

constexpr unsigned char ESC = 0x1B;

enum class event { tap, press, repeat, release };

// Modifier bits of xterm-style and kitty sequences (the parameter minus 1),
// and AltGr, which no sequence names: only a character implies it.
constexpr unsigned MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4, MOD_ALTGR = 16;
// xterm's modifier parameter is 1 plus at most Shift, Alt, Ctrl and Meta.
constexpr uint32_t MAX_MODIFIER_PARAMETER = 16;

physical_key named(std::string_view name) {
    return *model::key_by_name(name);
}

void append(step& out, const std::vector<uint8_t>& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// A key from a terminal that reports no release, pressed as a person
// presses it: each modifier the terminal names (`modifiers`) down in a step
// of its own, so that the program sees it before the key, as a capture on a
// PC learns Alt+K as Alt and K; then the key's make, inside the Shift that
// its character implies (`implied`: a capital or a shifted symbol, which
// Caps Lock or the layout give without a Shift key of its own); then the
// break and all the releases.
void add_tap(std::vector<step>& steps, const physical_key& key, unsigned modifiers,
             unsigned implied = 0) {
    static const physical_key held[] = {named("LCTRL"), named("LALT"), named("LSHIFT"),
                                        named("RALT")};
    static const unsigned bits[] = {MOD_CTRL, MOD_ALT, MOD_SHIFT, MOD_ALTGR};
    constexpr int HELD = std::size(held);
    implied &= ~modifiers;
    step down, up;
    for (int i = 0; i < HELD; ++i)
        if (modifiers & bits[i]) steps.push_back(model::make_bytes(held[i]));
    for (int i = 0; i < HELD; ++i)
        if (implied & bits[i]) append(down, model::make_bytes(held[i]));
    append(down, model::make_bytes(key));
    append(up, model::break_bytes(key));
    for (int i = HELD - 1; i >= 0; --i)
        if ((modifiers | implied) & bits[i]) append(up, model::break_bytes(held[i]));
    steps.push_back(std::move(down));
    if (!up.empty()) steps.push_back(std::move(up));
}

void add_event(std::vector<step>& steps, const physical_key& key, unsigned modifiers, event kind) {
    step s;
    switch (kind) {
        case event::tap:
            add_tap(steps, key, modifiers);
            return;
        case event::press:
        case event::repeat:
            append(s, model::make_bytes(key));
            break;
        case event::release:
            append(s, model::break_bytes(key));
            break;
    }
    if (!s.empty()) steps.push_back(std::move(s));
}

// The physical key of the first way of sending a key that `match` takes.
template <typename Match>
std::optional<physical_key> find_key(Match match) {
    for (const auto& key : all_key_sequences())
        if (match(key)) return model::key_by_name(key.name);
    return std::nullopt;
}

unsigned levels_as_modifiers(unsigned levels) {
    return (levels & model::LEVEL_SHIFT ? MOD_SHIFT : 0) |
           (levels & model::LEVEL_ALTGR ? MOD_ALTGR : 0);
}

// kitty's code for a key: Unicode for text keys, private-use codes above
// 57343 for the others. A text key's code is what it types alone in the
// layout (`layout`).
std::optional<physical_key> kitty_key(uint32_t code, const model::keyboard_layout& layout) {
    if (code == 0) return std::nullopt;
    if (auto key = find_key(
            [&](const key_sequences& k) { return k.kitty[0] == code || k.kitty[1] == code; }))
        return key;
    if (code > 32 && code < 0x110000) {
        if (auto key = layout.unshifted_key(code)) return key;
        if (code < 127) {
            auto c = static_cast<char>(code);
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (auto typed = model::key_for_char(c)) return typed->key;
        }
    }
    return std::nullopt;
}

// kitty's base-layout key: what the key types alone on a US 102-key
// keyboard, which is where it is; `<` alone is the 102nd key there.
std::optional<physical_key> kitty_base_key(uint32_t code) {
    if (code == '<') return model::key_by_name("102ND");
    return kitty_key(code, model::us_layout());
}

// Parameters of a CSI or SS3 sequence: fields separated by ';', sub-fields
// by ':'. Numbers saturate rather than wrap.
struct params {
    char private_marker = 0;  // '?', '>', '<' or '=' before the numbers
    uint32_t field[3][3] = {};
    bool present[3][3] = {};
    int fields = 0;
};

params parse_params(std::string_view text) {
    params p;
    std::size_t i = 0;
    if (!text.empty() && (text[0] == '?' || text[0] == '>' || text[0] == '<' || text[0] == '=')) {
        p.private_marker = text[0];
        i = 1;
    }
    int f = 0, sub = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == ';') {
            ++f;
            sub = 0;
        } else if (c == ':') {
            ++sub;
        } else if (c >= '0' && c <= '9' && f < 3 && sub < 3) {
            uint64_t value = uint64_t{p.field[f][sub]} * 10 + static_cast<unsigned>(c - '0');
            p.field[f][sub] = static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
            p.present[f][sub] = true;
        }
    }
    p.fields = text.empty() ? 0 : f + 1;
    return p;
}

event event_of(const params& p, protocol mode) {
    if (mode == protocol::plain) return event::tap;
    switch (p.present[1][1] ? p.field[1][1] : 1) {
        case 2:
            return event::repeat;
        case 3:
            return event::release;
        default:
            return event::press;
    }
}

unsigned modifiers_of(const params& p) {
    if (!p.present[1][0] || p.field[1][0] == 0) return 0;
    return (p.field[1][0] - 1) & (MOD_SHIFT | MOD_ALT | MOD_CTRL);
}

// rxvt (and the Linux console) send Shift with F3-F10 as the VT220's
// F13-F20, CSI 25~ to CSI 34~. Shift with F1 and F2 comes as F11 and F12
// (CSI 23~, 24~): those are F11 and F12.
std::optional<physical_key> shifted_function_key(uint32_t n) {
    static const uint32_t numbers[] = {25, 26, 28, 29, 31, 32, 33, 34};
    static const char* const names[] = {"F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"};
    for (std::size_t i = 0; i < std::size(numbers); ++i)
        if (numbers[i] == n) return named(names[i]);
    return std::nullopt;
}

bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

bool is_final(unsigned char c) {
    return c >= 0x40 && c <= 0x7E;
}

}  // namespace

terminal_keys terminal_keys_from(const std::array<std::string, 12>& function_keys) {
    terminal_keys keys;
    keys.vt100_keypad = true;
    for (int i = 0; i < 4; ++i) {
        const std::string& f = function_keys[static_cast<std::size_t>(i)];
        if (f.empty() || f == std::string("\x1bO") + static_cast<char>('P' + i))
            keys.vt100_keypad = false;
    }
    for (std::size_t i = 0; i < function_keys.size(); ++i) {
        const std::string& f = function_keys[i];
        if (f.size() == 4 && f.starts_with("\x1b[[") && is_final(static_cast<unsigned char>(f[3])))
            keys.bracketed_function[i] = f[3];
    }
    return keys;
}

void input_decoder::feed(std::string_view bytes, std::vector<step>& out) {
    for (char c : bytes) byte(static_cast<unsigned char>(c), out);
    if (state_ == state::escape) escape_waited_ = true;
}

int input_decoder::wait_ms() const {
    switch (state_) {
        case state::ground:
            return -1;
        case state::escape:
        case state::string_intro:
            return ESCAPE_MS;
        case state::utf8:
            // A character's bytes come together; a lead byte alone soon
            // stands for itself (8-bit meta from a terminal without UTF-8).
            return utf8_lone_ ? ESCAPE_MS : SEQUENCE_MS;
        case state::csi:
        case state::ss3:
        case state::bracket:
            // Past its wait, a sequence is dropped whenever its end comes.
            return late_ ? -1 : SEQUENCE_MS;
        default:
            return SEQUENCE_MS;
    }
}

void input_decoder::settle(std::vector<step>& out) {
    state was = state_;
    if (was == state::csi || was == state::ss3 || was == state::bracket) {
        // Its rest may still come, over a slow link: it is no key either.
        // Nothing waits meanwhile.
        late_ = true;
        return;
    }
    state_ = state::ground;
    reset_sequence();
    mouse_lead_ = false;
    if (was == state::escape) {
        if (escape_twice_) add_tap(out, named("ESC"), 0);
        escape_twice_ = false;
        escape_waited_ = false;
        add_tap(out, named("ESC"), 0);
    } else if (was == state::string_intro) {
        // P ] _ ^ or X typed after Esc after all.
        escaped(intro_, intro_alt_, out);
    } else if (was == state::utf8 && utf8_lone_) {
        // A lone lead byte with nothing after it: a meta character.
        meta(utf8_first_, out);
    }
    // Anything else unfinished is dropped: part of a sequence is no key.
    utf8_left_ = 0;
}

void input_decoder::byte(unsigned char c, std::vector<step>& out) {
    switch (state_) {
        case state::ground:
            return ground_byte(c, out);
        case state::escape:
            return escape_byte(c, out);
        case state::string_intro:
            state_ = state::string;
            return byte(c, out);
        case state::csi:
        case state::ss3:
            return sequence_byte(c, out);
        case state::bracket:
            return bracket_byte(c, out);
        case state::string:
            // Nothing of it is kept, so it may be as long as it likes: all
            // of it up to BEL or ST is dropped.
            if (c == 0x07)
                state_ = state::ground;
            else if (c == ESC)
                state_ = state::string_escape;
            return;
        case state::string_escape:
            // ESC \ ends the string; an ESC with anything else starts over.
            state_ = state::ground;
            if (c != '\\') {
                state_ = state::escape;
                byte(c, out);
            }
            return;
        case state::mouse:
            return mouse_byte(c, out);
        case state::utf8:
            return utf8_byte(c, out);
    }
}

void input_decoder::ground_byte(unsigned char c, std::vector<step>& out) {
    if (c == ESC) {
        state_ = state::escape;
        escape_waited_ = false;
        return;
    }
    if (c < 0x80) return character(c, 0, out);
    if (c >= 0xC2 && c <= 0xF4) {
        state_ = state::utf8;
        utf8_alt_ = false;
        utf8_first_ = c;
        utf8_left_ = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        utf8_value_ = 0;
        utf8_lone_ = true;
        return;
    }
    meta(c, out);  // no UTF-8: an 8-bit meta character
}

void input_decoder::utf8_byte(unsigned char c, std::vector<step>& out) {
    if (!is_continuation(c)) {
        // A lead byte alone was an 8-bit meta character after all; a
        // broken character is dropped.
        state_ = state::ground;
        if (utf8_lone_) meta(utf8_first_, out);
        return byte(c, out);
    }
    utf8_lone_ = false;
    utf8_value_ = utf8_value_ << 6 | (c & 0x3F);
    if (--utf8_left_ > 0) return;
    state_ = state::ground;
    uint32_t lead_bits = utf8_first_ & (0x7F >> (utf8_first_ >= 0xF0   ? 4
                                                 : utf8_first_ >= 0xE0 ? 3
                                                                       : 2));
    char32_t code_point = lead_bits << (6 * (utf8_first_ >= 0xF0   ? 3
                                             : utf8_first_ >= 0xE0 ? 2
                                                                   : 1)) |
                          utf8_value_;
    utf8_value_ = 0;
    if (utf8_characters_) return typed_character(code_point, utf8_alt_ ? MOD_ALT : 0, out);
    // Outside UTF-8, U+0080-U+00FF is what xterm sends for Alt with a
    // character; wider characters have no key there.
    if (utf8_first_ <= 0xC3) meta(static_cast<unsigned char>(code_point), out);
}

void input_decoder::escape_byte(unsigned char c, std::vector<step>& out) {
    state_ = state::ground;
    bool twice = escape_twice_;
    escape_twice_ = false;
    // The terminal wrote the ESC and this byte at once: one key, Alt with
    // it. From a later read, only at the prompts.
    bool alt = !escape_waited_ || escape_is_alt_;
    escape_waited_ = false;
    if (c == '[' || c == 'O') {
        state_ = c == '[' ? state::csi : state::ss3;
        reset_sequence();
        alt_ = twice;  // rxvt's Alt with a key that sends a sequence
        return;
    }
    // Only a sequence takes an ESC before its own as Alt: the ESC was Esc.
    if (twice) add_tap(out, named("ESC"), 0);
    switch (c) {
        case 'P':
        case ']':
        case '_':
        case '^':
        case 'X':
            state_ = state::string_intro;
            intro_ = c;
            intro_alt_ = alt;
            return;
        case ESC:
            // This one may be Alt for a sequence after it; the ESC before
            // it was the Esc key where the two are two keys.
            if (alt)
                escape_twice_ = true;
            else
                add_tap(out, named("ESC"), 0);
            state_ = state::escape;
            return;
        default:
            break;
    }
    if (c >= 0x80) {
        // Alt with a character, where the locale makes it one.
        bool character_follows = utf8_characters_ && c >= 0xC2 && c <= 0xF4;
        if (!(character_follows && alt)) add_tap(out, named("ESC"), 0);
        ground_byte(c, out);
        utf8_alt_ = character_follows && alt;
        return;
    }
    escaped(c, alt, out);
}

void input_decoder::escaped(unsigned char c, bool alt, std::vector<step>& out) {
    if (alt) return character(c, MOD_ALT, out);
    add_tap(out, named("ESC"), 0);
    character(c, 0, out);
}

void input_decoder::mouse_byte(unsigned char c, std::vector<step>& out) {
    if (mouse_lead_ && is_continuation(c)) {
        // The rest of a UTF-8 coordinate (mode 1005).
        mouse_lead_ = false;
        if (mouse_left_ == 0) state_ = state::ground;
        return;
    }
    mouse_lead_ = false;
    if (mouse_left_ == 0) {
        // The last coordinate was one byte after all: this one is not the
        // report's.
        state_ = state::ground;
        return byte(c, out);
    }
    --mouse_left_;
    mouse_lead_ = c >= 0xC2 && c <= 0xDF;
    if (mouse_left_ == 0 && !mouse_lead_) state_ = state::ground;
}

void input_decoder::reset_sequence() {
    sequence_.clear();
    overlong_ = false;
    intermediate_ = false;
    alt_ = false;
    late_ = false;
}

void input_decoder::end_sequence(unsigned char final, std::vector<step>& out) {
    state kind = state_;
    state_ = state::ground;
    // CSI with nothing in it goes on where one of these finals says so,
    // late or not: a mouse report, qterminal's SS3, the Linux console's
    // function keys.
    bool bare = kind == state::csi && sequence_.empty() && !overlong_ && !intermediate_;
    if (bare && final == 'M') {
        state_ = state::mouse;  // a mouse report: three characters follow
        mouse_left_ = 3;
        mouse_lead_ = false;
        reset_sequence();
        return;
    }
    if (bare && final == 'O') {
        state_ = state::ss3;
        return;
    }
    if (bare && final == '[' &&
        std::any_of(std::begin(keys_.bracketed_function), std::end(keys_.bracketed_function),
                    [](char f) { return f != 0; })) {
        state_ = state::bracket;
        return;
    }
    // No key's sequence has intermediate bytes.
    if (!overlong_ && !intermediate_ && !late_)
        dispatch(static_cast<char>(final), kind == state::ss3, out);
    reset_sequence();
}

void input_decoder::bracket_byte(unsigned char c, std::vector<step>& out) {
    state_ = state::ground;
    bool alt = alt_, late = late_;
    reset_sequence();
    // A byte that is no final stands for itself.
    if (!is_final(c)) return byte(c, out);
    if (late) return;
    static const char* const names[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                        "F7", "F8", "F9", "F10", "F11", "F12"};
    static_assert(std::size(names) == std::size(terminal_keys{}.bracketed_function));
    for (std::size_t i = 0; i < std::size(names); ++i)
        if (keys_.bracketed_function[i] == static_cast<char>(c))
            return add_tap(out, named(names[i]), alt ? MOD_ALT : 0);
}

void input_decoder::sequence_byte(unsigned char c, std::vector<step>& out) {
    if (is_final(c)) return end_sequence(c, out);
    // rxvt's Shift: '$' right after the key's number ends the sequence.
    if (c == '$' && state_ == state::csi && !intermediate_ && !sequence_.empty() &&
        sequence_.find_first_not_of("0123456789") == std::string::npos)
        return end_sequence(c, out);
    // Parameter bytes, then intermediate bytes, in that order.
    bool parameter = c >= 0x30 && c <= 0x3F && !intermediate_;
    if (parameter || (c >= 0x20 && c <= 0x2F)) {
        intermediate_ = intermediate_ || !parameter;
        if (sequence_.size() < MAX_SEQUENCE)
            sequence_.push_back(static_cast<char>(c));
        else
            overlong_ = true;
        return;
    }
    // Anything else breaks the sequence off: it is dropped, the byte
    // stands for itself.
    state_ = state::ground;
    reset_sequence();
    byte(c, out);
}

void input_decoder::dispatch(char final, bool ss3, std::vector<step>& out) {
    params p = parse_params(sequence_);
    if (p.private_marker != 0) return;  // replies to queries, not keys
    std::optional<physical_key> key;
    unsigned said = 0;  // modifiers that rxvt says by the final byte
    if (final == 'u' && !ss3) {
        // kitty: code[:shifted[:base layout]] — the base layout key names
        // the physical position where the terminal knows it.
        if (p.present[0][2]) key = kitty_base_key(p.field[0][2]);
        if (!key) key = kitty_key(p.field[0][0], *layout_);
        // kitty reports a dead key by the key after it, with the composed
        // character as its code: the dead key first, as the PC sends it.
        if (key && p.present[0][2] && event_of(p, mode_) == event::press)
            if (auto dead = layout_->dead_key_before(p.field[0][0], *key))
                add_tap(out, dead->key, 0);
    } else if (final == '~' || final == '$' || final == '^' || final == '@') {
        said = final == '$'   ? MOD_SHIFT
               : final == '^' ? MOD_CTRL
               : final == '@' ? MOD_CTRL | MOD_SHIFT
                              : 0;
        uint32_t n = p.field[0][0];
        key = find_key(
            [&](const key_sequences& k) { return n != 0 && (k.tilde[0] == n || k.tilde[1] == n); });
        if (!key) {
            key = shifted_function_key(n);
            if (key) said |= MOD_SHIFT;
        }
    } else if (ss3 && final == 'l') {
        key = named("KPPLUS");  // the VT100 keypad's comma, where PuTTY has +
    } else if (ss3 && keys_.vt100_keypad && final >= 'P' && final <= 'S') {
        static const char* const top_row[] = {"NUMLOCK", "KPSLASH", "KPSTAR", "KPMINUS"};
        key = named(top_row[final - 'P']);
    } else if (final == 'Z' && !ss3) {
        if (p.fields > 2) return;
        key = named("TAB");  // Shift+Tab
        said = MOD_SHIFT;
    } else if (final >= 'a' && final <= 'd') {
        // rxvt: Ctrl with a cursor key as SS3, Shift with one as CSI.
        if (p.fields != 0) return;
        said = ss3 ? MOD_CTRL : MOD_SHIFT;
        char upper = static_cast<char>(final - 'a' + 'A');
        key = find_key([&](const key_sequences& k) { return k.csi_final == upper; });
    } else if (final == 'R' && !ss3) {
        // F3 with modifiers (CSI 1;m R), F3 alone from kitty (CSI R); any
        // other row is a cursor-position report, which this program never
        // asks for, and never a key.
        bool f3 = p.fields == 0 ||
                  (p.fields <= 2 && p.field[0][0] == 1 && p.field[1][0] <= MAX_MODIFIER_PARAMETER);
        if (!f3) return;
        key = named("F3");
    } else if (p.fields > 2 || (final == 'M' && !ss3)) {
        return;  // mouse reports and the like
    } else {
        key = find_key([&](const key_sequences& k) {
            return k.csi_final == final || (ss3 && k.keypad_final == final);
        });
    }
    if (!key) return;
    // In the kitty protocol the modifier keys report themselves.
    unsigned modifiers =
        mode_ == protocol::kitty ? 0 : modifiers_of(p) | said | (alt_ ? MOD_ALT : 0);
    add_event(out, *key, modifiers, event_of(p, mode_));
}

// A character typed in a plain terminal.
void input_decoder::character(unsigned char c, unsigned modifiers, std::vector<step>& out) {
    if (c == '\r' || c == '\n') return add_tap(out, named("ENTER"), modifiers);
    if (c == '\t') return add_tap(out, named("TAB"), modifiers);
    if (c == 0x7F || c == '\b') return add_tap(out, named("BS"), modifiers);
    if (c == 0) return add_tap(out, named("SPACE"), modifiers | MOD_CTRL);
    if (c == ESC) return add_tap(out, named("ESC"), modifiers);
    if (c >= 1 && c <= 26) {
        return add_tap(out, letter_key(static_cast<char>('a' + c - 1)), modifiers | MOD_CTRL);
    }
    if (c >= 0x1C && c <= 0x1F) {
        static const char keys[] = "\\]6-";
        auto typed = model::key_for_char(keys[c - 0x1C]);
        return add_tap(out, typed->key, modifiers | MOD_CTRL, c >= 0x1E ? MOD_SHIFT : 0);
    }
    typed_character(c, modifiers, out);
}

// A character as the layout types it: its key, inside the Shift or AltGr
// it is typed with; a dead key's character as the dead key and the key
// after it. Nothing where no key types it.
void input_decoder::typed_character(char32_t c, unsigned modifiers, std::vector<step>& out) {
    for (const auto& typed : layout_->keys_for(c))
        add_tap(out, typed.key, modifiers, levels_as_modifiers(typed.levels));
}

// The key of a letter typed with Ctrl: the one that types it in the
// layout, else the US key (a layout without Latin letters).
physical_key input_decoder::letter_key(char letter) const {
    auto keys = layout_->keys_for(static_cast<unsigned char>(letter));
    if (keys.size() == 1) return keys.front().key;
    return model::key_for_char(letter)->key;
}

void input_decoder::meta(unsigned char c, std::vector<step>& out) {
    character(static_cast<unsigned char>(c & 0x7F), MOD_ALT, out);
}

input_decoder::input_decoder(protocol mode, terminal_keys keys)
    : mode_(mode), keys_(keys), layout_(&model::us_layout()) {}

std::vector<step> decode_all(std::string_view input, bool at_end, protocol mode, bool escape_is_alt,
                             terminal_keys keys) {
    input_decoder decoder(mode, keys);
    decoder.set_escape_is_alt(escape_is_alt);
    std::vector<step> out;
    decoder.feed(input, out);
    if (at_end) decoder.settle(out);
    return out;
}

}  // namespace terminal
