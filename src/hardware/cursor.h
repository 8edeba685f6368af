// The screen for the run. hide_cursor first makes sure of an 80-column text
// mode (hardware/video_mode.h), then switches the hardware text cursor off;
// show_cursor switches it on and puts the user's mode back, and is what
// every ending of a run calls. On a VGA the cursor is switched through the
// CRT controller's cursor start register: only bit 5 (cursor off) changes,
// so the cursor keeps its shape. Other adapters switch it through the
// BIOS's cursor shape, and showing it puts back the shape it had.
#pragma once

void hide_cursor();
void show_cursor();
