// SPDX-License-Identifier: MIT
// The designer's process-wide state: the last key and the selected colours.
#pragma once

#include <stdint.h>

extern int32_t current_key;         // last key code from read_key; Esc ends the loop
extern int32_t foreground;          // selected foreground colour, 0 to 15
extern int32_t background;          // selected background colour, 0 to 15
extern int32_t previous_foreground; // the selections at the start of the current pass
extern int32_t previous_background;
extern int32_t sample_attribute; // background * 16 + foreground, blink bit included

// Reads one key: a character code, or 256 + scan code for an extended key.
int read_key();
