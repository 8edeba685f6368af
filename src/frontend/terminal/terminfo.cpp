#include "frontend/terminal/terminfo.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace terminal {

bool load_terminfo() {
    int error = 0;
    return setupterm(nullptr, STDOUT_FILENO, &error) == OK;
}

std::string terminfo_string(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return "";
    return value;
}

std::string terminfo_move(int row, int column) {
    std::string cup = terminfo_string("cup");
    if (cup.empty()) return "";
    return tiparm(cup.c_str(), row, column);
}

}  // namespace terminal
