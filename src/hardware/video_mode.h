// The screens are laid out for 80x25 text. A run that starts in another
// mode (40 columns, graphics) switches to colour text mode 3 for its
// screens and puts the user's mode back at the end; mode 2, 3 and the mono
// mode 7 are kept as they are.
#pragma once

#include <stdint.h>

// In the run's state (program_state.h): the user's mode and cursor shape,
// kept when the run changed the mode.
struct video_mode_state {
    bool mode_changed;
    uint8_t users_mode;
    uint16_t users_cursor_shape;
};

void use_80_column_text_mode();
// Back to the mode and cursor shape found, if the run changed them; once
// back, a second call changes nothing.
void restore_video_mode();
