#include "support/scenario.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "frontend/terminal/input_decoder.h"
#include "platform/model/physical_keys.h"

namespace scenario {

namespace {

[[noreturn]] void fail(const std::string& where, int line, const std::string& what) {
    throw std::runtime_error(where + ":" + std::to_string(line) + ": " + what);
}

std::vector<std::string> split(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

model::physical_key key_named(const std::string& name) {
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

}  // namespace

std::vector<key_action> key_actions(const directive& d) {
    std::vector<key_action> actions;
    auto press = [&](const model::physical_key& key) { actions.push_back({true, key}); };
    auto release = [&](const model::physical_key& key) { actions.push_back({false, key}); };
    if (d.verb == "type") {
        for (const auto& word : d.words) {
            for (char c : word) {
                auto typed = model::key_for_char(c);
                if (!typed) throw std::runtime_error(std::string("cannot type ") + c);
                if (typed->shifted) press(key_named("LSHIFT"));
                press(typed->key);
                release(typed->key);
                if (typed->shifted) release(key_named("LSHIFT"));
            }
        }
    } else if (d.verb == "press" || d.verb == "repeat") {
        for (const auto& word : d.words) press(key_named(word));
    } else if (d.verb == "release") {
        for (const auto& word : d.words) release(key_named(word));
    } else if (d.verb == "tap") {
        for (const auto& word : d.words) {
            std::vector<model::physical_key> chord;
            std::size_t start = 0;
            for (std::size_t plus;
                 (plus = word.find('+', start)) != std::string::npos && plus > start;
                 start = plus + 1)
                chord.push_back(key_named(chord_key(word.substr(start, plus - start))));
            chord.push_back(key_named(chord_key(word.substr(start))));
            for (const auto& key : chord) press(key);
            for (auto it = chord.rbegin(); it != chord.rend(); ++it) release(*it);
        }
    }
    return actions;
}

std::vector<uint8_t> hex_bytes(const std::vector<std::string>& words, std::size_t from) {
    std::vector<uint8_t> bytes;
    for (std::size_t i = from; i < words.size(); ++i)
        bytes.push_back(static_cast<uint8_t>(std::stoul(words[i], nullptr, 16)));
    return bytes;
}

namespace {
bool names_file(const directive& d) {
    if (d.words.empty()) return false;
    const std::string& w = d.words[0];
    return w.size() != 2 || !std::isxdigit(static_cast<unsigned char>(w[0])) ||
           !std::isxdigit(static_cast<unsigned char>(w[1]));
}
}  // namespace

std::string file_name(const directive& d) {
    return names_file(d) ? d.words[0] : "ball.cfg";
}

std::vector<uint8_t> file_bytes(const directive& d) {
    return hex_bytes(d.words, names_file(d) ? 1 : 0);
}

std::string hex_text(const std::vector<uint8_t>& bytes) {
    std::string out;
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%s%02X", out.empty() ? "" : " ", b);
        out += buf;
    }
    return out;
}

std::string burst_bytes(const directive& d) {
    std::string text, bytes;
    for (const auto& word : d.words) text += (text.empty() ? "" : " ") + word;
    for (std::size_t i = 0; i < text.size(); ++i) {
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
            bytes += static_cast<char>(std::stoul(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            bytes += c;
    }
    return bytes;
}

std::vector<std::vector<uint8_t>> burst_steps(const std::string& terminal_bytes,
                                              bool escape_is_alt) {
    auto steps =
        terminal::decode_all(terminal_bytes, true, terminal::protocol::plain, escape_is_alt);
    std::erase_if(steps, [](const auto& s) { return s.empty(); });
    return steps;
}

std::vector<std::vector<uint8_t>> burst_steps(const directive& d, bool escape_is_alt) {
    return burst_steps(burst_bytes(d), escape_is_alt);
}

std::vector<std::vector<uint8_t>> input_steps(const directive& d) {
    std::vector<std::vector<uint8_t>> steps;
    if (d.verb == "burst") return burst_steps(d, true);
    if (d.verb == "bytes") steps.push_back(hex_bytes(d.words));
    for (const auto& action : key_actions(d))
        steps.push_back(action.press ? model::make_bytes(action.key)
                                     : model::break_bytes(action.key));
    return steps;
}

script parse(const std::string& name, const std::string& text) {
    script result;
    result.name = name;
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    bool started = false;
    static const std::vector<std::string> known = {
        "type",       "press",       "release", "tap",    "repeat",  "bytes", "screen",
        "cursor",     "file",        "exit",    "before", "fault",   "disk",  "directory",
        "only-model", "only-dosbox", "start",   "burst",  "codepage"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        auto words = split(line);
        if (words.empty() || words[0][0] == '#') continue;
        directive d;
        d.line = static_cast<int>(i + 1);
        d.verb = words[0];
        d.words.assign(words.begin() + 1, words.end());
        bool is_known = false;
        for (const auto& k : known) is_known = is_known || k == d.verb;
        if (!is_known) fail(name, d.line, "unknown directive " + d.verb);

        if (d.verb == "start") {
            started = true;
            continue;
        }
        if (d.verb == "only-model" || d.verb == "only-dosbox") {
            (d.verb == "only-model" ? result.only_model : result.only_dosbox) = true;
            continue;
        }
        if (d.verb == "screen") {
            for (int row = 0; row < 25; ++row) {
                ++i;
                if (i >= lines.size() || lines[i].empty() || lines[i][0] != '|')
                    fail(name, d.line, "a screen needs 25 lines that start with |");
                std::string text = lines[i].substr(1);
                text.erase(text.find_last_not_of(' ') + 1);
                d.screen.push_back(text);
            }
        }
        input_steps(d);  // reject unknown key names now, with the line number
        (started ? result.body : result.before_start).push_back(std::move(d));
    }
    return result;
}

script load(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    std::string name = path.substr(path.find_last_of('/') + 1);
    return parse(name, text.str());
}

}  // namespace scenario
