// The hardware text cursor, switched through the colour CRT controller's
// cursor start register. Only bit 5 (cursor off) changes, so the cursor
// keeps its shape.
#pragma once

void hide_cursor();
void show_cursor();
