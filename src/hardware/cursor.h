// The screen for the run. hide_cursor first makes sure of an 80-column text
// mode (hardware/video_mode.h), then switches the hardware text cursor off;
// show_cursor switches it on and puts the user's mode back, and is what
// every ending of a run calls. On a VGA the cursor is switched through the
// CRT controller's cursor start register: only bit 5 (cursor off) changes,
// so the cursor keeps its shape. Other adapters switch it through the
// BIOS's cursor shape, and showing it puts back the shape it had.
#pragma once

#include <stdint.h>

// In the run's state (program_state.h): the BIOS's cursor shape before
// hiding, on adapters that hide it through the shape.
struct cursor_state {
    uint16_t shape_before_hiding;
};

void hide_cursor();
void show_cursor();
