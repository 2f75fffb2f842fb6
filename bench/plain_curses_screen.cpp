// SPDX-License-Identifier: MIT
// A plain curses program that shows a given screen and waits for a key: the yardstick the
// terminal benchmark holds the designer's memory and start-up work against. It uses nothing
// of the C++ library, so it runs with the C library and curses alone.
//
// The screen comes from a file written by the benchmark:
//   "<cols> <rows> <pairs>\n", then <pairs> lines "<fg> <bg> <bold> <blink>\n" (terminal
//   colour numbers), then for each cell, row by row, three bytes: its Unicode character
//   (16 bits, low byte first) and its colour pair (1 .. pairs).
#include <curses.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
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

} // namespace

int main(int argc, char **argv) {
    Screen screen{};
    if (argc != 2 || !read_screen(argv[1], &screen)) {
        std::fprintf(stderr, "usage: %s SCREEN_FILE (a screen written by terminal_bench)\n",
                     argv[0]);
        return EXIT_FAILURE;
    }
    std::setlocale(LC_ALL, "");
    initscr();
    cbreak();
    noecho();
    curs_set(INVISIBLE);
    start_color();
    draw(screen);
    refresh();
    getch();
    endwin();
    std::free(screen.cells);
    return EXIT_SUCCESS;
}
