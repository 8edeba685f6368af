// Terminal bytes to PC keyboard bytes, plain terminals and the kitty protocol.
#include "frontend/terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/terminal/terminal.h"
#include "frontend/terminal/terminal_keyboard.h"
#include "frontend/terminal/terminfo.h"
#include "support/case_name.h"

namespace {

using terminal::protocol;
using steps = std::vector<std::vector<uint8_t>>;

// One row of the table below, run by two tests: once with the input handed over whole and once cut
// into single bytes. A row therefore cannot describe behaviour that depends on where reads are
// split; such cases belong with the DecoderEscape tests.
struct decode_case {
    const char* what;
    // Raw bytes rather than characters, so a row may hold something that is not valid UTF-8, such
    // as a lone 0xEE, or 0xE2 0x82 without the third byte of its character.
    std::string input;
    protocol mode;
    bool at_end;  // settled: nothing more came for a while
    // Each inner vector is one step, and the grouping is compared as well as the bytes. A release
    // is the press code plus 0x80, so k is 0x25 and then 0xA5, and an extended key repeats its
    // 0xE0 prefix in both. Held modifiers are released after the key, in reverse order and in the
    // same step: Ctrl+Shift+Tab presses 0x1D, 0x2A and 0x0F in three steps, then releases with
    // 0x8F, 0xAA, 0x9D in one.
    steps want;
};

class Decoder : public testing::TestWithParam<decode_case> {};

// Compares the complete list of steps, so a stray extra key fails a row just as a missing one
// does. That is what gives the rows with an empty want their meaning: the input must leave no key
// behind at all.
TEST_P(Decoder, Steps) {
    const auto& c = GetParam();
    EXPECT_EQ(terminal::decode_all(c.input, c.at_end, c.mode), c.want);
}

// The same input byte by byte, as a slow link delivers it: the same keys.
TEST_P(Decoder, SameKeysByteByByte) {
    const auto& c = GetParam();
    // The decoder keeps its default treatment of Esc here, as set_escape_is_alt is not called. The
    // Alt rows depend on that default: ESC and n arrive in separate feeds and still have to come
    // out as Alt+N, 0x38 and then 0x31.
    terminal::input_decoder decoder(c.mode);
    steps got;
    // The view points at the loop's own copy of the byte, which is gone after this pass. Whatever
    // the decoder still needs of an unfinished sequence has to be kept inside it between calls.
    for (char byte : c.input) decoder.feed(std::string_view(&byte, 1), got);
    // Without settle, bytes that might still grow into a sequence stay held and give no step. A
    // lone ESC shows the difference: no keys when at_end is false, 0x01 and 0x81 when it is true.
    if (c.at_end) decoder.settle(got);
    EXPECT_EQ(got, c.want);
}

// A plain terminal does not report releases, so in this mode one input has to give both the press
// and the release of its key, along with any modifier it implies.
constexpr auto P = protocol::plain;
// In this mode presses and releases are separate events, and a step holds just what its event
// says: ESC [97u gives 0x1E, and the same key with :3 after the modifiers gives 0x9E. Modifiers
// are not added either, so a shifted letter, 97:65;2u, is 0x1E without 0x2A. Pause is the
// exception: its press already carries the whole code 0xE1 0x1D 0x45 0xE1 0x9D 0xC5, and its
// release adds nothing.
constexpr auto K = protocol::kitty;
// 1,048,576 sevens, used by the decoder table and the query answer table. A 7 leaking out as a key
// would show up in the steps, so these rows check that the excess is swallowed, and that the byte
// ending the sequence is still noticed so that the next key gets through.
const std::string MEGA_DIGITS(1 << 20, '7');

// A control string of `length` bytes in all, opened by `intro`, closed by
// `end`, with digits all through it.
std::string control_string(const std::string& intro, std::size_t length, const std::string& end) {
    // The length counts intro and end too, so it must not be smaller than both together, or the
    // unsigned subtraction wraps to a huge size. For the 4097 byte OSC the intro takes 2 bytes and
    // BEL takes 1, which leaves a body of 4094.
    std::string body(length - intro.size() - end.size(), 'a');
    // Puts a 2 at offsets 0, 97, 194 and so on, among the letters. If the decoder gave up partway
    // and took the rest for typing, these bytes would turn into key steps and the row would fail
    // wherever the cut fell.
    for (std::size_t i = 0; i < body.size(); i += 97) body[i] = '2';
    return intro + body + end;
}

// Literals are split where a hex digit follows an escape: ESC and 1 written together as \x1b1
// would be read as one escape with the value 0x1B1. The huge kitty number is 4294967393, which is
// 2^32 + 97, so arithmetic that wrapped at 32 bits would turn it into 97, the letter a; saturating
// makes it an unknown key with no steps. Rows that drop something often end in an ordinary
// character, to show that decoding resumes at exactly the right byte.
INSTANTIATE_TEST_SUITE_P(
    Table, Decoder,
    testing::Values(
        // Plain terminals: make in one step, break in the next.
        decode_case{"letter", "k", P, false, {{0x25}, {0xA5}}},
        decode_case{"capital in shift", "K", P, false, {{0x2A, 0x25}, {0xA5, 0xAA}}},
        decode_case{"shifted digit", "@", P, false, {{0x2A, 0x03}, {0x83, 0xAA}}},
        decode_case{"digits", "12", P, false, {{0x02}, {0x82}, {0x03}, {0x83}}},
        decode_case{"enter", "\r", P, false, {{0x1C}, {0x9C}}},
        decode_case{"tab", "\t", P, false, {{0x0F}, {0x8F}}},
        decode_case{"backspace", "\x7f", P, false, {{0x0E}, {0x8E}}},
        decode_case{"ctrl c", "\x03", P, false, {{0x1D}, {0x2E}, {0xAE, 0x9D}}},
        decode_case{"space", " ", P, false, {{0x39}, {0xB9}}},
        decode_case{"lone esc waits", "\x1b", P, false, {}},
        decode_case{"lone esc after timeout", "\x1b", P, true, {{0x01}, {0x81}}},
        decode_case{"alt n", "\x1bn", P, false, {{0x38}, {0x31}, {0xB1, 0xB8}}},
        decode_case{"alt 1",
                    "\x1b"
                    "1",
                    P,
                    false,
                    {{0x38}, {0x02}, {0x82, 0xB8}}},
        decode_case{"esc esc", "\x1b\x1b", P, true, {{0x01}, {0x81}, {0x01}, {0x81}}},
        decode_case{"up", "\x1b[A", P, false, {{0xE0, 0x48}, {0xE0, 0xC8}}},
        decode_case{"left ss3", "\x1bOD", P, false, {{0xE0, 0x4B}, {0xE0, 0xCB}}},
        decode_case{"f1 ss3", "\x1bOP", P, false, {{0x3B}, {0xBB}}},
        decode_case{"home", "\x1b[H", P, false, {{0xE0, 0x47}, {0xE0, 0xC7}}},
        decode_case{"end tilde", "\x1b[4~", P, false, {{0xE0, 0x4F}, {0xE0, 0xCF}}},
        decode_case{"insert", "\x1b[2~", P, false, {{0xE0, 0x52}, {0xE0, 0xD2}}},
        decode_case{"delete", "\x1b[3~", P, false, {{0xE0, 0x53}, {0xE0, 0xD3}}},
        decode_case{"page down", "\x1b[6~", P, false, {{0xE0, 0x51}, {0xE0, 0xD1}}},
        decode_case{"f5", "\x1b[15~", P, false, {{0x3F}, {0xBF}}},
        decode_case{"f12", "\x1b[24~", P, false, {{0x58}, {0xD8}}},
        decode_case{"ctrl up", "\x1b[1;5A", P, false, {{0x1D}, {0xE0, 0x48}, {0xE0, 0xC8, 0x9D}}},
        decode_case{"ctrl left", "\x1b[1;5D", P, false, {{0x1D}, {0xE0, 0x4B}, {0xE0, 0xCB, 0x9D}}},
        decode_case{"alt left", "\x1b[1;3D", P, false, {{0x38}, {0xE0, 0x4B}, {0xE0, 0xCB, 0xB8}}},
        decode_case{"unfinished csi waits", "\x1b[1;5", P, false, {}},
        decode_case{"key after sequence",
                    "\x1b[Bq",
                    P,
                    false,
                    {{0xE0, 0x50}, {0xE0, 0xD0}, {0x10}, {0x90}}},
        decode_case{"unknown sequence dropped", "\x1b[99~x", P, false, {{0x2D}, {0xAD}}},
        decode_case{"query reply dropped", "\x1b[?62;22c", P, false, {}},
        decode_case{"broken utf8 character dropped",
                    "\xe2\x82"
                    "j",
                    P,
                    false,
                    {{0x24}, {0xA4}}},
        decode_case{"non ascii skipped",
                    "\xe2\x82\xac"
                    "j",
                    P,
                    false,
                    {{0x24}, {0xA4}}},
        // Application keypad mode: the keypad's own keys.
        decode_case{"keypad star", "\x1bOj", P, false, {{0x37}, {0xB7}}},
        decode_case{"keypad plus", "\x1bOk", P, false, {{0x4E}, {0xCE}}},
        decode_case{"keypad minus", "\x1bOm", P, false, {{0x4A}, {0xCA}}},
        decode_case{"keypad slash", "\x1bOo", P, false, {{0xE0, 0x35}, {0xE0, 0xB5}}},
        decode_case{"keypad dot", "\x1bOn", P, false, {{0x53}, {0xD3}}},
        decode_case{"keypad 7", "\x1bOw", P, false, {{0x47}, {0xC7}}},
        decode_case{"keypad 0", "\x1bOp", P, false, {{0x52}, {0xD2}}},
        decode_case{"keypad enter", "\x1bOM", P, false, {{0xE0, 0x1C}, {0xE0, 0x9C}}},
        decode_case{"keypad 5 without num lock", "\x1b[E", P, false, {{0x4C}, {0xCC}}},
        // Any final byte after SS3 makes one key, never the kitty protocol's.
        decode_case{"keypad 5 as ss3 u", "\x1bOu", P, false, {{0x4C}, {0xCC}}},
        decode_case{"keypad plus as the vt100 comma", "\x1bOl", P, false, {{0x4E}, {0xCE}}},
        decode_case{"qterminal keypad 5 then a letter",
                    "\x1b[OE"
                    "k",
                    P,
                    false,
                    {{0x4C}, {0xCC}, {0x25}, {0xA5}}},
        decode_case{"shift tab", "\x1b[Z", P, false, {{0x2A}, {0x0F}, {0x8F, 0xAA}}},
        decode_case{
            "ctrl shift tab", "\x1b[1;5Z", P, false, {{0x1D}, {0x2A}, {0x0F}, {0x8F, 0xAA, 0x9D}}},
        // xterm's default Alt: the character with its eighth bit set.
        decode_case{
            "eight bit meta n as utf8", "\xc3\xae", P, false, {{0x38}, {0x31}, {0xB1, 0xB8}}},
        decode_case{
            "eight bit meta 1 as utf8", "\xc2\xb1", P, false, {{0x38}, {0x02}, {0x82, 0xB8}}},
        decode_case{"eight bit meta raw byte",
                    "\xee"
                    "k",
                    P,
                    false,
                    {{0x38}, {0x31}, {0xB1, 0xB8}, {0x25}, {0xA5}}},
        decode_case{"eight bit meta lone lead byte settles",
                    "\xc3",
                    P,
                    true,
                    {{0x38}, {0x2A, 0x2E}, {0xAE, 0xAA, 0xB8}}},
        // Bounded work: too long is dropped whole, numbers saturate.
        decode_case{"overlong sequence dropped",
                    "\x1b[" + MEGA_DIGITS +
                        "A"
                        "2",
                    P,
                    false,
                    {{0x03}, {0x83}}},
        decode_case{"overlong unterminated dropped", "\x1b[" + MEGA_DIGITS, P, true, {}},
        decode_case{
            "4200 byte dcs dropped whole", control_string("\x1bP", 4200, "\x1b\\"), P, false, {}},
        decode_case{"4097 byte osc ended by bel dropped whole",
                    control_string("\x1b]", 4097, "\x07") + "1",
                    P,
                    false,
                    {{0x02}, {0x82}}},
        decode_case{"mebibyte apc dropped whole",
                    control_string("\x1b_", 1 << 20, "\x1b\\") + "1",
                    P,
                    false,
                    {{0x02}, {0x82}}},
        decode_case{
            "pm and sos dropped",
            control_string("\x1b^", 5000, "\x1b\\") + control_string("\x1bX", 5000, "\x1b\\") + "1",
            P,
            false,
            {{0x02}, {0x82}}},
        decode_case{"unterminated long string dropped when it never ends",
                    control_string("\x1bP", 9000, ""),
                    P,
                    true,
                    {}},
        decode_case{"huge kitty number saturates", "\x1b[4294967393u", K, false, {}},
        decode_case{"huge tilde number saturates", "\x1b[99999999999999999999002~", P, false, {}},
        // A sequence split over a slow link: waited for, dropped if it never ends.
        decode_case{"split insert waits", "\x1b[2", P, false, {}},
        decode_case{"split insert dropped when it never ends", "\x1b[2", P, true, {}},
        decode_case{"esc bracket is no alt bracket", "\x1b[", P, true, {}},
        decode_case{"esc O alone dropped", "\x1bO", P, true, {}},
        // Replies and reports that are not keys.
        decode_case{"osc reply with bel",
                    "\x1b]11;rgb:0000/0000/0000\x07"
                    "1",
                    P,
                    false,
                    {{0x02}, {0x82}}},
        decode_case{"osc reply with st",
                    "\x1b]10;rgb:ffff/ffff/ffff\x1b\\"
                    "1",
                    P,
                    false,
                    {{0x02}, {0x82}}},
        decode_case{"dcs reply",
                    "\x1bP1$r0m\x1b\\"
                    "k",
                    P,
                    false,
                    {{0x25}, {0xA5}}},
        decode_case{"alt shift p typed alone",
                    "\x1bP",
                    P,
                    true,
                    {{0x38}, {0x2A, 0x19}, {0x99, 0xAA, 0xB8}}},
        decode_case{"x10 mouse report",
                    "\x1b[M !!"
                    "j",
                    P,
                    false,
                    {{0x24}, {0xA4}}},
        decode_case{"utf8 mouse report two byte coordinates",
                    "\x1b[M \xc3\x80\xc3\x80"
                    "j",
                    P,
                    false,
                    {{0x24}, {0xA4}}},
        decode_case{"utf8 mouse report two byte button",
                    "\x1b[M\xc2\x80\xdf\xbf!"
                    "j",
                    P,
                    false,
                    {{0x24}, {0xA4}}},
        decode_case{"x10 mouse report high raw coordinates",
                    "\x1b[M \xc5!"
                    "j\x1b[M !\xc5"
                    "j\x1b[M \xff\xfe"
                    "j",
                    P,
                    false,
                    {{0x24}, {0xA4}, {0x24}, {0xA4}, {0x24}, {0xA4}}},
        decode_case{"sgr mouse report", "\x1b[<0;12;5M\x1b[<0;12;5m", P, false, {}},
        decode_case{"urxvt mouse report", "\x1b[32;12;5M", P, false, {}},
        decode_case{"cursor position report", "\x1b[12;8R", P, false, {}},
        decode_case{"cursor position report at row 1 far right", "\x1b[1;69R", P, false, {}},
        // Row 1 with a modifier's number is F3 with modifiers: the program
        // asks for no report.
        decode_case{"ctrl alt shift f3",
                    "\x1b[1;8R",
                    P,
                    false,
                    {{0x1D}, {0x38}, {0x2A}, {0x3D}, {0xBD, 0xAA, 0xB8, 0x9D}}},
        decode_case{"f3 ss3", "\x1bOR", P, false, {{0x3D}, {0xBD}}},
        // Every sequence ends at its final byte: nothing typed after it is
        // taken in.
        decode_case{"rxvt shift home then digits",
                    "\x1b[7$"
                    "12",
                    P,
                    false,
                    {{0x2A}, {0xE0, 0x47}, {0xE0, 0xC7, 0xAA}, {0x02}, {0x82}, {0x03}, {0x83}}},
        decode_case{"rxvt ctrl delete then letter",
                    "\x1b[3^"
                    "k",
                    P,
                    false,
                    {{0x1D}, {0xE0, 0x53}, {0xE0, 0xD3, 0x9D}, {0x25}, {0xA5}}},
        decode_case{"unknown rxvt key then digit",
                    "\x1b[99$"
                    "1",
                    P,
                    false,
                    {{0x02}, {0x82}}},
        decode_case{"digit after an intermediate breaks the sequence off",
                    "\x1b[1 "
                    "2",
                    P,
                    false,
                    {{0x03}, {0x83}}},
        decode_case{"unknown sequence with intermediate dropped",
                    "\x1b[2 q"
                    "k",
                    P,
                    false,
                    {{0x25}, {0xA5}}},
        decode_case{"mode report with dollar intermediate dropped",
                    "\x1b[4;2$y\x1b[?2026;2$y"
                    "k",
                    P,
                    false,
                    {{0x25}, {0xA5}}},
        decode_case{"control in a sequence breaks it off", "\x1b[7\r", P, false, {{0x1C}, {0x9C}}},
        decode_case{"position report in kitty mode", "\x1b[7;5R", K, false, {}},
        // kitty 0.26's F3; it reports Ctrl itself.
        decode_case{"kitty f3 as csi r", "\x1b[R", K, false, {{0x3D}}},
        decode_case{"kitty ctrl f3", "\x1b[1;5R", K, false, {{0x3D}}},
        decode_case{"kitty f3 release", "\x1b[1;1:3R", K, false, {{0xBD}}},
        decode_case{"kitty altgr alone", "\x1b[57453u", K, false, {{0xE0, 0x38}}},
        decode_case{"kitty altgr released", "\x1b[57453;1:3u", K, false, {{0xE0, 0xB8}}},
        // kitty: presses, repeats and releases as they happen, modifiers alone.
        decode_case{"kitty letter press", "\x1b[97u", K, false, {{0x1E}}},
        decode_case{"kitty letter release", "\x1b[97;1:3u", K, false, {{0x9E}}},
        decode_case{"kitty repeat", "\x1b[97;1:2u", K, false, {{0x1E}}},
        decode_case{"kitty left shift", "\x1b[57441;2u", K, false, {{0x2A}}},
        decode_case{"kitty right shift release", "\x1b[57447;1:3u", K, false, {{0xB6}}},
        decode_case{"kitty right ctrl", "\x1b[57448;5u", K, false, {{0xE0, 0x1D}}},
        decode_case{"kitty right alt release", "\x1b[57449;1:3u", K, false, {{0xE0, 0xB8}}},
        decode_case{"kitty caps lock", "\x1b[57358u", K, false, {{0x3A}}},
        decode_case{"kitty shifted letter", "\x1b[97:65;2u", K, false, {{0x1E}}},
        decode_case{"kitty base layout key", "\x1b[1092::97u", K, false, {{0x1E}}},
        decode_case{"kitty escape", "\x1b[27u", K, false, {{0x01}}},
        decode_case{"kitty up press", "\x1b[A", K, false, {{0xE0, 0x48}}},
        decode_case{"kitty up release", "\x1b[1;1:3A", K, false, {{0xE0, 0xC8}}},
        decode_case{"kitty keypad enter", "\x1b[57414u", K, false, {{0xE0, 0x1C}}},
        decode_case{
            "kitty keypad 7 either lock", "\x1b[57406u\x1b[57423u", K, false, {{0x47}, {0x47}}},
        decode_case{"kitty f3", "\x1b[13~", K, false, {{0x3D}}},
        decode_case{"kitty print screen", "\x1b[57361u", K, false, {{0xE0, 0x2A, 0xE0, 0x37}}},
        decode_case{
            "kitty print screen release", "\x1b[57361;1:3u", K, false, {{0xE0, 0xB7, 0xE0, 0xAA}}},
        decode_case{"kitty pause",
                    "\x1b[57362u\x1b[57362;1:3u",
                    K,
                    false,
                    {{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}}},
        decode_case{"kitty menu", "\x1b[57363u", K, false, {{0xE0, 0x5D}}},
        decode_case{"kitty left super", "\x1b[57444u", K, false, {{0xE0, 0x5B}}},
        decode_case{"kitty right super release", "\x1b[57450;1:3u", K, false, {{0xE0, 0xDC}}},
        decode_case{"kitty flags reply", "\x1b[?15u", K, false, {}}),
    scenario::case_name());

// rxvt-unicode says some keys its own way; each is the key that xterm
// sends otherwise, with the same modifiers held.
struct same_key_case {
    // Labels the row. The two strings after it must stand for the same key with the same
    // modifiers, as one is the expected value of the other.
    const char* what;
    std::string rxvt;
    std::string xterm;
};

class RxvtKeys : public testing::TestWithParam<same_key_case> {};

// The expected steps come from the decoder itself, through the xterm spelling, so the table needs
// no scan codes. This proves that the two spellings agree, not that the codes are right; fixed
// codes for keys such as Ctrl+Up and Home are checked in the decoder table above.
TEST_P(RxvtKeys, SameStepsAsXterm) {
    const auto& c = GetParam();
    auto want = terminal::decode_all(c.xterm, false, P);
    // If the xterm spelling were dropped as unknown, want would be empty, and an rxvt spelling
    // dropped in the same way would compare equal. The check keeps such a row from passing without
    // having tested a key.
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(terminal::decode_all(c.rxvt, false, P), want);
    // Built without arguments, yet compared with steps decoded in plain mode, so the default mode
    // has to behave like plain for these keys.
    terminal::input_decoder decoder;
    steps got;
    for (char byte : c.rxvt) decoder.feed(std::string_view(&byte, 1), got);
    EXPECT_EQ(got, want);
}

// The xterm modifier number is 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl, so Ctrl+Shift is 6
// and Alt+Ctrl is 7. In the rxvt column the final byte says it instead: $ is Shift, ^ is Ctrl and
// @ is both, while an extra ESC in front is Alt. Shifted function keys have numbers of their own
// there: 25 is Shift+F3, so 25 with ^ is Ctrl+Shift+F3, the same as 13;6 with a tilde.
INSTANTIATE_TEST_SUITE_P(Table, RxvtKeys,
                         testing::Values(same_key_case{"ctrl up", "\x1bOa", "\x1b[1;5A"},
                                         same_key_case{"ctrl down", "\x1bOb", "\x1b[1;5B"},
                                         same_key_case{"ctrl right", "\x1bOc", "\x1b[1;5C"},
                                         same_key_case{"ctrl left", "\x1bOd", "\x1b[1;5D"},
                                         same_key_case{"shift up", "\x1b[a", "\x1b[1;2A"},
                                         same_key_case{"shift down", "\x1b[b", "\x1b[1;2B"},
                                         same_key_case{"shift right", "\x1b[c", "\x1b[1;2C"},
                                         same_key_case{"shift left", "\x1b[d", "\x1b[1;2D"},
                                         same_key_case{"home", "\x1b[7~", "\x1b[H"},
                                         same_key_case{"end", "\x1b[8~", "\x1b[F"},
                                         same_key_case{"shift home", "\x1b[7$", "\x1b[1;2H"},
                                         same_key_case{"ctrl home", "\x1b[7^", "\x1b[1;5H"},
                                         same_key_case{"ctrl shift end", "\x1b[8@", "\x1b[1;6F"},
                                         same_key_case{"ctrl delete", "\x1b[3^", "\x1b[3;5~"},
                                         same_key_case{"shift insert", "\x1b[2$", "\x1b[2;2~"},
                                         same_key_case{"ctrl shift page down", "\x1b[6@",
                                                       "\x1b[6;6~"},
                                         same_key_case{"f1", "\x1b[11~", "\x1bOP"},
                                         same_key_case{"ctrl f1", "\x1b[11^", "\x1b[1;5P"},
                                         same_key_case{"ctrl f5", "\x1b[15^", "\x1b[15;5~"},
                                         same_key_case{"shift f12", "\x1b[24$", "\x1b[24;2~"},
                                         same_key_case{"ctrl shift f11", "\x1b[23@", "\x1b[23;6~"},
                                         same_key_case{"shift f3", "\x1b[25~", "\x1b[13;2~"},
                                         same_key_case{"shift f10", "\x1b[34~", "\x1b[21;2~"},
                                         same_key_case{"ctrl shift f3", "\x1b[25^", "\x1b[13;6~"},
                                         same_key_case{"alt left", "\x1b\x1b[D", "\x1b[1;3D"},
                                         same_key_case{"alt f1", "\x1b\x1b[11~", "\x1b[1;3P"},
                                         same_key_case{"alt ctrl up", "\x1b\x1bOa", "\x1b[1;7A"}),
                         scenario::case_name());

// Esc and a key in one read are Alt+key, at the prompts and during a
// capture alike; in two reads they are two keys during a capture, where
// Esc pressed alone must stay Esc.
steps reads(const std::vector<std::string>& each, bool escape_is_alt) {
    terminal::input_decoder decoder;
    // Has to be set before the first feed, as it decides what an ESC left over from one read means
    // once the next read arrives.
    decoder.set_escape_is_alt(escape_is_alt);
    steps out;
    // Each string goes in as one feed, because the boundary between reads is the very thing being
    // tested. Joining two strings would change what a row asks.
    for (const auto& read : each) decoder.feed(read, out);
    // Ends the wait for an ESC that nothing followed; without it the lone Esc case would give no
    // steps. When nothing is held it adds nothing, as the expected Alt+K steps show.
    decoder.settle(out);
    return out;
}

TEST(DecoderEscape, OneReadIsOneKeyTwoReadsTwoKeysDuringCapture) {
    steps alt = {{0x38}, {0x25}, {0xA5, 0xB8}};
    steps two = {{0x01}, {0x81}, {0x25}, {0xA5}};
    EXPECT_EQ(reads({"\x1bk"}, false), alt);
    EXPECT_EQ(reads({"\x1bk"}, true), alt);
    // The same two bytes as above, but the boundary between the reads now counts: with the setting
    // off, the ESC from the first read becomes a key of its own, pressed and released before k.
    // With the setting on, the next line still expects Alt+K.
    EXPECT_EQ(reads({"\x1b", "k"}, false), two);
    EXPECT_EQ(reads({"\x1b", "k"}, true), alt);
    steps esc = {{0x01}, {0x81}};
    EXPECT_EQ(reads({"\x1b"}, false), esc);
    // rxvt's Alt+Left, and Esc then Left during a capture.
    steps alt_left = {{0x38}, {0xE0, 0x4B}, {0xE0, 0xCB, 0xB8}};
    steps esc_left = {{0x01}, {0x81}, {0xE0, 0x4B}, {0xE0, 0xCB}};
    EXPECT_EQ(reads({"\x1b\x1b[D"}, false), alt_left);
    EXPECT_EQ(reads({"\x1b", "\x1b[D"}, false), esc_left);
    // A sequence split after its ESC is still the sequence.
    steps up = {{0xE0, 0x48}, {0xE0, 0xC8}};
    // The result has no Esc in it, so even with the setting off the decoder may not report Esc as
    // soon as its read ends. It has to hold it until the next byte tells a sequence from a
    // separate key.
    EXPECT_EQ(reads({"\x1b", "[A"}, false), up);
    // An ESC before an Alt+key is Esc: only a sequence takes it as Alt.
    steps esc_alt = {{0x01}, {0x81}, {0x38}, {0x25}, {0xA5, 0xB8}};
    // The first ESC is followed by another ESC that no sequence continues, so it becomes Esc
    // alone, and the second one pairs with k: 0x01, 0x81, then 0x38, 0x25 and the joint release.
    EXPECT_EQ(terminal::decode_all("\x1b\x1bk", false, P, true), esc_alt);
    steps three = {{0x01}, {0x81}, {0x01}, {0x81}, {0x01}, {0x81}};
    // Three Esc presses in a row stay three keys and are not folded into Alt+Esc. The input is
    // marked as ended because the last ESC would otherwise still be waiting for a byte to follow.
    EXPECT_EQ(terminal::decode_all("\x1b\x1b\x1b", true, P, true), three);
}

// What waits decides how long to wait: a lone Esc briefly, a begun
// sequence long enough for a slow link, nothing not at all.
TEST(DecoderEscape, WaitsLongerOnceASequenceHasBegun) {
    terminal::input_decoder decoder;
    steps out;
    // -1 stands for nothing held rather than for a length of time, so it has to be told apart from
    // the real waits checked below.
    EXPECT_EQ(decoder.wait_ms(), -1);
    decoder.feed("\x1b", out);
    EXPECT_EQ(decoder.wait_ms(), terminal::input_decoder::ESCAPE_MS);
    decoder.feed("[", out);
    // The bracket turns a possible Esc key into a begun sequence. Giving up on it after the short
    // Esc wait would lose keys whose bytes arrive apart, so the wait must be more than ten times
    // as long, and the digit that follows must not shorten it again.
    EXPECT_GT(decoder.wait_ms(), 10 * terminal::input_decoder::ESCAPE_MS);
    decoder.feed("2", out);
    EXPECT_GT(decoder.wait_ms(), 10 * terminal::input_decoder::ESCAPE_MS);
    decoder.feed("~", out);
    // The tilde is the final byte, so the sequence is complete and nothing is left to wait for.
    EXPECT_EQ(decoder.wait_ms(), -1);
    steps insert = {{0xE0, 0x52}, {0xE0, 0xD2}};
    // The steps have been collected since the first feed, so this also shows that none of the
    // three unfinished stages gave a key: there is one Insert and no Esc before it.
    EXPECT_EQ(out, insert);
}

// A sequence whose rest comes after its wait is over: dropped whole,
// however late the rest, and nothing waits meanwhile; a byte that cannot
// belong to it stands for itself.
struct late_case {
    const char* what;
    // Must leave the decoder waiting, or the row stops at the check on wait_ms. It may not end
    // with a complete key.
    std::string before;
    // Arrives after the wait has been given up. Rows for a late sequence close it first and then
    // type a 2, whose steps 0x03 and 0x83 are the only ones expected.
    std::string after;
    steps want;
};

class LateRest : public testing::TestWithParam<late_case> {};

// The same vector collects steps before, during and after settle, so a row also fails if giving up
// turns the unfinished bytes into Esc, Alt or plain characters.
TEST_P(LateRest, IsNoKey) {
    const auto& c = GetParam();
    terminal::input_decoder decoder;
    steps got;
    decoder.feed(c.before, got);
    // Makes sure that the input really is pending. Otherwise the settle below would have nothing
    // to give up and the row would test ordinary typing.
    ASSERT_GT(decoder.wait_ms(), 0);
    decoder.settle(got);  // the wait is over
    // The decoder still has to remember that a sequence was cut short, in order to swallow its
    // rest, but that memory must not count as waiting.
    EXPECT_EQ(decoder.wait_ms(), -1);
    for (char byte : c.after) decoder.feed(std::string_view(&byte, 1), got);
    EXPECT_EQ(got, c.want);
}

// In the first row 1, ; and 5 can still belong to the sequence and vanish, A is its final byte and
// vanishes too, and the 2 after it is a key again. Enter and ESC cannot be part of a sequence, so
// they end the dropping at once and are decoded themselves: Enter gives 0x1C and 0x9C, and ESC
// starts the Down key.
INSTANTIATE_TEST_SUITE_P(
    Table, LateRest,
    testing::Values(late_case{"ctrl up after esc bracket",
                              "\x1b[",
                              "1;5A"
                              "2",
                              {{0x03}, {0x83}}},
                    late_case{"ctrl up after its parameters",
                              "\x1b[1;",
                              "5A"
                              "2",
                              {{0x03}, {0x83}}},
                    late_case{"ss3 key",
                              "\x1bO",
                              "u"
                              "2",
                              {{0x03}, {0x83}}},
                    late_case{"qterminal keypad 5",
                              "\x1b[O",
                              "E"
                              "2",
                              {{0x03}, {0x83}}},
                    late_case{"rxvt shift home",
                              "\x1b[7",
                              "$"
                              "2",
                              {{0x03}, {0x83}}},
                    late_case{"enter breaks it off", "\x1b[1", "\r", {{0x1C}, {0x9C}}},
                    late_case{"a new sequence breaks it off",
                              "\x1b[1",
                              "\x1b[B",
                              {{0xE0, 0x50}, {0xE0, 0xD0}}}),
    scenario::case_name());

// Keys as the terminal's own description names them: terminfo's entry for
// TERM, read as the program reads it.
struct terminal_case {
    const char* what;
    // The name of a terminfo entry, which has to be present on the machine that runs the test.
    const char* term;
    std::string input;
    steps want;
};

class TerminalKeys : public testing::TestWithParam<terminal_case> {};

TEST_P(TerminalKeys, AsItsDescriptionSays) {
    const auto& c = GetParam();
    // Stops the row if the entry cannot be loaded, since the key strings read next would then not
    // describe this terminal.
    ASSERT_TRUE(terminal::load_terminfo(c.term));
    // Loading, reading and unloading work on one shared entry, as no handle is passed between
    // them, so the order matters. The keys are used after the entry is unloaded and must not
    // depend on it any longer.
    auto keys = terminal::terminal_keys_from(terminal::function_key_strings());
    terminal::unload_terminfo();
    EXPECT_EQ(terminal::decode_all(c.input, false, P, true, keys), c.want);
    // Gets the same keys as the call above, so the strings learned from terminfo have to be
    // recognised when they come in pieces too.
    terminal::input_decoder decoder(P, keys);
    steps got;
    for (char byte : c.input) decoder.feed(std::string_view(&byte, 1), got);
    EXPECT_EQ(got, c.want);
}

// Named because ESC O P means this key on PuTTY and the Linux console but F1 on xterm; the rows
// for it differ just in the terminal and in which of these two constants they expect.
const steps NUM_LOCK = {{0x45}, {0xC5}};
const steps F1 = {{0x3B}, {0xBB}};

// The last row shows what the Linux entry changes. Without a key that starts with ESC [ [, the
// second bracket is a final byte, so those three bytes are dropped as an unknown sequence and the
// A is typed as a capital: Shift 0x2A with 0x1E. With the Linux entry the same four bytes are F1.
INSTANTIATE_TEST_SUITE_P(
    Table, TerminalKeys,
    testing::Values(
        // PuTTY's keypad: the VT100's PF1-PF4 on top, the comma's place +.
        terminal_case{"putty num lock", "putty", "\x1bOP", NUM_LOCK},
        terminal_case{"putty keypad slash", "putty", "\x1bOQ", {{0xE0, 0x35}, {0xE0, 0xB5}}},
        terminal_case{"putty keypad star", "putty", "\x1bOR", {{0x37}, {0xB7}}},
        terminal_case{"putty keypad minus", "putty-256color", "\x1bOS", {{0x4A}, {0xCA}}},
        terminal_case{"putty keypad plus", "putty", "\x1bOl", {{0x4E}, {0xCE}}},
        terminal_case{"putty f1", "putty", "\x1b[11~", F1},
        // The Linux console: F1-F5 after ESC [ [, its keypad as PuTTY's.
        terminal_case{"linux f1", "linux", "\x1b[[A", F1},
        terminal_case{"linux f5 then a digit",
                      "linux",
                      "\x1b[[E"
                      "1",
                      {{0x3F}, {0xBF}, {0x02}, {0x82}}},
        terminal_case{"linux alt f2", "linux", "\x1b\x1b[[B", {{0x38}, {0x3C}, {0xBC, 0xB8}}},
        terminal_case{"linux function key broken off", "linux", "\x1b[[\r", {{0x1C}, {0x9C}}},
        terminal_case{"linux num lock", "linux", "\x1bOP", NUM_LOCK},
        // xterm names SS3 P its F1, and has no ESC [ [ keys.
        terminal_case{"xterm f1", "xterm-256color", "\x1bOP", F1},
        terminal_case{"xterm esc bracket bracket a",
                      "xterm-256color",
                      "\x1b[[A",
                      {{0x2A, 0x1E}, {0x9E, 0xAA}}}),
    scenario::case_name());

// The answer to the keyboard-protocol query is taken out of the input, in
// whatever pieces it comes; what only starts like one is held no longer
// than an answer can be, and reaches the decoder.
struct answer_case {
    const char* what;
    std::string input;
    // How many bytes go into one take. It must not be zero, as the loop in the test advances by
    // it.
    std::size_t read_size;
    // What the answer says about the protocol, which is separate from whether an answer came:
    // after the input the asking is over in the rows that expect false as well.
    bool kitty;
    steps want;  // the keys of what is let through
};

class QueryAnswers : public testing::TestWithParam<answer_case> {};

// Input passes through the answer filter first and the decoder second, as one chain. Bytes that
// the filter wrongly let through or swallowed therefore show up as a difference in the keys.
TEST_P(QueryAnswers, TakenOutHeldBoundedly) {
    const auto& c = GetParam();
    terminal::query_answers answers;
    // Comes before the first take, so that the filter is already looking for an answer when the
    // input starts.
    answers.ask();
    terminal::input_decoder decoder;
    steps got;
    for (std::size_t at = 0; at < c.input.size(); at += c.read_size) {
        decoder.feed(answers.take(c.input.substr(at, c.read_size)), got);
        // Checked after each read and not just at the end, as the held bytes could grow large in
        // between and be let go later. It asserts so that a failing row stops at the first offset
        // instead of repeating the failure for thousands of reads.
        ASSERT_LT(answers.held().size(), terminal::query_answers::MAX_ANSWER) << "at " << at;
    }
    // Holds for every row because each input contains the device attributes reply, the one ending
    // in c, which closes the exchange.
    EXPECT_FALSE(answers.asking());
    EXPECT_EQ(answers.kitty(), c.kitty);
    EXPECT_EQ(got, c.want);
}

// Two replies in a row: the kitty flags, ending in u, and the device attributes, ending in c.
// Terminals commonly answer the second query even if they do not know the first, so the second
// reply arriving alone means no, as in the row that expects false.
const std::string ANSWER_YES = "\x1b[?1u\x1b[?62;22c";
const steps KEY_K = {{0x25}, {0xA5}};

// In the no row the reply sits between two k keys, and both must survive. In the last two rows the
// opening looks like an answer but the digits run too long, so it is passed on and the decoder
// drops it as overlong. The one closed by c must not be taken for the device attributes reply, or
// asking would end with no before the real answer came.
INSTANTIATE_TEST_SUITE_P(
    Table, QueryAnswers,
    testing::Values(
        answer_case{"yes then a key", ANSWER_YES + "k", 256, true, KEY_K},
        answer_case{"yes one byte per read", ANSWER_YES + "k", 1, true, KEY_K},
        answer_case{"no", "k\x1b[?62;22ck", 256, false, {{0x25}, {0xA5}, {0x25}, {0xA5}}},
        answer_case{
            "up before the answer", "\x1b[A" + ANSWER_YES, 1, true, {{0xE0, 0x48}, {0xE0, 0xC8}}},
        answer_case{"mebibyte of digits after esc bracket question mark",
                    "\x1b[?" + MEGA_DIGITS + "u" + ANSWER_YES + "k", 256, true, KEY_K},
        answer_case{"digits one byte per read",
                    "\x1b[?" + MEGA_DIGITS.substr(0, 5000) + "c" + ANSWER_YES + "k", 1, true,
                    KEY_K}),
    scenario::case_name());

// These bytes are PC scan codes already, so they just need cutting into steps. 0xE0 binds to the
// byte after it and any other byte here stands alone: 1 + 2 + 2 + 1 bytes make the four steps. The
// final 0xE0 is neither reported nor counted, so it can be put in front of the next read.
TEST(ConsoleRawInput, OneStepPerKeyEvent) {
    std::size_t consumed = 0;
    auto got = terminal::split_scan_codes(std::string("\x2a\xe0\x48\xe0\xc8\xaa\xe0", 7), consumed);
    steps want = {{0x2A}, {0xE0, 0x48}, {0xE0, 0xC8}, {0xAA}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(consumed, 6u);  // the lone E0 waits for its second byte
}

}  // namespace
