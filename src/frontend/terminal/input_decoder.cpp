#include "frontend/terminal/input_decoder.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/model/physical_keys.h"

namespace terminal {

namespace {

using model::physical_key;

constexpr char ESC = '\x1b';

enum class event { tap, press, repeat, release };

// Modifier bits of xterm-style and kitty sequences (the parameter minus 1).
constexpr unsigned MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4;

physical_key named(std::string_view name) {
    return *model::key_by_name(name);
}

void add_make(step& out, const physical_key& key) {
    auto bytes = model::make_bytes(key);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void add_break(step& out, const physical_key& key) {
    auto bytes = model::break_bytes(key);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// A key from a terminal that reports no release: the make (inside any
// modifiers held with it) in one step, the break and the modifiers'
// releases in the next.
void add_tap(std::vector<step>& steps, const physical_key& key, unsigned modifiers) {
    static const physical_key held[] = {named("LCTRL"), named("LALT"), named("LSHIFT")};
    static const unsigned bits[] = {MOD_CTRL, MOD_ALT, MOD_SHIFT};
    step down, up;
    for (int i = 0; i < 3; ++i)
        if (modifiers & bits[i]) add_make(down, held[i]);
    add_make(down, key);
    add_break(up, key);
    for (int i = 2; i >= 0; --i)
        if (modifiers & bits[i]) add_break(up, held[i]);
    steps.push_back(std::move(down));
    steps.push_back(std::move(up));
}

void add_event(std::vector<step>& steps, const physical_key& key, unsigned modifiers, event kind) {
    step s;
    switch (kind) {
        case event::tap:
            add_tap(steps, key, modifiers);
            return;
        case event::press:
        case event::repeat:
            add_make(s, key);
            break;
        case event::release:
            add_break(s, key);
            break;
    }
    steps.push_back(std::move(s));
}

// A character typed in a plain terminal.
void add_char(std::vector<step>& steps, unsigned char c, unsigned modifiers) {
    if (c == '\r' || c == '\n') return add_tap(steps, named("ENTER"), modifiers);
    if (c == '\t') return add_tap(steps, named("TAB"), modifiers);
    if (c == 0x7F || c == '\b') return add_tap(steps, named("BS"), modifiers);
    if (c == 0) return add_tap(steps, named("SPACE"), modifiers | MOD_CTRL);
    if (c >= 1 && c <= 26) {
        char letter = static_cast<char>('a' + c - 1);
        return add_tap(steps, model::key_for_char(letter)->key, modifiers | MOD_CTRL);
    }
    if (c >= 0x1C && c <= 0x1F) {
        static const char keys[] = "\\]6-";
        auto typed = model::key_for_char(keys[c - 0x1C]);
        return add_tap(steps, typed->key, modifiers | MOD_CTRL | (c >= 0x1E ? MOD_SHIFT : 0));
    }
    if (auto typed = model::key_for_char(static_cast<char>(c)))
        add_tap(steps, typed->key, modifiers | (typed->shifted ? MOD_SHIFT : 0));
}

// kitty's code for a key: Unicode for text keys, private-use codes above
// 57343 for the others.
std::optional<physical_key> kitty_key(unsigned code) {
    switch (code) {
        case 27:
            return named("ESC");
        case 13:
            return named("ENTER");
        case 9:
            return named("TAB");
        case 127:
        case 8:
            return named("BS");
        case 32:
            return named("SPACE");
        case 57358:
            return named("CAPS");
        case 57359:
            return named("SCROLLLOCK");
        case 57360:
            return named("NUMLOCK");
        case 57441:
            return named("LSHIFT");
        case 57442:
            return named("LCTRL");
        case 57443:
            return named("LALT");
        case 57447:
            return named("RSHIFT");
        case 57448:
            return named("RCTRL");
        case 57449:
            return named("RALT");
        case 57409:
            return named("KPDOT");
        case 57410:
            return named("KPSLASH");
        case 57411:
            return named("KPSTAR");
        case 57412:
            return named("KPMINUS");
        case 57413:
            return named("KPPLUS");
        case 57414:
            return named("KPENTER");
        case 57417:
            return named("KP4");
        case 57418:
            return named("KP6");
        case 57419:
            return named("KP8");
        case 57420:
            return named("KP2");
        case 57421:
            return named("KP9");
        case 57422:
            return named("KP3");
        case 57423:
            return named("KP7");
        case 57424:
            return named("KP1");
        case 57425:
            return named("KP0");
        case 57426:
            return named("KPDOT");
        case 57427:
            return named("KP5");
        default:
            break;
    }
    if (code >= 57399 && code <= 57408) {
        static const char* const digits[] = {"KP0", "KP1", "KP2", "KP3", "KP4",
                                             "KP5", "KP6", "KP7", "KP8", "KP9"};
        return named(digits[code - 57399]);
    }
    if (code > 32 && code < 127) {
        char c = static_cast<char>(code);
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (auto typed = model::key_for_char(c)) return typed->key;
    }
    return std::nullopt;
}

// Keys of legacy sequences ending in a letter (CSI 1;5A, SS3 P ...).
std::optional<physical_key> letter_key(char final) {
    switch (final) {
        case 'A':
            return named("UP");
        case 'B':
            return named("DOWN");
        case 'C':
            return named("RIGHT");
        case 'D':
            return named("LEFT");
        case 'H':
            return named("HOME");
        case 'F':
            return named("END");
        case 'E':
            return named("KP5");
        case 'P':
            return named("F1");
        case 'Q':
            return named("F2");
        case 'R':
            return named("F3");
        case 'S':
            return named("F4");
        case 'M':
            return named("KPENTER");
        default:
            return std::nullopt;
    }
}

// Keys of legacy sequences CSI n ~.
std::optional<physical_key> tilde_key(unsigned number) {
    switch (number) {
        case 1:
        case 7:
            return named("HOME");
        case 2:
            return named("INS");
        case 3:
            return named("DEL");
        case 4:
        case 8:
            return named("END");
        case 5:
            return named("PGUP");
        case 6:
            return named("PGDN");
        case 11:
            return named("F1");
        case 12:
            return named("F2");
        case 13:
            return named("F3");
        case 14:
            return named("F4");
        case 15:
            return named("F5");
        case 17:
            return named("F6");
        case 18:
            return named("F7");
        case 19:
            return named("F8");
        case 20:
            return named("F9");
        case 21:
            return named("F10");
        case 23:
            return named("F11");
        case 24:
            return named("F12");
        default:
            return std::nullopt;
    }
}

// Parameters of a CSI sequence: fields separated by ';', sub-fields by ':'.
struct csi_params {
    char private_marker = 0;  // '?', '>', '<' or '=' before the numbers
    unsigned field[3][3] = {};
    bool present[3][3] = {};
};

csi_params parse_params(std::string_view text) {
    csi_params p;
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
            p.field[f][sub] = p.field[f][sub] * 10 + static_cast<unsigned>(c - '0');
            p.present[f][sub] = true;
        }
    }
    return p;
}

event event_of(const csi_params& p, protocol mode) {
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

unsigned modifiers_of(const csi_params& p) {
    return p.present[1][0] && p.field[1][0] > 0 ? p.field[1][0] - 1 : 0;
}

void dispatch_csi(std::vector<step>& steps, std::string_view params, char final, protocol mode) {
    csi_params p = parse_params(params);
    if (p.private_marker != 0) return;  // replies to queries, not keys
    std::optional<physical_key> key;
    if (final == 'u') {
        // kitty: code[:shifted[:base layout]] — the base layout key names
        // the physical position where the terminal knows it.
        unsigned code = p.present[0][2] ? p.field[0][2] : p.field[0][0];
        key = kitty_key(code);
        if (!key && p.present[0][2]) key = kitty_key(p.field[0][0]);
    } else if (final == '~') {
        key = tilde_key(p.field[0][0]);
    } else {
        key = letter_key(final);
    }
    if (!key) return;
    // In the kitty protocol the modifier keys report themselves.
    unsigned modifiers =
        mode == protocol::kitty ? 0 : modifiers_of(p) & (MOD_SHIFT | MOD_ALT | MOD_CTRL);
    add_event(steps, *key, modifiers, event_of(p, mode));
}

}  // namespace

decoded decode_input(std::string_view input, bool at_end, protocol mode) {
    decoded out;
    std::size_t i = 0;
    const std::size_t n = input.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(input[i]);
        if (c != ESC) {
            if (c >= 0x80) {
                // A non-ASCII character has no key on the US layout: skip it.
                std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                if (i + length > n && !at_end) break;
                i += std::min(length, n - i);
                continue;
            }
            add_char(out.steps, c, 0);
            ++i;
            continue;
        }
        if (i + 1 == n) {
            if (!at_end) break;
            add_tap(out.steps, named("ESC"), 0);
            ++i;
            continue;
        }
        char next = input[i + 1];
        if (next == '[') {
            std::size_t end = i + 2;
            while (end < n && !(input[end] >= 0x40 && input[end] <= 0x7E)) ++end;
            if (end < n) {
                dispatch_csi(out.steps, input.substr(i + 2, end - i - 2), input[end], mode);
                i = end + 1;
                continue;
            }
            if (!at_end) break;
            // An unfinished sequence after the pause: Alt+[ as typed.
            add_char(out.steps, '[', MOD_ALT);
            i += 2;
            continue;
        }
        if (next == 'O') {
            if (i + 2 < n) {
                if (auto key = letter_key(input[i + 2])) add_tap(out.steps, *key, 0);
                i += 3;
                continue;
            }
            if (!at_end) break;
            add_char(out.steps, 'O', MOD_ALT);
            i += 2;
            continue;
        }
        if (next == ESC) {
            add_tap(out.steps, named("ESC"), 0);
            ++i;
            continue;
        }
        // ESC before a character: the character with Alt held.
        add_char(out.steps, static_cast<unsigned char>(next), MOD_ALT);
        i += 2;
    }
    out.consumed = i;
    return out;
}

}  // namespace terminal
