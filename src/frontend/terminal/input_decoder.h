// Terminal input to PC keyboard bytes.
//
// What the terminal sends becomes steps of set-1 scan code bytes (E0
// prefixes included) for the modeled keyboard controller. Each step is
// handed to the PC separately, after the program has had its chance to
// look at the one before, so that in a plain terminal, which reports no
// releases, a key's make code is seen before the break that the frontend
// adds for it.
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
// What a plain terminal cannot tell apart, and what is made of it:
// - Esc, then another key within ESCAPE_MS, arrives exactly as Alt+key.
//   At the prompts it is Alt+key (Alt+N answers 1, as on the PC); during
//   a capture, where Alt alone can never reach the program from a plain
//   terminal, it is two keys, Esc and the key, so neither is lost. The
//   same holds for an ESC before a whole sequence, rxvt's Alt with a
//   cursor, editing or function key (ESC ESC [ D is Alt+Left).
// - Once ESC [ or ESC O has come, the rest of the sequence may lag behind
//   over a slow link: it is waited for up to SEQUENCE_MS and dropped if it
//   never completes, never typed as keys. Alt+[ and Alt+O, which send
//   exactly those two bytes, are therefore lost in a plain terminal.
// - The modified F3 keys (CSI 1;m R in xterm) are exactly a cursor-position
//   report for row 1, column m, which must never answer a prompt: every
//   CSI ... R is dropped. F3 alone (SS3 R) and kitty's F3 (CSI 13~) are keys.
// - A character U+0080-U+00FF, or a byte that is no UTF-8, is an 8-bit
//   meta key (Alt+the character 128 lower), as xterm sends Alt by default.
//   8-bit C1 controls (CSI as 0x9B, ST as 0x9C) are therefore not
//   controls here: no terminal sends them to a program that did not ask.
// - A mouse report ESC [ M b x y may come with each of b, x, y as one
//   byte (X10) or as a UTF-8 character (xterm's mode 1005): a lead byte
//   0xC2-0xDF followed by a continuation byte is taken as one character.
//   Only an X10 report with a column of 162 or more and a row of 96 to 159
//   reads the same, and then takes in one byte after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace terminal {

using step = std::vector<uint8_t>;

enum class protocol {
    plain,  // keys come as characters and legacy escape sequences, no releases
    kitty,  // the kitty keyboard protocol: every key, with press, repeat, release
};

class input_decoder {
  public:
    // A lone ESC is the Esc key after this long without another byte.
    static constexpr int ESCAPE_MS = 40;
    // ESC [ or ESC O, and any later part of a sequence, wait this long for
    // the rest.
    static constexpr int SEQUENCE_MS = 1000;
    static constexpr std::size_t MAX_SEQUENCE = 64;

    explicit input_decoder(protocol mode = protocol::plain) : mode_(mode) {}

    void set_protocol(protocol mode) { mode_ = mode; }
    // Whether Esc followed at once by a key is Alt+key (true, the prompts)
    // or two keys (false, a capture).
    void set_escape_is_alt(bool on) { escape_is_alt_ = on; }

    // Decode these bytes, appending steps to `out`; an unfinished
    // sequence is kept for the next call.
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
        ss3,            // ESC O ...
        string,         // inside OSC, DCS, APC, PM or SOS
        string_escape,  // ESC inside a string: ST if '\' follows
        mouse,          // the three characters of an X10 or UTF-8 mouse report
        utf8,           // the rest of a UTF-8 character
    };

    void byte(unsigned char c, std::vector<step>& out);
    void ground_byte(unsigned char c, std::vector<step>& out);
    void escape_byte(unsigned char c, std::vector<step>& out);
    // A key that came right after ESC: Alt+key, or Esc and the key.
    void escaped(unsigned char c, std::vector<step>& out);
    void sequence_byte(unsigned char c, std::vector<step>& out);
    void end_sequence(unsigned char final, std::vector<step>& out);
    void mouse_byte(unsigned char c, std::vector<step>& out);
    void utf8_byte(unsigned char c, std::vector<step>& out);
    void dispatch(char final, bool ss3, std::vector<step>& out);
    void character(unsigned char c, unsigned modifiers, std::vector<step>& out);
    void meta(unsigned char c, std::vector<step>& out);

    protocol mode_;
    bool escape_is_alt_ = true;
    state state_ = state::ground;
    std::string sequence_;  // parameter bytes of a CSI/SS3, at most MAX_SEQUENCE
    bool overlong_ = false;
    bool intermediate_ = false;  // an intermediate byte (0x20-0x2F) has come
    bool escape_twice_ = false;  // in escape: an ESC came before this ESC
    bool alt_ = false;           // the sequence came after an ESC of its own
    int mouse_left_ = 0;         // characters of the mouse report still to come
    bool mouse_lead_ = false;    // its last byte may be a UTF-8 lead byte
    unsigned char intro_ = 0;    // the byte after ESC in string_intro
    uint32_t utf8_value_ = 0;
    int utf8_left_ = 0;
    unsigned char utf8_first_ = 0;
    bool utf8_lone_ = false;  // only the lead byte has come
};

// All of `input` at once, then settled if `at_end`: for tests.
std::vector<step> decode_all(std::string_view input, bool at_end, protocol mode,
                             bool escape_is_alt = true);

}  // namespace terminal
