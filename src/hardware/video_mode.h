// The screens are laid out for 80x25 text. A run that starts in another
// mode (40 columns, graphics) switches to colour text mode 3 for its
// screens and puts the user's mode back at the end; mode 2, 3 and the mono
// mode 7 are kept as they are.
#pragma once

void use_80_column_text_mode();
// Back to the mode and cursor shape found, if the run changed them; once
// back, a second call changes nothing.
void restore_video_mode();
