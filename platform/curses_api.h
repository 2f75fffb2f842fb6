// The one place that includes the curses library. Its header defines macros named like
// ordinary functions (move, clear, scroll, getch, ...), so only the stand-in's terminal
// sources include it, through this header, and nothing that other layers see.
#pragma once

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif

#if __has_include(<ncursesw/curses.h>)
#include <ncursesw/curses.h>
#else
#include <curses.h>
#endif
