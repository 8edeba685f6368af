// The utility's main routine: the whole dialog, from the player-count
// prompt to writing ball.cfg.
#pragma once

// Returns the exit status: 0 when ball.cfg was written, 1 when it could not
// be (the reason is then the one line left on the screen).
int run_setup();
