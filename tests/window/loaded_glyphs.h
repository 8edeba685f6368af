// The glyphs from the Debian font, loaded once for every test that draws.
#pragma once

#include "frontend/window/cell_glyphs.h"

namespace window_test {

inline const window::cell_glyphs& dejavu_glyphs() {
    static const auto glyphs = window::cell_glyphs::load();
    return glyphs;
}

}  // namespace window_test
