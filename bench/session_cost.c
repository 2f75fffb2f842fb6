/* SPDX-License-Identifier: MIT */
/* The library's side of the cost benchmark (bench/session_bench.cpp): a small C program
 * linked with the shared library as a user links it, doing the work of bench/cost_work.h
 * through the console's calls. The plain curses side is bench/curses_cost.c. */
#include "bench/cost_work.h"

#include <conhue/console.h>
#include <conhue/platform.h>

#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int usage(const char *program) {
    fprintf(stderr,
            "usage: %s FOREGROUNDS BACKGROUNDS wait | idle CHANGES IN OUT"
            " | updates COUNT SEED [printf | put-char] | cells COUNT SEED THREADS"
            " | poll POLLS IN OUT\n",
            program);
    return EXIT_FAILURE;
}

static void draw_first_screen(void) {
    char line[COST_LINE_MOST + 1];
    con_set_cursor_shape(CURSOR_HIDDEN);
    con_set_attribute(COST_SCREEN_ATTRIBUTE);
    con_clear_window();
    for (int row = 0; row < COST_ROWS; ++row) {
        cost_screen_line(row, line);
        con_goto(1, row + 1);
        con_printf("%s", line);
    }
}

/* Tells the benchmark where the program is and waits for its answer. */
static void handshake(int in, int out, char where) {
    char answer;
    if (write(out, &where, 1) != 1 || read(in, &answer, 1) != 1)
        exit(EXIT_FAILURE);
}

static void idle_then_change(int changes, int in, int out) {
    draw_first_screen();
    for (int i = 0; i < changes; ++i) {
        char go;
        if (read(in, &go, 1) != 1)
            break;
        const int64_t before = cost_monotonic_ns();
        if (write(out, &before, sizeof before) != (ssize_t)sizeof before)
            exit(EXIT_FAILURE);
        con_goto(COST_IDLE_COL + 1, COST_IDLE_ROW + 1);
        con_put_char(i % 2 == 0 ? COST_IDLE_CHAR_A : COST_IDLE_CHAR_B);
    }
}

/* How the updates write their character. */
typedef enum UpdateWay { BY_PRINTF, BY_PUT_CHAR } UpdateWay;

static int update_way(const char *name, UpdateWay *way) {
    if (strcmp(name, "printf") == 0)
        *way = BY_PRINTF;
    else if (strcmp(name, "put-char") == 0)
        *way = BY_PUT_CHAR;
    else
        return 0;
    return 1;
}

static void random_updates(long count, uint32_t seed, UpdateWay way) {
    CostRandom random = {seed};
    for (long i = 0; i < count; ++i) {
        const CostUpdate update = cost_next_update(&random);
        con_set_attribute(update.attribute);
        con_goto(update.col + 1, update.row + 1);
        if (way == BY_PRINTF)
            con_printf("%c", update.character);
        else
            con_put_char(update.character);
    }
}

/* One drawing thread's share of the cells mode: its updates, on its own rows. */
typedef struct CellDrawer {
    pthread_t thread;
    int number, threads;
    long count;
    uint32_t seed;
    int failed; /* a write was refused: the figure would not be the work asked for */
} CellDrawer;

static void *draw_cells(void *argument) {
    CellDrawer *drawer = argument;
    CostRandom random = {drawer->seed + (uint32_t)drawer->number};
    const long share = cost_thread_share(drawer->count, drawer->number, drawer->threads);
    for (long i = 0; i < share; ++i) {
        const CostUpdate update = cost_next_update(&random);
        const char character = (char)update.character;
        const UCHAR attribute = (UCHAR)update.attribute;
        const int row = cost_owned_row(update.row, drawer->number, drawer->threads);
        if (VioWrtCharStrAtt(&character, 1, (USHORT)row, (USHORT)update.col, &attribute,
                             CONHUE_DEFAULT_HANDLE) != 0)
            drawer->failed = 1;
    }
    return NULL;
}

/* The program's own thread draws the first share, the others the rest at the same time; false
 * if a thread could not be started or a write was refused. */
static int cells_from_threads(long count, uint32_t seed, int threads) {
    CellDrawer drawers[COST_ROWS];
    for (int i = 0; i < threads; ++i) {
        drawers[i].number = i;
        drawers[i].threads = threads;
        drawers[i].count = count;
        drawers[i].seed = seed;
        drawers[i].failed = 0;
    }
    for (int i = 1; i < threads; ++i)
        if (pthread_create(&drawers[i].thread, NULL, draw_cells, &drawers[i]) != 0)
            return 0;
    draw_cells(&drawers[0]);
    int drawn = !drawers[0].failed;
    for (int i = 1; i < threads; ++i) {
        pthread_join(drawers[i].thread, NULL);
        drawn = drawn && !drawers[i].failed;
    }
    return drawn;
}

static void poll_for_keys(int polls, int in, int out) {
    draw_first_screen();
    handshake(in, out, HANDSHAKE_START);
    for (int i = 0; i < polls; ++i) {
        con_key_waiting();
        cost_sleep_ms(SLEEP_BETWEEN_POLLS_MS);
    }
    handshake(in, out, HANDSHAKE_END);
}

int main(int argc, char **argv) {
    const int MODE_ARGUMENT = 3;
    if (argc <= MODE_ARGUMENT)
        return usage(argv[0]);
    /* A write into the bottom-right cell stays in it instead of scrolling the screen, as a
     * curses window without scrolling does. */
    wrap_line_advance = 0;
    const char *mode = argv[MODE_ARGUMENT];
    if (strcmp(mode, "wait") == 0 && argc == MODE_ARGUMENT + 1) {
        draw_first_screen();
        con_read_char();
    } else if (strcmp(mode, "idle") == 0 && argc == MODE_ARGUMENT + 4) {
        idle_then_change(atoi(argv[4]), atoi(argv[5]), atoi(argv[6]));
    } else if (strcmp(mode, "updates") == 0 &&
               (argc == MODE_ARGUMENT + 3 || argc == MODE_ARGUMENT + 4)) {
        UpdateWay way = BY_PRINTF;
        if (argc == MODE_ARGUMENT + 4 && !update_way(argv[6], &way))
            return usage(argv[0]);
        random_updates(atol(argv[4]), (uint32_t)strtoul(argv[5], NULL, 10), way);
    } else if (strcmp(mode, "cells") == 0 && argc == MODE_ARGUMENT + 4) {
        const int threads = atoi(argv[6]);
        if (threads < 1 || threads > COST_ROWS)
            return usage(argv[0]);
        if (!cells_from_threads(atol(argv[4]), (uint32_t)strtoul(argv[5], NULL, 10), threads))
            return EXIT_FAILURE;
    } else if (strcmp(mode, "poll") == 0 && argc == MODE_ARGUMENT + 4) {
        poll_for_keys(atoi(argv[4]), atoi(argv[5]), atoi(argv[6]));
    } else {
        return usage(argv[0]);
    }
    return EXIT_SUCCESS;
}
