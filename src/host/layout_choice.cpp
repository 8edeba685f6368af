/*
 * Settles the layout by asking one source after another and stopping at the first that gives one.
 * Names from the environment and the defaults file pass first_layout before compile_layout sees
 * them, while parse_layout_option checks the text it splits. A layout named by the option or the
 * environment that fails ends the search with an error; a defaults file that yields nothing usable
 * only moves it on, and from there the search always ends with a layout.
 */
#include "host/layout_choice.h"

#include <cstdlib>
#include <fstream>

namespace host {

namespace {

// Plain ASCII ranges, so the locale cannot widen the set; a dot, a slash or a comma makes the name
// fail.
bool is_name(std::string_view text, bool may_be_empty) {
    if (text.empty()) return may_be_empty;
    for (char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

// Options are names joined by ':' (group:option) and ','.
bool is_option_list(std::string_view text) {
    for (char c : text)
        if (!is_name(std::string_view(&c, 1), false) && c != ':' && c != ',') return false;
    return true;
}

std::string first_of(const std::string& list) {
    // Without a comma find gives npos and substr keeps the whole list. A variant list of ",dvorak"
    // gives an empty name: the first layout has no variant.
    return list.substr(0, list.find(','));
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string shown(const layout_names& names) {
    return names.variant.empty() ? names.layout : names.layout + ":" + names.variant;
}

// A value of a shell assignment as such files write it: bare, or in
// double or single quotes.
std::string unquoted(std::string value) {
    // Blanks and a CR go first, so that a closing quote is the last character when the pair is
    // compared. An unpaired quote stays in the value.
    auto end = value.find_last_not_of(" \t\r");
    value = end == std::string::npos ? "" : value.substr(0, end + 1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

bool parse_layout_option(std::string_view text, layout_names& names, std::string& error) {
    auto colon = text.find(':');
    names.layout = std::string(text.substr(0, colon));
    names.variant = colon == std::string_view::npos ? "" : std::string(text.substr(colon + 1));
    // The variant may be empty only without a colon: "de" passes, "de:" is refused, and so is
    // "us:a:b", whose variant "a:b" holds a colon.
    if (!is_name(names.layout, false) || !is_name(names.variant, colon == std::string_view::npos)) {
        error = "'" + std::string(text) + "' is no keyboard layout (LAYOUT or LAYOUT:VARIANT)";
        return false;
    }
    return true;
}

bool first_layout(layout_names& names) {
    names.layout = first_of(names.layout);
    names.variant = first_of(names.variant);
    return is_name(names.layout, false) && is_name(names.variant, true) &&
           is_name(names.rules, true) && is_name(names.model, true) &&
           is_option_list(names.options);
}

bool read_keyboard_defaults(const std::string& path, layout_names& names) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        // The '=' is itself no blank, so start is at most equals. For "=x" the key comes out
        // empty, as npos + 1 wraps to 0.
        auto start = line.find_first_not_of(" \t");
        std::string key = line.substr(start, equals - start);
        key = key.substr(0, key.find_last_not_of(" \t") + 1);
        std::string value = unquoted(line.substr(equals + 1));
        if (key == "XKBLAYOUT") names.layout = value;
        if (key == "XKBVARIANT") names.variant = value;
        if (key == "XKBMODEL") names.model = value;
        if (key == "XKBOPTIONS") names.options = value;
    }
    return !names.layout.empty();
}

bool choose_layout(const layout_names& option, const std::string& defaults_path,
                   chosen_layout& chosen, std::string& error) {
    auto take = [&](const layout_names& names, const std::string& from) {
        chosen.layout = compile_layout(names);
        chosen.from = from + " (" + shown(names) + ")";
        return chosen.layout != nullptr;
    };
    if (!option.layout.empty()) {
        if (take(option, "--layout")) return true;
        error = "XKB knows no keyboard layout '" + shown(option) + "'";
        return false;
    }
    layout_names from_env{env("XKB_DEFAULT_RULES"), env("XKB_DEFAULT_MODEL"),
                          env("XKB_DEFAULT_LAYOUT"), env("XKB_DEFAULT_VARIANT"),
                          env("XKB_DEFAULT_OPTIONS")};
    if (!from_env.layout.empty()) {
        // first_layout cuts the list down in place, so the full text is kept for the message.
        std::string given = from_env.layout;
        if (first_layout(from_env) && take(from_env, "XKB_DEFAULT_LAYOUT")) return true;
        error = "XKB knows no keyboard layout '" + given + "' (XKB_DEFAULT_LAYOUT)";
        return false;
    }
    if (auto layout = x_display_layout()) {
        chosen.layout = std::move(layout);
        chosen.from = "the X display " + env("DISPLAY");
        return true;
    }
    layout_names system;
    if (read_keyboard_defaults(defaults_path, system) && first_layout(system) &&
        take(system, defaults_path))
        return true;
    // If even this gives null, the pointer set below has a deleter that does nothing, because the
    // object us_layout() refers to is not the pointer's to free.
    if (take(layout_names{}, "the default")) return true;
    // No xkb-data: the PC's own US layout.
    chosen.layout =
        std::shared_ptr<const model::keyboard_layout>(&model::us_layout(), [](const auto*) {});
    chosen.from = "the built-in US layout";
    return true;
}

}  // namespace host
