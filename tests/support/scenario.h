// Scenario scripts: keys in; screens, cursor, exit status and ball.cfg out.
// The same files run on the modeled PC and on every DOS machine.
//
//   # comment
//   type 2jk             characters, each key pressed and released
//   start                everything above is typed before the program starts
//   press LSHIFT         one key down (names as in physical_keys.h)
//   release LSHIFT
//   tap UP               press and release
//   tap ALT+n            press ALT, tap n, release ALT
//   repeat y             one more make code of a held key (auto-repeat)
//   break                Ctrl-Break: Ctrl held over Pause, all at once, a
//                        break request that DOS acts on. The model's BIOS
//                        makes none of it, so a script with it names its
//                        DOS machines with "only", and no step after it is
//                        held to the model's states.
//   bytes E0 2A E0 48    raw bytes, all at once
//   burst 2jk            terminal bytes that arrive in one read, through the
//                        terminal's decoder (plain terminal): \e Esc, \r, \t,
//                        \s space, \xHH any byte, \\ a backslash. All of
//                        them have reached the program at once: a question
//                        whether keys wait sees every one. Above start: typed
//                        before the program started, waiting in the terminal.
//   screen               the whole screen, followed by the rows that are not
//                        blank, each "ROW|text" (ROW 1-25); a row not named
//                        must be blank, so "screen" alone is an empty screen.
//   box PROMPT |UP   |LEFT |RIGHT|DOWN |FIRE |
//                        among a screen's rows: the remap box (rows 3-22, as
//                        remap_box.txt beside the scripts draws it) with this
//                        prompt and these five-cell key labels
//   screen held          the same, checked with the keys pressed above still
//                        down: a DOS machine that repeats held keys itself
//                        holds them a while, the screen read before and after
//                        (a "repeat" stands for its own repeats there)
//   cursor hidden | cursor visible COLUMN ROW
//   file 01 00 00 ...    ball.cfg holds exactly these bytes
//   file NAME 01 ...     the file NAME holds exactly these bytes
//   exit N               the program's exit status
//   directory NAME...    the current directory holds exactly these names
//   only MACHINE...      the script runs only on these machines: model, DOS
//                        (every DOS machine), DOSBox, FreeDOS, DOSBox-X
//   before ball.cfg HEX... | before ball.cfg read-only HEX... | before ball.cfg directory
//   fault create-denied | fault disk-full | fault write-fails | fault close-fails
//   disk full            the disk has no free cluster left (DOSBox: a full floppy)
//   disk root-full       the root directory has no free entry (DOSBox: a floppy)
//   disk root-one-free   the root directory has one free entry (DOSBox: a floppy)
//   codepage 850         DOS shows code page 850 (above start; DOSBox: KEYB GR)
//   hook NAME            a look inside the machine that its runner makes
//                        under this name (above start): the run prepared
//                        for it, DOS's part once the program has ended, and
//                        checks afterwards; a machine whose runner has no
//                        such hook skips the script
//
// Every make or break of a key is one step; the program receives the next
// step only when it waits for input, as a person types while it runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/model/physical_keys.h"

namespace scenario {

enum class verb : uint8_t {
    // Input.
    type,
    press,
    release,
    tap,
    repeat,
    ctrl_break,
    bytes,
    burst,
    // Checks.
    screen,
    cursor,
    file,
    exit,
    directory,
    // What the machine holds before the program starts (above start).
    before,
    fault,
    disk,
    codepage,
    hook,
};

// One make or break of a physical key.
struct key_action {
    bool press;
    model::physical_key key;
};

enum class before_kind : uint8_t { file, read_only_file, directory };

// One line of a script, its words read once.
struct directive {
    int line = 0;
    verb what = verb::type;
    std::vector<std::string> words;  // as written after the verb
    // type, press, release, tap, repeat, break: each make and break in
    // order.
    std::vector<key_action> keys;
    // bytes: the raw bytes; file, before: the file's bytes.
    std::vector<uint8_t> bytes;
    // burst: the terminal's bytes; file, before: the file's name; fault,
    // disk: which; hook: its name.
    std::string text;
    // screen: the 25 expected rows; held: checked with keys still down.
    std::vector<std::string> screen;
    bool held = false;
    // cursor: shown, and where (1-based; 0 when not said).
    bool visible = false;
    int column = 0;
    int row = 0;
    // exit: the status; codepage: the code page.
    int number = 0;
    // directory: the names expected.
    std::vector<std::string> names;
    // before: what stands there.
    before_kind kind = before_kind::file;

    bool is_input() const { return what <= verb::burst; }
};

struct script {
    std::string name;
    std::vector<directive> before_start;
    std::vector<directive> body;
    // The machines named by "only" (as written there); empty for all.
    std::vector<std::string> only;

    // Whether the script runs on the machine so named ("model", "DOSBox",
    // "FreeDOS", "DOSBox-X"; a machine's variant, "DOSBox-X 286", as the
    // machine): every DOS machine takes "DOS". Asked of "DOS" itself:
    // whether it runs on any DOS machine.
    bool runs_on(const std::string& machine) const;
};

// `remap_box` is remap_box.txt's text, for scripts that draw the box.
script parse(const std::string& name, const std::string& text, const std::string& remap_box = "");
// A script file; the box from remap_box.txt in the same folder.
script load(const std::string& path);
// Every script (*.scn) in a folder, sorted by name.
std::vector<std::string> script_files(const std::string& folder);

// Hexadecimal byte words ("0A", "E0") from `from` on, and bytes back as
// such words.
std::vector<uint8_t> hex_bytes(const std::vector<std::string>& words, std::size_t from = 0);
std::string hex_text(const std::vector<uint8_t>& bytes);

// Input steps of one input directive (bytes, or one step per key action),
// or empty for a check.
std::vector<std::vector<uint8_t>> input_steps(const directive& d);

// The steps the terminal's decoder makes of a burst's terminal bytes, Esc
// and a key right after it being Alt+key (the prompts) or two keys (a
// capture).
std::vector<std::vector<uint8_t>> burst_steps(const std::string& terminal_bytes,
                                              bool escape_is_alt);

// The keys a person types for the text, each pressed and released, Shift
// around those that need it (US layout); and those of one tap's chord
// ("ALT+n").
std::vector<key_action> typed_keys(const std::string& text);
std::vector<key_action> tapped_keys(const std::string& chord);

}  // namespace scenario
