// Scenario scripts: keys in; screens, cursor, exit status and ball.cfg out.
// The same files run on the modeled PC here and on DOSBox for SETUP.COM.
//
//   # comment
//   type 2jk             characters, each key pressed and released
//   start                everything above is typed before the program starts
//   press LSHIFT         one key down (names as in physical_keys.cpp)
//   release LSHIFT
//   tap UP               press and release
//   tap ALT+n            press ALT, tap n, release ALT
//   repeat y             one more make code of a held key (auto-repeat)
//   bytes E0 2A E0 48    raw bytes, all at once
//   burst 2jk            terminal bytes that arrive in one read, through the
//                        terminal's decoder (plain terminal): \e Esc, \r, \t,
//                        \s space, \xHH any byte, \\ a backslash. All of
//                        them have reached the program at once: a question
//                        whether keys wait sees every one. Above start: typed
//                        before the program started, waiting in the terminal.
//   screen               followed by 25 lines "|<row text>"
//   screen held          the same, checked with the keys pressed above still
//                        down: a DOS machine that repeats held keys itself
//                        holds them a while, the screen read before and after
//                        (a "repeat" stands for its own repeats there)
//   cursor hidden | cursor visible COLUMN ROW
//   file 01 00 00 ...    ball.cfg holds exactly these bytes
//   file NAME 01 ...     the file NAME holds exactly these bytes
//   exit N               the program's exit status
//   only-model           the script needs the model (faults, file setups)
//   only-dosbox          the script needs DOS (a disk DOS sees, reasons only DOS gives)
//   before ball.cfg HEX... | before ball.cfg read-only HEX... | before ball.cfg directory
//   fault create-denied | fault disk-full | fault write-fails | fault close-fails
//   disk full            the disk has no free cluster left (DOSBox: a full floppy)
//   disk root-full       the root directory has no free entry (DOSBox: a floppy)
//   disk root-one-free   the root directory has one free entry (DOSBox: a floppy)
//   directory NAME...    the current directory holds exactly these names
//   codepage 850         DOS shows code page 850 (above start; DOSBox: KEYB GR)
//
// Every make or break of a key is one step; the program receives the next
// step only when it waits for input, as a person types while it runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/model/physical_keys.h"

namespace scenario {

struct directive {
    int line = 0;
    std::string verb;
    std::vector<std::string> words;
    std::vector<std::string> screen;  // for "screen": the 25 expected rows
};

struct script {
    std::string name;
    std::vector<directive> before_start;
    std::vector<directive> body;
    bool only_model = false;
    bool only_dosbox = false;
};

script parse(const std::string& name, const std::string& text);
script load(const std::string& path);

// The presses and releases of one input directive (type, press, release,
// tap, repeat), in order; empty for anything else.
struct key_action {
    bool press;
    model::physical_key key;
};
std::vector<key_action> key_actions(const directive& d);

// Hexadecimal byte words ("0A", "E0") from `from` on, and bytes back as
// such words.
std::vector<uint8_t> hex_bytes(const std::vector<std::string>& words, std::size_t from = 0);

// The file a "file" directive checks (ball.cfg unless it names one) and
// the bytes it expects there.
std::string file_name(const directive& d);
std::vector<uint8_t> file_bytes(const directive& d);
std::string hex_text(const std::vector<uint8_t>& bytes);

// Input steps of one input directive (bytes, or one step per key action),
// or empty for a check.
std::vector<std::vector<uint8_t>> input_steps(const directive& d);

// The terminal bytes of a burst, and the steps the terminal's decoder makes
// of them, Esc and a key right after it being Alt+key (the prompts) or two
// keys (a capture).
std::string burst_bytes(const directive& d);
std::vector<std::vector<uint8_t>> burst_steps(const std::string& terminal_bytes,
                                              bool escape_is_alt);
std::vector<std::vector<uint8_t>> burst_steps(const directive& d, bool escape_is_alt);

}  // namespace scenario
