// Terminal input to PC keyboard bytes.
//
// What the terminal sends becomes steps of set-1 scan code bytes (E0
// prefixes included) for the modeled keyboard controller. Each step is
// handed to the PC separately, after the program has had its chance to
// look at the one before, so that in a plain terminal, which reports no
// releases, a key's make code is seen before the break that the frontend
// adds for it, and each modifier the terminal sends with a key before the
// key (a capture learns Alt+K as Alt and K, as on a PC). Shift that only a
// character implies (a capital, '@') comes with the key's make: Caps Lock
// or the layout sends those characters too.
//
// The decoder reads each byte once and keeps what it needs of an
// unfinished sequence, so any input costs time in proportion to its
// length and a bounded amount of memory: a sequence longer than
// MAX_SEQUENCE is dropped whole, numbers in it saturate, and an OSC, DCS,
// APC, PM or SOS string is skipped up to its terminator however long it
// is. Replies and reports that are not keys (query replies, those
// strings, mouse reports in every encoding, cursor-position reports) are
// recognised and dropped.
//
// No sequence can take in a key typed after it: a CSI or SS3 sequence
// ends at its final byte (0x40-0x7E), and a byte that cannot belong to it
// (a control, a parameter byte after an intermediate) breaks it off and
// stands for itself. rxvt-unicode's keys are known too: SS3 a-d are Ctrl
// with Up, Down, Right, Left, CSI a-d Shift with them, and its editing and
// function keys end in '~' plain, '$' with Shift, '^' with Ctrl, '@' with
// both. '$' is an intermediate byte to ECMA-48, but right after the key's
// number it is rxvt's final: the sequence ends there. rxvt's Shift+F3 to
// Shift+F10 are the VT220's F13-F20 (CSI 25~ to 34~); its Shift+F1 and
// Shift+F2 are exactly F11 and F12 and are taken as those.
//
// An SS3 sequence is one key whatever its final byte: SS3 u is keypad 5
// (xterm with Num Lock on, PuTTY, zutty), never the kitty protocol's 'u',
// and SS3 l, the VT100 keypad's comma, is keypad + where PuTTY and the
// Linux console put it. qterminal sends keypad 5 as ESC [ O E: CSI O with
// nothing in it (otherwise a focus report, which is not asked for) is an
// SS3 behind a stray '[', and takes the byte after it as its final.
// Shift+Tab (CSI Z) is Shift with Tab, as on the PC. The Linux console's
// F1-F5 are ESC [ [ A to E: where the terminal's description names such
// keys, CSI [ with nothing in it takes one more byte as its final.
//
// What a plain terminal cannot tell apart, and what is made of it:
// - Esc, then another key within ESCAPE_MS, arrives exactly as Alt+key.
//   In one read of the terminal it is Alt+key: nobody types two keys
//   within one read, and a terminal sends Alt+key as one write. Across two
//   reads it is Alt+key at the prompts (Alt+N answers 1, as on the PC) and
//   two keys during a capture, Esc and the key, so that Esc pressed alone
//   is never lost there. The same holds for an ESC before a whole sequence,
//   rxvt's Alt with a cursor, editing or function key (ESC ESC [ D is
//   Alt+Left).
// - Once ESC [ or ESC O has come, the rest of the sequence may lag behind
//   over a slow link: it is waited for up to SEQUENCE_MS. A sequence whose
//   rest comes later than that is dropped, and so is the rest, read up to
//   its final byte whenever it comes: part of a sequence is never typed as
//   keys. Alt+[ and Alt+O, which send exactly those two bytes, are
//   therefore lost in a plain terminal, and with them what is typed next
//   up to a letter or another final byte (a control key stands for itself).
// - The modified F3 keys (CSI 1;m R in xterm, and kitty's F3, CSI R or
//   CSI 1;m R) read as a cursor-position report for row 1 would. The
//   program never asks for one, so those are F3; CSI r;c R for any other
//   row, or a column past any modifier's number, is a report and dropped.
// - SS3 P to S are F1-F4 in xterm and most terminals; PuTTY and the Linux
//   console send them for the keypad's top row (Num Lock, /, *, -: the
//   VT100's PF1-PF4) and their F1-F4 otherwise. The terminal's description
//   (terminfo's kf1-kf4) tells which: where it names other sequences for
//   F1-F4, SS3 P to S are the keypad. Under a description that names SS3 P
//   to S, PuTTY's keypad keys are F1-F4 (TERM=putty tells them apart).
// - In a UTF-8 locale a character is a character, learned as the key that
//   types it in the user's layout (model::keyboard_layout). Outside one, a
//   character U+0080-U+00FF is an 8-bit meta key (Alt+the character 128
//   lower), as xterm sends Alt by default; anywhere, so is a byte that is
//   no UTF-8. 8-bit C1 controls (CSI as 0x9B, ST as 0x9C) are therefore
//   not controls here: no terminal sends them to a program that did not
//   ask.
// - A mouse report ESC [ M b x y may come with each of b, x, y as one
//   byte (X10) or as a UTF-8 character (xterm's mode 1005): a lead byte
//   0xC2-0xDF followed by a continuation byte is taken as one character.
//   Only an X10 report with a column of 162 or more and a row of 96 to 159
//   reads the same, and then takes in one byte after it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/model/physical_keys.h"

namespace model {
class keyboard_layout;
}

namespace terminal {

using step = std::vector<uint8_t>;

enum class protocol {
    plain,  // keys come as characters and legacy escape sequences, no releases
    kitty,  // the kitty keyboard protocol: every key, with press, repeat, release
};

// What the terminal's own description (terminfo) says of its keys, where
// that decides what a sequence stands for.
struct terminal_keys {
    // SS3 P to S are the keypad's Num Lock, /, * and -, not F1-F4.
    bool vt100_keypad = false;
    // The final byte of ESC [ [ x for F1-F12, 0 where the terminal sends
    // none so (the Linux console: A to E for F1-F5).
    char bracketed_function[12] = {};
};

// From the sequences the terminal's description gives for F1-F12
// (terminfo's kf1-kf12), empty where it gives none.
terminal_keys terminal_keys_from(const std::array<std::string, 12>& function_keys);

class input_decoder {
  public:
    // A lone ESC is the Esc key after this long without another byte.
    static constexpr int ESCAPE_MS = 40;
    // ESC [ or ESC O, and any later part of a sequence, wait this long for
    // the rest.
    static constexpr int SEQUENCE_MS = 1000;
    static constexpr std::size_t MAX_SEQUENCE = 64;

    explicit input_decoder(protocol mode = protocol::plain, terminal_keys keys = {});

    void set_protocol(protocol mode) { mode_ = mode; }
    // The layout the user types with: a character is learned as the key
    // that types it there. US until set; the layout must outlive the
    // decoder.
    void set_layout(const model::keyboard_layout& layout) { layout_ = &layout; }
    // In a UTF-8 locale every character is a character; outside one,
    // U+0080-U+00FF is xterm's 8-bit Meta.
    void set_utf8_characters(bool on) { utf8_characters_ = on; }
    // Whether Esc and a key that comes in a later read, within ESCAPE_MS,
    // are Alt+key (true, the prompts) or two keys (false, a capture).
    void set_escape_is_alt(bool on) { escape_is_alt_ = on; }

    // Decode the bytes of one read of the terminal, appending steps to
    // `out`; an unfinished sequence is kept for the next call.
    void feed(std::string_view bytes, std::vector<step>& out);
    // Nothing more came for wait_ms(): finish or drop what waits.
    void settle(std::vector<step>& out);
    // How long to wait for more bytes before settle(); -1 if nothing waits.
    int wait_ms() const;

  private:
    enum class state {
        ground,
        escape,         // ESC
        string_intro,   // ESC P, ESC ], ESC _, ESC ^ or ESC X: a string, or Alt+that key
        csi,            // ESC [ ...
        ss3,            // ESC O ..., or ESC [ O ...
        bracket,        // ESC [ [: one more byte, a function key
        string,         // inside OSC, DCS, APC, PM or SOS
        string_escape,  // ESC inside a string: ST if '\' follows
        mouse,          // the three characters of an X10 or UTF-8 mouse report
        utf8,           // the rest of a UTF-8 character
    };

    void byte(unsigned char c, std::vector<step>& out);
    void ground_byte(unsigned char c, std::vector<step>& out);
    void escape_byte(unsigned char c, std::vector<step>& out);
    // A key that came right after ESC: Alt+key, or Esc and the key.
    void escaped(unsigned char c, bool alt, std::vector<step>& out);
    void sequence_byte(unsigned char c, std::vector<step>& out);
    void end_sequence(unsigned char final, std::vector<step>& out);
    void bracket_byte(unsigned char c, std::vector<step>& out);
    void reset_sequence();
    void mouse_byte(unsigned char c, std::vector<step>& out);
    void utf8_byte(unsigned char c, std::vector<step>& out);
    void dispatch(char final, bool ss3, std::vector<step>& out);
    void character(unsigned char c, unsigned modifiers, std::vector<step>& out);
    void typed_character(char32_t c, unsigned modifiers, std::vector<step>& out);
    model::physical_key letter_key(char letter) const;
    void meta(unsigned char c, std::vector<step>& out);

    protocol mode_;
    terminal_keys keys_;
    const model::keyboard_layout* layout_;
    bool utf8_characters_ = false;
    bool escape_is_alt_ = true;
    state state_ = state::ground;
    std::string sequence_;  // parameter bytes of a CSI/SS3, at most MAX_SEQUENCE
    bool overlong_ = false;
    bool intermediate_ = false;   // an intermediate byte (0x20-0x2F) has come
    bool escape_twice_ = false;   // in escape: an ESC came before this ESC
    bool escape_waited_ = false;  // in escape: a read has ended since the ESC
    bool alt_ = false;            // the sequence came after an ESC of its own
    bool late_ = false;           // the sequence's wait is over: read to its end, dropped
    int mouse_left_ = 0;          // characters of the mouse report still to come
    bool mouse_lead_ = false;     // its last byte may be a UTF-8 lead byte
    unsigned char intro_ = 0;     // the byte after ESC in string_intro
    bool intro_alt_ = false;      // which was Alt with it, if no string
    uint32_t utf8_value_ = 0;
    int utf8_left_ = 0;
    unsigned char utf8_first_ = 0;
    bool utf8_lone_ = false;  // only the lead byte has come
    bool utf8_alt_ = false;   // an ESC before it: Alt with the character
};

// All of `input` at once, then settled if `at_end`: for tests.
std::vector<step> decode_all(std::string_view input, bool at_end, protocol mode,
                             bool escape_is_alt = true, terminal_keys keys = {});

}  // namespace terminal
