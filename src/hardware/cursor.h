// The hardware text cursor. On a VGA it is switched through the colour CRT
// controller's cursor start register: only bit 5 (cursor off) changes, so
// the cursor keeps its shape. Other adapters switch it through the BIOS's
// cursor shape, and showing it puts back the shape it had.
#pragma once

void hide_cursor();
void show_cursor();
