#include "frontend/terminal/terminfo.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace terminal {

bool load_terminfo(const char* name) {
    int error = 0;
    // Otherwise ncurses writes the size it finds (or its guess of 80x24)
    // over the description's lines# and cols#, which terminfo_number()
    // gives as written.
    use_env(FALSE);
    return setupterm(name, STDOUT_FILENO, &error) == OK;
}

int terminfo_number(const char* name) {
    if (cur_term == nullptr) return -1;
    int value = tigetnum(name);
    return value < 0 ? -1 : value;
}

void unload_terminfo() {
    if (cur_term != nullptr) del_curterm(cur_term);
    cur_term = nullptr;
}

std::string drop_padding(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '<') {
            std::size_t end = text.find('>', i + 2);
            if (end != std::string_view::npos &&
                text.find_first_not_of("0123456789.*/", i + 2) == end && end > i + 2) {
                i = end;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string terminfo_string(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return "";
    return drop_padding(value);
}

std::string terminfo_expand(const std::string& format, int first, int second) {
    if (format.empty()) return "";
    const char* value = tiparm(format.c_str(), first, second);
    return value == nullptr ? "" : drop_padding(value);
}

namespace {

// Whether the terminal honours the switch to its line-drawing set, by
// ncurses' rule: NCURSES_NO_UTF8_ACS, where set, says it does only if it
// is 0; else terminfo's U8 says it does not if it is 1 or more.
bool line_drawing_switch_kept() {
    if (const char* setting = std::getenv("NCURSES_NO_UTF8_ACS")) {
        char* end = nullptr;
        long value = std::strtol(setting, &end, 0);
        return end != setting && *end == '\0' && value == 0;
    }
    return tigetnum(const_cast<char*>("U8")) <= 0;
}

}  // namespace

std::array<std::string, 12> function_key_strings() {
    std::array<std::string, 12> keys;
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = terminfo_string(("kf" + std::to_string(i + 1)).c_str());
    return keys;
}

capabilities terminal_capabilities(charset chars) {
    capabilities caps;
    caps.expand = &terminfo_expand;
    caps.cup = terminfo_string("cup");
    caps.home = terminfo_string("home");
    caps.cr = terminfo_string("cr");
    caps.hpa = terminfo_string("hpa");
    caps.vpa = terminfo_string("vpa");
    caps.cuf = terminfo_string("cuf");
    caps.cub = terminfo_string("cub");
    caps.cud = terminfo_string("cud");
    caps.cuu = terminfo_string("cuu");
    caps.cuf1 = terminfo_string("cuf1");
    caps.cub1 = terminfo_string("cub1");
    caps.cud1 = terminfo_string("cud1");
    caps.cuu1 = terminfo_string("cuu1");
    caps.hide_cursor = terminfo_string("civis");
    caps.show_cursor = terminfo_string("cnorm");
    caps.clear = terminfo_string("clear");
    // ECMA-48's erase of the whole display leaves the cursor in place.
    constexpr std::string_view ERASE_DISPLAY = "\x1b[2J";
    if (!caps.home.empty() && caps.clear == caps.home + std::string(ERASE_DISPLAY))
        caps.erase = ERASE_DISPLAY;
    caps.ht = terminfo_string("ht");
    caps.tab_width = std::max(tigetnum("it"), 0);
    // Inside tmux or GNU screen the outer terminal's description may have
    // rep, but tmux repeats only ASCII characters and screen none at all.
    if (std::getenv("TMUX") == nullptr && std::getenv("STY") == nullptr)
        caps.rep = terminfo_string("rep");
    caps.chars = chars;
    if (chars == charset::acs && !line_drawing_switch_kept()) caps.chars = charset::ascii;
    if (caps.chars == charset::acs) {
        caps.acs_on = terminfo_string("smacs");
        caps.acs_off = terminfo_string("rmacs");
        caps.acs_map = terminfo_string("acsc");
        if (caps.acs_on.empty() || caps.acs_off.empty() || caps.acs_map.empty())
            caps.chars = charset::ascii;
    }
    return caps;
}

}  // namespace terminal
