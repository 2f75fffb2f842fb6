// SPDX-License-Identifier: MIT
// The one place that includes the terminfo library's header. It defines a macro for every
// capability's long name (lines, columns, bell, clear_screen, ...), which would collide with
// ordinary names, so only terminal_caps.cpp includes it.
#pragma once

#if __has_include(<ncursesw/term.h>)
#include <ncursesw/term.h>
#else
#include <term.h>
#endif
