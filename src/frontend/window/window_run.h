// ballsetup --window: the dialog in a window of its own.
#pragma once

#include <optional>

#include "platform/model/keyboard_layout.h"

namespace window {

// The run from opening the window to its end: the exit status, or the end
// by SIGINT where the window was closed or Ctrl-C typed at a question.
// `asked`: --window was given, so no display is a usage error (status 2);
// otherwise nothing is done where no window opens, and the terminal's own
// checks decide.
std::optional<int> run_in_window(const model::keyboard_layout& layout, bool asked);

}  // namespace window
