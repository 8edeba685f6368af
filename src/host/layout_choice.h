// Which keyboard layout the user types with: the one the command line
// names, else XKB's own variables, else the X display's, else the
// system's (/etc/default/keyboard), else US.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/xkb_layout.h"
#include "platform/model/keyboard_layout.h"

namespace host {

// LAYOUT or LAYOUT:VARIANT, as --layout takes it (de, us:dvorak). False,
// with one line saying why, for a name that is no XKB name.
bool parse_layout_option(std::string_view text, layout_names& names, std::string& error);

// The first of several layouts (de,us) and its variant, and names of
// letters, digits and _ - only: a name is a path in xkb-data, and no
// other name may lead elsewhere. False where a name is none.
bool first_layout(layout_names& names);

// XKBLAYOUT, XKBVARIANT, XKBMODEL and XKBOPTIONS from a file in the form
// of /etc/default/keyboard; false where it has no layout.
bool read_keyboard_defaults(const std::string& path, layout_names& names);

struct chosen_layout {
    std::shared_ptr<const model::keyboard_layout> layout;
    std::string from;  // where it was found, for a message
};

// The layout to type with. `option` is the command line's (layout empty
// for none). False, with one line in `error`, where the command line or
// XKB's variables name a layout XKB does not know.
bool choose_layout(const layout_names& option, const std::string& defaults_path,
                   chosen_layout& chosen, std::string& error);

}  // namespace host
