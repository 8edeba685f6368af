// Five-column names of every scan code the capture can deliver (set 1, US
// layout), indexed by the code itself. Prefixed keys share the entry of
// their unprefixed twin. An unnamed code is the empty string, so printing
// it leaves whatever the slot showed before.
#pragma once

#include <stdint.h>

constexpr int KEY_LABEL_COUNT = 128;
constexpr int KEY_LABEL_WIDTH = 5;

// Entry 0: five medium-shade blocks, shown while a slot waits for its key.
constexpr char LABEL_WAITING[KEY_LABEL_WIDTH + 1] = "\xB1\xB1\xB1\xB1\xB1";

extern const char key_labels[KEY_LABEL_COUNT][KEY_LABEL_WIDTH + 1];
