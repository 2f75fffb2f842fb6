/* SPDX-License-Identifier: MIT */
/* The lines the scroll benchmark's log programs write: random words, the same for every
 * program and run, short enough for the 60-column window. C and C++. */
#ifndef BENCH_LOG_LINES_H
#define BENCH_LOG_LINES_H

#include <string.h>

enum {
    LOG_LINE_MOST = 58,        /* characters, the window's width less two */
    LOG_ATTRIBUTE_BYTE = 0x2F, /* bright white on green */
    LOG_WINDOW_LEFT = 5,       /* the window's corners, 1-based screen columns and rows */
    LOG_WINDOW_TOP = 3,
    LOG_WINDOW_RIGHT = 64,
    LOG_WINDOW_BOTTOM = 12,
    LOG_BURST_LINES = 200000,
    LOG_PACE_MS = 25
};

/* Line `number` (from 0) into `out`, which holds LOG_LINE_MOST + 1 bytes; returns its length. */
static inline int log_line(unsigned long number, char *out) {
    static const char *const WORDS[] = {"alpha", "disk",  "checked", "cache", "warm",  "retry",
                                        "queue", "drain", "packet",  "node",  "ok",    "timeout",
                                        "user",  "login", "session", "write", "flush", "index",
                                        "page",  "fault", "signal",  "job",   "done",  "spool"};
    const unsigned long word_count = sizeof WORDS / sizeof WORDS[0];
    unsigned long state = number * 2654435761UL + 12345UL;
    int length = 0;
    int words = 0;
    const int wanted = 3 + (int)(number % 6);
    while (words < wanted) {
        state = state * 1103515245UL + 12345UL;
        const char *word = WORDS[(state >> 8) % word_count];
        const int size = (int)strlen(word);
        if (length + (words > 0) + size > LOG_LINE_MOST)
            break;
        if (words > 0)
            out[length++] = ' ';
        memcpy(out + length, word, (size_t)size);
        length += size;
        ++words;
    }
    out[length] = '\0';
    return length;
}

#endif
