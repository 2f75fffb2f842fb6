// SPDX-License-Identifier: MIT
// A plain curses program that shows a given screen and waits for a key: the yardstick the
// terminal benchmark holds the designer's memory and start-up work against. It uses nothing
// of the C++ library, so it runs with the C library and curses alone.
//
// With --log it is the scroll benchmark's yardstick instead: the log of bench/scroll_log.c
// written the plain curses way (scrollok and idlok, a refresh per line; a burst refreshed
// once at the end):
//   --log screen|window paced LINES FG BG BOLD, or --log screen burst 0 FG BG BOLD
// FG, BG and BOLD: the log attribute's terminal colours.
//
// The screen comes from a file written by the benchmark:
//   "<cols> <rows> <pairs>\n", then <pairs> lines "<fg> <bg> <bold> <blink>\n" (terminal
//   colour numbers), then for each cell, row by row, three bytes: its Unicode character
//   (16 bits, low byte first) and its colour pair (1 .. pairs).
#include "bench/log_lines.h"

#include <curses.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>

namespace {

const int MOST_PAIRS = 256;
const int BYTES_PER_CELL = 3;
const int INVISIBLE = 0;
const int LINE_LENGTH = 64;

struct Pair {
    int fg, bg, bold, blink;
};

struct Screen {
    int cols, rows, pairs;
    Pair pair[MOST_PAIRS];
    unsigned char *cells;
};

// One line of the header; fgets stops at its newline, so the cells after it stay unread.
bool read_numbers(FILE *file, const char *format, int *a, int *b, int *c, int *d, int count) {
    char line[LINE_LENGTH];
    return std::fgets(line, sizeof line, file) != nullptr &&
           std::sscanf(line, format, a, b, c, d) == count;
}

bool read_screen(const char *path, Screen *screen) {
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    int unused = 0;
    bool ok =
        read_numbers(file, "%d %d %d", &screen->cols, &screen->rows, &screen->pairs, &unused, 3) &&
        screen->cols > 0 && screen->rows > 0 && screen->pairs > 0 && screen->pairs < MOST_PAIRS;
    for (int i = 0; ok && i < screen->pairs; ++i) {
        Pair &p = screen->pair[i];
        ok = read_numbers(file, "%d %d %d %d", &p.fg, &p.bg, &p.bold, &p.blink, 4);
    }
    const std::size_t size = static_cast<std::size_t>(screen->cols) * screen->rows * BYTES_PER_CELL;
    screen->cells = ok ? static_cast<unsigned char *>(std::malloc(size)) : nullptr;
    ok = ok && screen->cells != nullptr && std::fread(screen->cells, 1, size, file) == size;
    std::fclose(file);
    return ok;
}

void draw(const Screen &screen) {
    for (int i = 0; i < screen.pairs; ++i)
        init_pair(static_cast<short>(i + 1), static_cast<short>(screen.pair[i].fg),
                  static_cast<short>(screen.pair[i].bg));
    for (int row = 0; row < screen.rows && row < LINES; ++row) {
        for (int col = 0; col < screen.cols && col < COLS; ++col) {
            const unsigned char *cell =
                screen.cells + (static_cast<std::size_t>(row) * screen.cols + col) * BYTES_PER_CELL;
            const wchar_t text[2] = {static_cast<wchar_t>(cell[0] | cell[1] << 8), L'\0'};
            const int pair = cell[2];
            if (pair < 1 || pair > screen.pairs)
                continue; // not a pair of the file: nothing to draw it with
            const Pair &p = screen.pair[pair - 1];
            const attr_t attrs = (p.bold ? A_BOLD : A_NORMAL) | (p.blink ? A_BLINK : A_NORMAL);
            cchar_t shown;
            setcchar(&shown, text, attrs, static_cast<short>(pair), nullptr);
            // The bottom-right cell reports an error (the cursor cannot move past it) but is
            // drawn.
            mvadd_wch(row, col, &shown);
        }
    }
}

// As a plain program starts curses: the locale's characters, keys unbuffered and unechoed,
// no cursor, colours.
void start_curses() {
    std::setlocale(LC_ALL, "");
    initscr();
    cbreak();
    noecho();
    curs_set(INVISIBLE);
    start_color();
}

void pause_between_lines() {
    const timespec pace = {0, LOG_PACE_MS * 1000000L};
    nanosleep(&pace, nullptr);
}

int write_log(int argc, char **argv) {
    const int LOG_ARGUMENTS = 8;
    const short LOG_PAIR = 1;
    if (argc != LOG_ARGUMENTS) {
        std::fprintf(stderr, "usage: %s --log screen|window paced|burst LINES FG BG BOLD\n",
                     argv[0]);
        return EXIT_FAILURE;
    }
    const bool in_window = std::strcmp(argv[2], "window") == 0;
    const bool paced = std::strcmp(argv[3], "paced") == 0;
    const unsigned long lines =
        paced ? std::strtoul(argv[4], nullptr, 10) : static_cast<unsigned long>(LOG_BURST_LINES);
    start_curses();
    init_pair(LOG_PAIR, static_cast<short>(std::atoi(argv[5])),
              static_cast<short>(std::atoi(argv[6])));
    WINDOW *log = stdscr;
    if (in_window) {
        refresh();
        log = newwin(LOG_WINDOW_BOTTOM - LOG_WINDOW_TOP + 1, LOG_WINDOW_RIGHT - LOG_WINDOW_LEFT + 1,
                     LOG_WINDOW_TOP - 1, LOG_WINDOW_LEFT - 1);
    }
    scrollok(log, TRUE);
    idlok(log, TRUE);
    wbkgd(log, COLOR_PAIR(LOG_PAIR) | (std::atoi(argv[7]) ? A_BOLD : A_NORMAL) | ' ');
    werase(log);
    char line[LOG_LINE_MOST + 1];
    unsigned long number = 0;
    if (paced) {
        for (; number < static_cast<unsigned long>(getmaxy(log)); ++number) {
            log_line(number, line);
            waddstr(log, number == 0 ? "" : "\n");
            waddstr(log, line);
        }
        wrefresh(log);
        wgetch(log);
    }
    for (unsigned long i = 0; i < lines; ++i, ++number) {
        log_line(number, line);
        waddstr(log, number == 0 ? "" : "\n");
        waddstr(log, line);
        if (paced) {
            wrefresh(log);
            pause_between_lines();
        }
    }
    wrefresh(log);
    if (paced)
        wgetch(log);
    endwin();
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--log") == 0)
        return write_log(argc, argv);
    Screen screen{};
    if (argc != 2 || !read_screen(argv[1], &screen)) {
        std::fprintf(stderr, "usage: %s SCREEN_FILE (a screen written by terminal_bench)\n",
                     argv[0]);
        return EXIT_FAILURE;
    }
    start_curses();
    draw(screen);
    refresh();
    getch();
    endwin();
    std::free(screen.cells);
    return EXIT_SUCCESS;
}
