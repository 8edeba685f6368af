// Keyboard layouts from XKB, the layouts of X, Wayland and the Linux
// console, compiled by libxkbcommon from xkb-data.
#pragma once

#include <memory>
#include <string>

#include "platform/model/keyboard_layout.h"

namespace host {

// A layout by the names setxkbmap and /etc/default/keyboard give it.
// Empty names are XKB's defaults (rules evdev, model pc105, layout us).
struct layout_names {
    std::string rules, model, layout, variant, options;
};

// The layout compiled; nothing where XKB does not know it (an unknown
// layout or variant, or no xkb-data).
std::unique_ptr<model::keyboard_layout> compile_layout(const layout_names& names);

// The layout the X server's keyboard types with now, in the group it has
// locked (DISPLAY names the server); nothing where no display answers or
// it has no XKB.
std::unique_ptr<model::keyboard_layout> x_display_layout();

}  // namespace host
