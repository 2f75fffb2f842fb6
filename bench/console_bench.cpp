// SPDX-License-Identifier: MIT
// Figures for the console against the recording fake platform: what writing text, formatted
// output and clearing cost in platform calls, and how long they take.
#include "bench/bench_timing.h"
#include "console/console.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each benchmark function walks a table of cases and measures every case in two passes: one run
// through calls_of_one_run for the platform calls, then repeated runs through
// best_ns_per_operation for the time. Both passes call open_at_top_left before each run, so
// window, cursor and wrap setting start out the same. main sets the console up once, and the three
// tables then share that console and the fake's call record.
struct Window {
    int left, top, right, bottom; // 1-based, as con_window takes them
};
const Window FULL_SCREEN = {1, 1, 80, 25};
const Window FULL_WIDTH_24_ROWS = {1, 1, 80, 24};
const Window SAMPLE_SIZED = {54, 5, 78, 20}; // 25 by 16, the designer's sample window
// Both edges count, so 30 to 39 is ten columns and 5 to 20 is 16 rows: LONG_TEXT needs 400 rows
// here and scrolls for most of its length.
const Window TEN_COLUMNS = {30, 5, 39, 20};
const Window ONE_CELL = {10, 10, 10, 10};

const int WRAP_TO_NEXT_ROW = 1;
const int WRAP_TO_SAME_ROW = 0; // what the designer runs with

// Repetitions per batch, not in all: with 7 batches, 300 means 2100 timed writes per case.
const int WRITE_REPS = 300;
const int PRINTF_REPS = 5000;
const int CLEAR_REPS = 5000;

const int ROW_LENGTH = 80;
const int SCREEN_OF_TEXT = 80 * 24; // fills every row but the last, so nothing scrolls
const int LONG_TEXT = 4000;         // two screens: wraps and scrolls
const int LINE_LENGTH = 38;         // then CR LF: 40 bytes a line

// Runs the console as a fresh process would have it.
void fresh_console() {
    // The fake is reset before con_startup runs against it, and the record is emptied last so that
    // the calls made by the start-up are dropped.
    fake_reset();
    console_state = ConsoleState{};
    // This setting is a global outside console_state, so the line above does not reset it.
    wrap_line_advance = WRAP_TO_NEXT_ROW;
    con_startup();
    fake_clear_calls();
}

void open_at_top_left(const Window &w, int wrap_advance) {
    con_window(w.left, w.top, w.right, w.bottom);
    con_goto(1, 1);
    // Set on every run because the global would otherwise carry over from the case before.
    wrap_line_advance = wrap_advance;
}

// Appends whole sentences until there is enough, then cuts to exactly `length`: for 80, two
// sentences of 45 make 90 and the last 10 characters go. `length` must not be negative, as resize
// would take it for a huge size.
std::string plain_text(int length) {
    const std::string sentence = "The quick brown fox jumps over the lazy dog. ";
    std::string text;
    while (static_cast<int>(text.size()) < length)
        text += sentence;
    text.resize(length);
    return text;
}

std::string lines_of_text(int length) {
    const std::string line = plain_text(LINE_LENGTH) + "\r\n";
    std::string text;
    while (static_cast<int>(text.size()) < length)
        text += line;
    // 4000 is 100 whole lines of 40, so nothing is cut there; a length that is not a multiple of
    // 40 ends inside a line, possibly between CR and LF.
    text.resize(length);
    return text;
}

struct WriteCase {
    const char *name;
    Window window;
    int wrap_advance;
    std::string text;
};

void bench_writer() {
    print_heading("con_write: platform calls and time per character");
    std::printf("%-40s %6s %6s %7s %7s %10s %8s\n", "case", "chars", "calls", "strings", "scrolls",
                "calls/char", "ns/char");
    const std::vector<WriteCase> cases = {
        {"plain, one row", FULL_SCREEN, WRAP_TO_SAME_ROW, plain_text(ROW_LENGTH)},
        {"plain, 24 rows, wrapping", FULL_SCREEN, WRAP_TO_NEXT_ROW, plain_text(SCREEN_OF_TEXT)},
        {"plain, two screens, wrapping+scrolling", FULL_SCREEN, WRAP_TO_NEXT_ROW,
         plain_text(LONG_TEXT)},
        {"lines of 38 + CR LF, scrolling", FULL_SCREEN, WRAP_TO_NEXT_ROW, lines_of_text(LONG_TEXT)},
        {"plain, 10-column window, wrapping", TEN_COLUMNS, WRAP_TO_NEXT_ROW, plain_text(LONG_TEXT)},
    };
    for (const WriteCase &c : cases) {
        const auto prepare = [&] { open_at_top_left(c.window, c.wrap_advance); };
        const auto write = [&] {
            con_write(c.text.data(), static_cast<int>(c.text.size()), nullptr);
        };
        // Counted over a single run, so the figures are exact totals for one write and not
        // averages.
        const CallCounts calls = calls_of_one_run(prepare, write);
        const double ns = best_ns_per_operation(WRITE_REPS, prepare, write);
        // A double, so that calls per character keeps its fraction: 8 calls for 80 characters give
        // 0.1, where integer division would give 0.
        const double chars = static_cast<double>(c.text.size());
        std::printf("%-40s %6zu %6zu %7zu %7zu %10.4f %8.2f\n", c.name, c.text.size(), calls.total,
                    calls.string_writes, calls.scrolls, calls.total / chars, ns / chars);
    }
}

struct PrintfCase {
    const char *name;
    // std::function lets lambdas with and without captures share one table; its indirect call is
    // part of the measured time.
    std::function<int()> print;
};

void bench_printf() {
    print_heading("con_printf: writer calls and time per call");
    std::printf("%-40s %6s %8s %6s %8s\n", "format", "chars", "writers", "calls", "ns/call");
    // Declared before the table because the last case holds a reference to it.
    const std::string name_list = plain_text(ROW_LENGTH * 5);
    const std::vector<PrintfCase> cases = {
        {"\"LIGHTMAGENTA\" (no conversion)", [] { return con_printf("LIGHTMAGENTA"); }},
        {"\"Foreground: %02d == 0x%02X\"",
         [] { return con_printf("Foreground: %02d == 0x%02X", 14, 14); }},
        {"\"%-12s|%8d|%#x|%c|%5.3s\"",
         [] { return con_printf("%-12s|%8d|%#x|%c|%5.3s", "name", -12345, 48879, 'Z', "abcdef"); }},
        {"\"%80s\" (a full row)", [] { return con_printf("%80s", "right-aligned title"); }},
        {"\"%81s\" (one past the buffer)", [] { return con_printf("%81s", "right-aligned"); }},
        {"\"%s\" of 400 characters", [&] { return con_printf("%s", name_list.c_str()); }},
    };
    for (const PrintfCase &c : cases) {
        const auto prepare = [] { open_at_top_left(FULL_SCREEN, WRAP_TO_SAME_ROW); };
        int produced = 0;
        // Keeps con_printf's return value for the chars column; the timed runs below discard it.
        const CallCounts calls = calls_of_one_run(prepare, [&] { produced = c.print(); });
        const double ns = best_ns_per_operation(PRINTF_REPS, prepare, [&] { c.print(); });
        // Each writer call ends by setting the cursor once; con_printf sets it nowhere else.
        std::printf("%-40s %6d %8zu %6zu %8.1f\n", c.name, produced, calls.cursor_sets, calls.total,
                    ns);
    }
}

struct ClearCase {
    const char *name;
    Window window;
};

void bench_clear() {
    print_heading("con_clear_window: platform calls and time per clear");
    std::printf("%-40s %6s %6s %6s %8s\n", "window", "cells", "calls", "fills", "ns/clear");
    const std::vector<ClearCase> cases = {
        {"full screen 80x25", FULL_SCREEN},
        {"full width, 24 rows", FULL_WIDTH_24_ROWS},
        {"25x16 (the designer's sample)", SAMPLE_SIZED},
        {"one cell", ONE_CELL},
    };
    for (const ClearCase &c : cases) {
        const auto prepare = [&] { open_at_top_left(c.window, WRAP_TO_NEXT_ROW); };
        const auto clear = [] { con_clear_window(); };
        const CallCounts calls = calls_of_one_run(prepare, clear);
        const double ns = best_ns_per_operation(CLEAR_REPS, prepare, clear);
        // The cells column is what the recorded writes covered, not the window's area: count_calls
        // adds no cells for a scroll, so a clear done by scrolling would show up in calls alone.
        std::printf("%-40s %6zu %6zu %6zu %8.1f\n", c.name, calls.cells_written, calls.total,
                    calls.cell_writes, ns);
    }
}

} // namespace

int main() {
    std::printf("Console against the recording fake platform (times include the fake's "
                "recording; best of %d batches)\n",
                TIMED_BATCHES);
    // Has to come before the benchmarks: their own preparation sets only window, cursor and
    // wrapping, and relies on a started console.
    fresh_console();
    bench_writer();
    bench_printf();
    bench_clear();
    return 0;
}
