/* SPDX-License-Identifier: MIT */
/* The plain curses side of the cost benchmark (bench/session_bench.cpp): the work of
 * bench/cost_work.h done as a plain curses program does it (a colour pair per attribute,
 * move and addch, mvaddch or mvprintw, refresh; nodelay getch to ask for a key). Written in C and
 * linked with curses alone, as the library's side is a C program on the library alone. */
#include "bench/cost_work.h"

#include <curses.h>

#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { NS_PER_MS = 1000000 };

static int usage(const char *program) {
    fprintf(stderr,
            "usage: %s FOREGROUNDS BACKGROUNDS wait | idle CHANGES IN OUT"
            " | updates COUNT SEED [addch | mvaddch | mvprintw] | poll POLLS IN OUT\n",
            program);
    return EXIT_FAILURE;
}

/* `count` comma-separated numbers from `text`; false if there are fewer. */
static int read_colours(const char *text, int *colours, int count) {
    for (int i = 0; i < count; ++i) {
        char *end;
        colours[i] = (int)strtol(text, &end, 10);
        if (end == text || (i + 1 < count && *end != ','))
            return 0;
        text = end + 1;
    }
    return 1;
}

/* The colour pair of a text attribute without blink: one per attribute, made at the start. */
static chtype attribute_pen(int attribute) {
    return COLOR_PAIR(1 + attribute);
}

/* As a plain program starts curses: the locale's characters, keys unbuffered and unechoed
 * with the keypad's keys decoded, no cursor, a colour pair for each attribute. */
static void start_curses(const int *foregrounds, const int *backgrounds) {
    setlocale(LC_ALL, "");
    initscr();
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    curs_set(0);
    start_color();
    for (int attribute = 0; attribute < COST_UPDATE_ATTRIBUTES; ++attribute)
        init_pair((short)(1 + attribute), (short)foregrounds[attribute % COST_COLOURS],
                  (short)backgrounds[attribute / COST_COLOURS % COST_BACKGROUNDS]);
}

static void draw_first_screen(void) {
    char line[COST_LINE_MOST + 1];
    bkgdset(attribute_pen(COST_SCREEN_ATTRIBUTE) | ' ');
    attrset(attribute_pen(COST_SCREEN_ATTRIBUTE));
    erase();
    for (int row = 0; row < COST_ROWS; ++row) {
        cost_screen_line(row, line);
        mvaddstr(row, 0, line);
    }
    refresh();
}

static void handshake(int in, int out, char where) {
    char answer;
    if (write(out, &where, 1) != 1 || read(in, &answer, 1) != 1) {
        endwin();
        exit(EXIT_FAILURE);
    }
}

static void idle_then_change(int changes, int in, int out) {
    draw_first_screen();
    for (int i = 0; i < changes; ++i) {
        char go;
        if (read(in, &go, 1) != 1)
            break;
        const int64_t before = cost_monotonic_ns();
        if (write(out, &before, sizeof before) != (ssize_t)sizeof before)
            break;
        mvaddch(COST_IDLE_ROW, COST_IDLE_COL, i % 2 == 0 ? COST_IDLE_CHAR_A : COST_IDLE_CHAR_B);
        refresh();
    }
}

/* How the updates write their character. */
typedef enum UpdateWay { BY_ADDCH, BY_MVADDCH, BY_MVPRINTW } UpdateWay;

static int update_way(const char *name, UpdateWay *way) {
    if (strcmp(name, "addch") == 0)
        *way = BY_ADDCH;
    else if (strcmp(name, "mvaddch") == 0)
        *way = BY_MVADDCH;
    else if (strcmp(name, "mvprintw") == 0)
        *way = BY_MVPRINTW;
    else
        return 0;
    return 1;
}

/* The updates with a refresh whenever COST_REFRESH_EVERY_MS have passed, the clock looked at
 * every COST_CLOCK_CHECK_EVERY updates, and one at the end, whichever way the character is written.
 * attrset sets the whole attribute, as the library's con_set_attribute does. */
static void random_updates(long count, uint32_t seed, UpdateWay way) {
    CostRandom random = {seed};
    int64_t last_refresh = cost_monotonic_ns();
    for (long i = 0; i < count; ++i) {
        const CostUpdate update = cost_next_update(&random);
        attrset(attribute_pen(update.attribute));
        if (way == BY_ADDCH) {
            move(update.row, update.col);
            addch((chtype)update.character);
        } else if (way == BY_MVADDCH) {
            mvaddch(update.row, update.col, (chtype)update.character);
        } else {
            mvprintw(update.row, update.col, "%c", update.character);
        }
        if (i % COST_CLOCK_CHECK_EVERY == 0) {
            const int64_t now = cost_monotonic_ns();
            if (now - last_refresh >= (int64_t)COST_REFRESH_EVERY_MS * NS_PER_MS) {
                refresh();
                last_refresh = now;
            }
        }
    }
    refresh();
}

static void poll_for_keys(int polls, int in, int out) {
    draw_first_screen();
    nodelay(stdscr, TRUE);
    handshake(in, out, HANDSHAKE_START);
    for (int i = 0; i < polls; ++i) {
        getch();
        cost_sleep_ms(SLEEP_BETWEEN_POLLS_MS);
    }
    handshake(in, out, HANDSHAKE_END);
}

int main(int argc, char **argv) {
    const int MODE_ARGUMENT = 3;
    int foregrounds[COST_COLOURS];
    int backgrounds[COST_BACKGROUNDS];
    if (argc <= MODE_ARGUMENT || !read_colours(argv[1], foregrounds, COST_COLOURS) ||
        !read_colours(argv[2], backgrounds, COST_BACKGROUNDS))
        return usage(argv[0]);
    const char *mode = argv[MODE_ARGUMENT];
    const int wait = strcmp(mode, "wait") == 0 && argc == MODE_ARGUMENT + 1;
    const int idle = strcmp(mode, "idle") == 0 && argc == MODE_ARGUMENT + 4;
    const int updates =
        strcmp(mode, "updates") == 0 && (argc == MODE_ARGUMENT + 3 || argc == MODE_ARGUMENT + 4);
    const int poll = strcmp(mode, "poll") == 0 && argc == MODE_ARGUMENT + 4;
    UpdateWay way = BY_ADDCH;
    if ((!wait && !idle && !updates && !poll) ||
        (updates && argc == MODE_ARGUMENT + 4 && !update_way(argv[6], &way)))
        return usage(argv[0]);
    start_curses(foregrounds, backgrounds);
    if (wait) {
        draw_first_screen();
        getch();
    } else if (idle) {
        idle_then_change(atoi(argv[4]), atoi(argv[5]), atoi(argv[6]));
    } else if (updates) {
        random_updates(atol(argv[4]), (uint32_t)strtoul(argv[5], NULL, 10), way);
    } else {
        poll_for_keys(atoi(argv[4]), atoi(argv[5]), atoi(argv[6]));
    }
    endwin();
    return EXIT_SUCCESS;
}
