/*
 * Turns the text of a scenario script into directives a driver can carry out, and turns their keys
 * and bytes into the input steps the program receives. Loading reads the script and the box
 * template beside it; parsing then takes one line at a time, finds its verb, fills the directive's
 * fields from its words, and lets a screen directive swallow the row lines below it. Directives go
 * to one of two lists, split by the start line. Bad input ends in an exception, which parsing puts
 * into the form name:line: what.
 */
#include "support/scenario.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "frontend/terminal/input_decoder.h"
#include "platform/model/physical_keys.h"

namespace scenario {

namespace {

constexpr int ROWS = 25;

[[noreturn]] void fail(const std::string& where, int line, const std::string& what) {
    // parse() recognizes this "name:line: " prefix and passes such an error on unchanged, so the
    // two must keep the same form.
    throw std::runtime_error(where + ":" + std::to_string(line) + ": " + what);
}

std::vector<std::string> split(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

model::physical_key key_named(const std::string& name) {
    // The error carries no place in the script; parse() adds the line when it catches it.
    auto key = model::key_by_name(name);
    if (!key) throw std::runtime_error("no key named " + name);
    return *key;
}

// In a chord, ALT, CTRL and SHIFT stand for the left-hand keys.
std::string chord_key(const std::string& name) {
    if (name == "ALT") return "LALT";
    if (name == "CTRL") return "LCTRL";
    if (name == "SHIFT") return "LSHIFT";
    return name;
}

struct verb_name {
    const char* name;
    verb what;
};
// The words start and only are missing here because parse() handles them before it looks a verb
// up.
constexpr verb_name VERBS[] = {
    {"type", verb::type},         {"press", verb::press},   {"release", verb::release},
    {"tap", verb::tap},           {"repeat", verb::repeat}, {"bytes", verb::bytes},
    {"burst", verb::burst},       {"screen", verb::screen}, {"cursor", verb::cursor},
    {"file", verb::file},         {"exit", verb::exit},     {"directory", verb::directory},
    {"before", verb::before},     {"fault", verb::fault},   {"disk", verb::disk},
    {"codepage", verb::codepage}, {"hook", verb::hook},     {"break", verb::ctrl_break},
};

// The terminal bytes a burst's words stand for.
std::string terminal_bytes(const std::vector<std::string>& words) {
    std::string text, bytes;
    // The words were split at blanks, so a run of blanks comes back as a single one; a script
    // writes \s for each blank that has to survive.
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing to escape and stands for itself.
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
            continue;
        }
        char c = text[++i];
        if (c == 'e')
            bytes += '\x1b';
        else if (c == 'r')
            bytes += '\r';
        else if (c == 't')
            bytes += '\t';
        else if (c == 's')
            bytes += ' ';
        else if (c == 'x' && i + 2 < text.size() + 1) {
            // The two characters after the x are the byte, so \x1b gives the same byte as \e; the
            // index then moves past both.
            bytes += static_cast<char>(std::stoul(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            bytes += c;
    }
    return bytes;
}

bool is_hex_byte(const std::string& w) {
    // Exactly two digits count: "0A" is a byte, "A" and "00A" are not. The file directive also
    // uses this to tell a file name from contents.
    return w.size() == 2 && std::isxdigit(static_cast<unsigned char>(w[0])) &&
           std::isxdigit(static_cast<unsigned char>(w[1]));
}

// The text's code points, each as its UTF-8 bytes.
std::vector<std::string> code_points(const std::string& text) {
    std::vector<std::string> points;
    // A UTF-8 continuation byte has 10 as its top bits and joins the character before it: C3 A9
    // becomes one entry of two bytes. Cells can then be counted as entries. A continuation byte
    // with nothing before it gets an entry of its own.
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80 && !points.empty())
            points.back() += static_cast<char>(c);
        else
            points.emplace_back(1, static_cast<char>(c));
    }
    return points;
}

std::string trimmed(std::string text) {
    // For a text of blanks only, find_last_not_of gives npos, npos + 1 wraps to 0 and everything
    // is erased; the min() below then keeps the start of the erased range inside the empty text.
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
    return text;
}

// A screen's rows: "ROW|text" puts one; "box ..." puts the remap box's.
class screen_builder {
  public:
    screen_builder(const std::string& where, const std::string& remap_box)
        : where_(where), box_(remap_box) {}

    // False when the line is not one of a screen's rows.
    bool take(const std::string& line, int line_number, std::vector<std::string>& rows) {
        // A row line has only digits before its first bar, and at least one, so "|text" is not a
        // row; bars further on belong to the text. The caller must pass rows already sized to
        // ROWS.
        std::size_t bar = line.find('|');
        if (bar != std::string::npos && bar > 0 &&
            std::all_of(line.begin(), line.begin() + static_cast<long>(bar),
                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            int row = std::stoi(line.substr(0, bar));
            if (row < 1 || row > ROWS) fail(where_, line_number, "no row " + std::to_string(row));
            std::string text = line.substr(bar + 1);
            // Trailing blanks are dropped, so a row of blanks equals a row the script leaves out.
            text.erase(text.find_last_not_of(' ') + 1);
            // Scripts count rows from 1, the vector from 0: "3|text" lands in rows[2].
            rows[row - 1] = text;
            return true;
        }
        if (line.rfind("box ", 0) == 0) {
            draw_box(line.substr(4), line_number, rows);
            return true;
        }
        return false;
    }

  private:
    // remap_box.txt holds the box's rows with its prompt's cells marked @
    // and each key label's five cells by the digit of its slot (1 up to 5).
    void draw_box(const std::string& args, int line_number, std::vector<std::string>& rows) {
        if (box_.empty()) fail(where_, line_number, "no remap_box.txt beside the script");
        std::size_t bar = args.find('|');
        if (bar == std::string::npos || args.back() != '|')
            fail(where_, line_number, "a box is: box PROMPT |UP   |LEFT |RIGHT|DOWN |FIRE |");
        auto prompt = code_points(trimmed(args.substr(0, bar)));
        std::vector<std::vector<std::string>> labels;
        // Each piece that ends at a bar is a label. The closing bar checked above is what makes
        // the last label count; without it only four would be found.
        for (std::size_t from = bar + 1, to; (to = args.find('|', from)) != std::string::npos;
             from = to + 1)
            labels.push_back(code_points(args.substr(from, to - from)));
        if (labels.size() != 5 ||
            std::any_of(labels.begin(), labels.end(), [](const auto& l) { return l.size() != 5; }))
            fail(where_, line_number, "a box needs five labels of five cells each");
        // The template is read by a second builder that has no box of its own, so a box line
        // inside the template fails instead of drawing itself again.
        screen_builder template_rows(where_ + " (remap_box.txt)", "");
        std::vector<std::string> box(ROWS);
        std::istringstream in(box_);
        int template_line = 0;
        for (std::string line; std::getline(in, line);) {
            ++template_line;
            if (line.empty() || line[0] == '#') continue;
            if (!template_rows.take(line, template_line, box))
                fail(where_, line_number,
                     "remap_box.txt:" + std::to_string(template_line) + ": not a row");
        }
        for (int r = 0; r < ROWS; ++r) {
            // Rows the template leaves empty keep what earlier lines of the script put there; the
            // others are replaced whole, not merged.
            if (box[r].empty()) continue;
            std::string filled;
            // The counters start again on each row, so a prompt is laid out within one row, and
            // labels spread over several rows would repeat from their first cell.
            std::size_t prompt_cell = 0, label_cell[5] = {};
            for (const auto& cell : code_points(box[r])) {
                if (cell == "@") {
                    // A prompt shorter than its marked cells is filled up with blanks.
                    filled += prompt_cell < prompt.size() ? prompt[prompt_cell] : " ";
                    ++prompt_cell;
                } else if (cell[0] >= '1' && cell[0] <= '5') {
                    // Any digit from 1 to 5 in the template is a label cell, even in fixed text.
                    // With the label "RIGHT" in slot 3, the cells 33333 become R, I, G, H, T in
                    // turn. The template must mark at most five cells per slot in a row, as a
                    // label has no more.
                    int slot = cell[0] - '1';
                    filled += labels[slot][label_cell[slot]++];
                } else {
                    filled += cell;
                }
            }
            // Rows without prompt cells are exempt, since there the count stays 0 whatever the
            // prompt's length.
            if (prompt_cell != 0 && prompt.size() > prompt_cell)
                fail(where_, line_number, "the prompt is wider than the box's");
            filled.erase(filled.find_last_not_of(' ') + 1);
            rows[r] = filled;
        }
    }

    std::string where_;
    std::string box_;
};

// Fills the fields that belong to the directive's verb from its words; d.line must be set already,
// because the errors name it. Errors from the helpers and from number conversion leave here
// without a place and get one in parse().
void read_words(const std::string& where, directive& d) {
    const auto& w = d.words;
    auto need = [&](bool ok, const char* form) {
        if (!ok) fail(where, d.line, std::string("expected ") + form);
    };
    switch (d.what) {
        case verb::type:
            // Nothing is typed between words: "type a b" types the same keys as "type ab".
            for (const auto& word : w) {
                auto keys = typed_keys(word);
                d.keys.insert(d.keys.end(), keys.begin(), keys.end());
            }
            break;
        case verb::press:
        case verb::repeat:
            // Only presses are recorded, so the keys stay down until a release names them; repeat
            // yields the same press again with no release between.
            for (const auto& word : w) d.keys.push_back({true, key_named(word)});
            break;
        case verb::release:
            for (const auto& word : w) d.keys.push_back({false, key_named(word)});
            break;
        case verb::tap:
            // Each word is one complete chord, released before the next word's keys go down.
            for (const auto& word : w) {
                auto keys = tapped_keys(word);
                d.keys.insert(d.keys.end(), keys.begin(), keys.end());
            }
            break;
        case verb::ctrl_break:
            need(w.empty(), "break alone");
            d.keys = tapped_keys("CTRL+PAUSE");
            break;
        case verb::bytes:
            d.bytes = hex_bytes(w);
            break;
        case verb::burst:
            d.text = terminal_bytes(w);
            break;
        case verb::screen:
            need(w.empty() || (w.size() == 1 && w[0] == "held"), "screen or screen held");
            d.held = !w.empty();
            break;
        case verb::cursor:
            need(!w.empty() && (w[0] == "hidden" || w[0] == "visible"),
                 "cursor hidden or cursor visible COLUMN ROW");
            d.visible = w[0] == "visible";
            // The position is taken only when both numbers are given; otherwise column and row
            // keep the directive's initial values.
            if (d.visible && w.size() == 3) {
                d.column = std::stoi(w[1]);
                d.row = std::stoi(w[2]);
            }
            break;
        case verb::file:
            // The name is optional. "file 01 02" means ball.cfg holding two bytes, "file a.txt 01"
            // means a.txt holding one, and "file" alone means ball.cfg with no bytes. A name that
            // is itself two hexadecimal digits would be read as contents.
            if (!w.empty() && !is_hex_byte(w[0])) {
                d.text = w[0];
                d.bytes = hex_bytes(w, 1);
            } else {
                d.text = "ball.cfg";
                d.bytes = hex_bytes(w);
            }
            break;
        case verb::exit:
            need(w.size() == 1, "exit STATUS");
            d.number = std::stoi(w[0]);
            break;
        case verb::directory:
            d.names = w;
            // Sorting makes the order in which the script lists the names irrelevant.
            std::sort(d.names.begin(), d.names.end());
            break;
        case verb::before:
            need(!w.empty(), "before NAME ...");
            // Unlike in the file directive, the first word is the name here whatever it looks
            // like, and the bytes start after it, or after the word read-only.
            d.text = w[0];
            if (w.size() > 1 && w[1] == "directory") {
                d.kind = before_kind::directory;
            } else if (w.size() > 1 && w[1] == "read-only") {
                d.kind = before_kind::read_only_file;
                d.bytes = hex_bytes(w, 2);
            } else {
                d.bytes = hex_bytes(w, 1);
            }
            break;
        case verb::fault:
            need(w.size() == 1 && (w[0] == "create-denied" || w[0] == "disk-full" ||
                                   w[0] == "write-fails" || w[0] == "close-fails"),
                 "fault create-denied, disk-full, write-fails or close-fails");
            d.text = w[0];
            break;
        case verb::disk:
            need(w.size() == 1 && (w[0] == "full" || w[0] == "root-full" ||
                                   w[0] == "root-one-free" || w[0] == "cdrom"),
                 "disk full, root-full, root-one-free or cdrom");
            d.text = w[0];
            break;
        case verb::codepage:
            need(w.size() == 1, "codepage NUMBER");
            d.number = std::stoi(w[0]);
            break;
        case verb::hook:
            need(w.size() == 1, "hook NAME");
            d.text = w[0];
            break;
    }
}

}  // namespace

bool script::runs_on(const std::string& machine) const {
    // A script without an only line runs on every machine.
    if (only.empty()) return true;
    // "DOS" as the machine asks whether some DOS machine is meant, so naming any machine other
    // than the model is enough.
    if (machine == "DOS")
        return std::any_of(only.begin(), only.end(),
                           [](const std::string& named) { return named != "model"; });
    return std::any_of(only.begin(), only.end(), [&](const std::string& named) {
        // A name also covers machines that continue it after a blank: "X" matches "X 5" but not
        // "X5". The name DOS covers everything except the model.
        return named == machine || machine.rfind(named + " ", 0) == 0 ||
               (named == "DOS" && machine != "model");
    });
}

std::vector<key_action> typed_keys(const std::string& text) {
    std::vector<key_action> keys;
    auto shift = key_named("LSHIFT");
    // Shift goes down and up again around each character that needs it, so "AB" gives eight
    // actions rather than six.
    for (char c : text) {
        auto typed = model::key_for_char(c);
        if (!typed) throw std::runtime_error(std::string("cannot type ") + c);
        if (typed->shifted) keys.push_back({true, shift});
        keys.push_back({true, typed->key});
        keys.push_back({false, typed->key});
        if (typed->shifted) keys.push_back({false, shift});
    }
    return keys;
}

std::vector<key_action> tapped_keys(const std::string& word) {
    std::vector<model::physical_key> chord;
    std::size_t start = 0;
    // Requiring plus > start keeps a plus sign that begins a piece as a key name: "CTRL++" splits
    // into CTRL and "+".
    for (std::size_t plus; (plus = word.find('+', start)) != std::string::npos && plus > start;
         start = plus + 1)
        chord.push_back(key_named(chord_key(word.substr(start, plus - start))));
    chord.push_back(key_named(chord_key(word.substr(start))));
    std::vector<key_action> keys;
    for (const auto& key : chord) keys.push_back({true, key});
    // Keys come up in the reverse of the order they went down, so in CTRL+PAUSE the modifier is
    // still held when PAUSE is released.
    for (auto it = chord.rbegin(); it != chord.rend(); ++it) keys.push_back({false, *it});
    return keys;
}

std::vector<uint8_t> hex_bytes(const std::vector<std::string>& words, std::size_t from) {
    std::vector<uint8_t> bytes;
    for (std::size_t i = from; i < words.size(); ++i) {
        // The check comes first because stoul alone would accept a word such as "1G" and stop at
        // the G.
        if (!is_hex_byte(words[i])) throw std::runtime_error("not a hexadecimal byte: " + words[i]);
        bytes.push_back(static_cast<uint8_t>(std::stoul(words[i], nullptr, 16)));
    }
    return bytes;
}

std::string hex_text(const std::vector<uint8_t>& bytes) {
    std::string out;
    // Room for a blank, two digits and the closing null; the blank comes before every byte but the
    // first, as in "1A 05".
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%s%02X", out.empty() ? "" : " ", b);
        out += buf;
    }
    return out;
}

std::vector<std::vector<uint8_t>> burst_steps(const std::string& terminal_bytes,
                                              bool escape_is_alt) {
    auto steps =
        terminal::decode_all(terminal_bytes, true, terminal::protocol::plain, escape_is_alt);
    // A group that decodes to no bytes gives the program nothing to receive, so it must not count
    // as a step.
    std::erase_if(steps, [](const auto& s) { return s.empty(); });
    return steps;
}

std::vector<std::vector<uint8_t>> input_steps(const directive& d) {
    std::vector<std::vector<uint8_t>> steps;
    if (d.what == verb::burst) return burst_steps(d.text, true);
    // All bytes of the directive form a single step, while each press and each release below is a
    // step of its own: "tap A" gives two. Directives that carry no input give none.
    if (d.what == verb::bytes) steps.push_back(d.bytes);
    for (const auto& action : d.keys)
        steps.push_back(action.press ? model::make_bytes(action.key)
                                     : model::break_bytes(action.key));
    return steps;
}

script parse(const std::string& name, const std::string& text, const std::string& remap_box) {
    script result;
    result.name = name;
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    screen_builder rows(name, remap_box);
    bool started = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto words = split(lines[i]);
        if (words.empty() || words[0][0] == '#') continue;
        int line = static_cast<int>(i + 1);
        if (words[0] == "start") {
            started = true;
            continue;
        }
        if (words[0] == "only") {
            // A later only line replaces an earlier one, and the line may stand before or after
            // start.
            result.only.assign(words.begin() + 1, words.end());
            continue;
        }
        directive d;
        d.line = line;
        auto known = std::find_if(std::begin(VERBS), std::end(VERBS),
                                  [&](const verb_name& v) { return words[0] == v.name; });
        if (known == std::end(VERBS)) fail(name, line, "unknown directive " + words[0]);
        d.what = known->what;
        d.words.assign(words.begin() + 1, words.end());
        try {
            read_words(name, d);
        } catch (const std::invalid_argument&) {
            fail(name, line, "a number expected");
        } catch (const std::runtime_error& e) {
            // An error from fail() already names its place; adding it again would show the name
            // and line twice.
            if (std::string(e.what()).rfind(name + ":", 0) == 0) throw;
            fail(name, line, e.what());
        }
        if (d.what == verb::screen) {
            d.screen.assign(ROWS, "");
            // Stops at the first line that is not a row and leaves it to the outer loop. A blank
            // or comment line therefore ends the screen too, and a row after it is reported as an
            // unknown directive.
            while (i + 1 < lines.size() &&
                   rows.take(lines[i + 1], static_cast<int>(i + 2), d.screen))
                ++i;
        }
        if (d.what == verb::ctrl_break && !started) fail(name, line, "break comes after start");
        (started ? result.body : result.before_start).push_back(std::move(d));
    }
    // This has to wait for the whole script, because an only line can come after the break it
    // permits.
    for (const auto& d : result.body)
        if (d.what == verb::ctrl_break && result.runs_on("model"))
            fail(name, d.line, "the model makes no Ctrl-Break: name the DOS machines with only");
    return result;
}

script load(const std::string& path) {
    auto read = [](const std::string& file, std::string& text) {
        std::ifstream in(file);
        if (!in) return false;
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
        return true;
    };
    std::string text, box;
    if (!read(path, text)) throw std::runtime_error("cannot read " + path);
    std::size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    // The template is optional and its absence is ignored here; box stays empty, and only a script
    // that draws a box fails.
    read(folder + "remap_box.txt", box);
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
    return parse(path.substr(slash + 1), text, box);
}

std::vector<std::string> script_files(const std::string& folder) {
    std::vector<std::string> files;
    // Looks at the folder itself, not at folders inside it; the order of directory entries is
    // unspecified, hence the sort.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".scn") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace scenario
