/* SPDX-License-Identifier: MIT */
/* The work both sides of the cost benchmark (bench/session_bench.cpp) do, so that the
 * library's program (session_cost.c) and the plain curses one (curses_cost.c) do exactly the
 * same: the first screen, the random cell updates and their sequence, the cell changed after
 * idling, and the handshake over the two pipes the benchmark gives them. C and C++.
 *
 * Both programs take the same arguments:
 *   PROGRAM FOREGROUNDS BACKGROUNDS MODE ...
 * FOREGROUNDS: the terminal colour numbers of text colours 0-15, comma-separated;
 * BACKGROUNDS: those of backgrounds 0-7 (the library's own program ignores both: it maps
 * colours itself; the curses one makes its colour pairs from them). MODE is one of:
 *   wait                    the first screen, then waits for a key and ends;
 *   idle CHANGES IN OUT     the first screen; then CHANGES times: reads a byte from fd IN
 *                           (idle until the benchmark sends it), writes the monotonic clock
 *                           to fd OUT and changes one cell; ends at the end of IN;
 *   updates COUNT SEED [WAY]
 *                           COUNT random cell updates (attribute, position, one character)
 *                           and ends. WAY is the call that writes the character: on the
 *                           library's side printf (con_printf("%c"), the default) or put-char
 *                           (con_put_char); on the curses side addch (move and addch, the
 *                           default), mvaddch or mvprintw (mvprintw("%c"));
 *   cells COUNT SEED THREADS
 *                           the library's side only: COUNT random cell updates in all, each one
 *                           character written with its attribute at its place by
 *                           VioWrtCharStrAtt, shared among THREADS drawing threads (the
 *                           program's own and THREADS - 1 more), each owning its own rows
 *                           (cost_owned_row) and drawing from its own sequence (seed SEED plus
 *                           its number); ends when all have drawn;
 *   poll POLLS IN OUT       the first screen; a handshake (see below); POLLS times asks
 *                           whether a key waits, SLEEP_BETWEEN_POLLS_MS apart; a handshake;
 *                           ends.
 * A handshake: HANDSHAKE_START or HANDSHAKE_END written to OUT, then one byte read from IN,
 * so the benchmark can look at the process while it waits. */
#ifndef BENCH_COST_WORK_H
#define BENCH_COST_WORK_H

#include <stdint.h>
#include <stdio.h>
#include <time.h>

enum {
    COST_COLS = 80,
    COST_ROWS = 25,
    COST_COLOURS = 16,
    COST_BACKGROUNDS = 8,
    COST_SCREEN_ATTRIBUTE = 0x1F, /* bright white on blue */
    COST_LINE_MOST = 80,
    /* The random updates the benchmark asks for, and the seed of their sequence. */
    COST_UPDATE_COUNT = 1000000,
    COST_UPDATE_SEED = 20240521,
    /* The random updates: attributes without blink, so that each is a colour pair. */
    COST_UPDATE_ATTRIBUTES = 128,
    COST_UPDATE_FIRST_CHAR = 'A',
    COST_UPDATE_CHARS = 26,
    /* The cell the idle mode changes, 0-based, and the two characters it alternates. */
    COST_IDLE_COL = 40,
    COST_IDLE_ROW = 12,
    COST_IDLE_CHAR_A = '0',
    COST_IDLE_CHAR_B = '1',
    /* The curses side refreshes whenever this long has passed, looking at the clock every
     * COST_CLOCK_CHECK_EVERY updates: cheaply, as a program drawing fast would. */
    COST_REFRESH_EVERY_MS = 10,
    COST_CLOCK_CHECK_EVERY = 64,
    SLEEP_BETWEEN_POLLS_MS = 100,
    HANDSHAKE_START = 'S',
    HANDSHAKE_END = 'E'
};

/* The last row of the first screen ends with this, so the benchmark can tell when the whole
 * first frame has arrived. */
#define COST_SCREEN_END_MARK "END-OF-FIRST-SCREEN"

/* Row `row` of the first screen into `out` (COST_LINE_MOST + 1 bytes): a line of text that
 * fills most of the row, the last one ending with the end mark. */
static inline void cost_screen_line(int row, char *out) {
    if (row == COST_ROWS - 1)
        snprintf(out, COST_LINE_MOST + 1, "row %2d %s", row + 1, COST_SCREEN_END_MARK);
    else
        snprintf(out, COST_LINE_MOST + 1,
                 "row %2d  the quick brown fox jumps over the lazy dog  0123456789 %02d", row + 1,
                 row * 3 % 100);
}

/* The random sequence of the updates: xorshift32, the same on both sides for one seed. */
typedef struct CostRandom {
    uint32_t state;
} CostRandom;

static inline uint32_t cost_random_next(CostRandom *random) {
    uint32_t x = random->state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    random->state = x;
    return x;
}

/* One update: attribute, 0-based column and row, character. */
typedef struct CostUpdate {
    int attribute, col, row, character;
} CostUpdate;

static inline CostUpdate cost_next_update(CostRandom *random) {
    CostUpdate update;
    update.attribute = (int)(cost_random_next(random) % COST_UPDATE_ATTRIBUTES);
    update.col = (int)(cost_random_next(random) % COST_COLS);
    update.row = (int)(cost_random_next(random) % COST_ROWS);
    update.character = COST_UPDATE_FIRST_CHAR + (int)(cost_random_next(random) % COST_UPDATE_CHARS);
    return update;
}

/* The rows drawing thread `thread` of `threads` owns: thread, thread + threads, ... Maps a
 * random row (0 .. COST_ROWS - 1) onto one of them; with one thread, onto itself. */
static inline int cost_owned_row(int row, int thread, int threads) {
    const int owned = (COST_ROWS - thread + threads - 1) / threads;
    return thread + threads * (row % owned);
}

/* The updates drawing thread `thread` of `threads` makes out of `count` in all: an equal share,
 * the first thread taking what is left over. */
static inline long cost_thread_share(long count, int thread, int threads) {
    return count / threads + (thread == 0 ? count % threads : 0);
}

static inline int64_t cost_monotonic_ns(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

static inline void cost_sleep_ms(int ms) {
    struct timespec pause;
    pause.tv_sec = ms / 1000;
    pause.tv_nsec = (long)(ms % 1000) * 1000000L;
    nanosleep(&pause, NULL);
}

#endif
