// SPDX-License-Identifier: MIT
// Figures for scrolling: a log written one line per frame, by this project's library
// (bench/scroll_log.c) and by a plain curses program (scrollok, idlok, a refresh per line),
// each on a pseudo-terminal, with the least a terminal needs for each scrolled line; and a
// burst of lines written as fast as possible, timed from start to end. It prints figures and
// judges nothing; it fails only when it cannot run at all.
#include "bench/log_lines.h"
#include "bench/pty_child.h"
#include "bench/terminal_description.h"

#include "terminal/colour_map.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace conhue;

namespace {

const unsigned short TERMINAL_COLS = 80;
const unsigned short TERMINAL_ROWS = 25;
const char *const TERMINAL_TYPES[] = {"xterm-256color", "tmux-256color"};
const char BURST_TERMINAL_TYPE[] = "xterm-256color";
const int TERMINAL_COLOURS = 256;
const uint8_t NORMAL_ATTRIBUTE = 0x07;
const int PACED_LINES = 100;
const int BURST_RUNS = 3;
const char ANY_KEY[] = "x";
const Milliseconds EXIT_WAIT{3000};
const Milliseconds BURST_WAIT{60000};
const Milliseconds POLL_STEP{1};

struct Log {
    const char *label;
    const char *mode; // what both programs take
};
const Log LOGS[] = {{"full screen", "screen"}, {"60x10 window at 5,3", "window"}};

// The window's rows and columns, 0-based.
const int WINDOW_TOP = LOG_WINDOW_TOP - 1;
const int WINDOW_BOTTOM = LOG_WINDOW_BOTTOM - 1;
const int WINDOW_LEFT = LOG_WINDOW_LEFT - 1;
const int WINDOW_WIDTH = LOG_WINDOW_RIGHT - LOG_WINDOW_LEFT + 1;

std::vector<std::string> plain_log_argv(const std::string &plain, const char *mode,
                                        const char *pace, int lines) {
    const TerminalColours colours = map_attribute(LOG_ATTRIBUTE_BYTE, TERMINAL_COLOURS);
    return {plain,
            "--log",
            mode,
            pace,
            std::to_string(lines),
            std::to_string(colours.foreground),
            std::to_string(colours.background),
            colours.bold ? "1" : "0"};
}

// Bytes per scrolled line at the least, for the line `number` of the log: reaching the new
// row and scrolling the rows with the cheapest the description offers, the text, and the
// blanks of the row an erase cannot give. In a window narrower than the screen the rows
// come in in the background beside it, and the window's blanks are erased in its own.
size_t least_bytes(const TerminalDescription &t, bool window, unsigned long number) {
    char line[LOG_LINE_MOST + 1];
    const size_t length = static_cast<size_t>(log_line(number, line));
    const std::string ind = t.ind.empty() ? t.cud1 : t.ind;
    if (!window)
        return t.cr.size() + ind.size() + length + (t.bce ? 0 : TERMINAL_COLS - length);

    size_t scroll = with_parameters(t.csr, WINDOW_TOP, WINDOW_BOTTOM).size() +
                    with_parameters(t.cup, WINDOW_BOTTOM, 0).size() + ind.size() +
                    with_parameters(t.csr, 0, TERMINAL_ROWS - 1).size();
    if (!t.dl1.empty() && !t.il1.empty())
        scroll =
            std::min(scroll, with_parameters(t.cup, WINDOW_TOP, 0).size() + t.dl1.size() +
                                 with_parameters(t.cup, WINDOW_BOTTOM, 0).size() + t.il1.size());
    const int window_background = map_attribute(LOG_ATTRIBUTE_BYTE, TERMINAL_COLOURS).background;
    const int beside_background = map_attribute(NORMAL_ATTRIBUTE, TERMINAL_COLOURS).background;
    // Between the window's background and the one beside it, and back.
    const size_t colours = with_parameters(t.setab, window_background).size() +
                           with_parameters(t.setab, beside_background).size();
    const size_t rest = WINDOW_WIDTH - length;
    const size_t blanks =
        t.bce ? std::min(rest, with_parameters(t.ech, static_cast<int>(rest)).size())
              : rest + (TERMINAL_COLS - WINDOW_WIDTH);
    return scroll + colours + with_parameters(t.cup, WINDOW_BOTTOM, WINDOW_LEFT).size() + length +
           blanks;
}

double least_per_line(const TerminalDescription &t, bool window) {
    const int rows = window ? WINDOW_BOTTOM - WINDOW_TOP + 1 : TERMINAL_ROWS;
    size_t total = 0;
    for (int i = 0; i < PACED_LINES; ++i)
        total += least_bytes(t, window, static_cast<unsigned long>(rows + i));
    return static_cast<double>(total) / PACED_LINES;
}

// Bytes per line of a paced run: the log is filled, a key starts the lines, and everything
// the terminal receives until they are all written counts. -1 when it did not run.
double paced_bytes(const std::vector<std::string> &argv, const char *type) {
    PtyChild child;
    if (!start_on_pty(child, argv, {type, TERMINAL_COLS, TERMINAL_ROWS, ""}))
        return -1;
    bool ok = !read_until_settled(child, FIRST_OUTPUT_WAIT).empty() && send_bytes(child, ANY_KEY);
    const size_t total = ok ? read_until_settled(child, KEY_OUTPUT_WAIT).size() : 0;
    ok = ok && !child.never_settled && !child.output_ended;
    if (!child.output_ended)
        send_bytes(child, ANY_KEY);
    const Ending ending = finish_child(child, EXIT_WAIT);
    ok = ok && ending.by_itself && WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 0;
    return ok ? static_cast<double>(total) / PACED_LINES : -1;
}

struct BurstRun {
    double seconds = -1;
    bool last_line_shown = false;
};

// A burst from start to end, its output read meanwhile; whether the last line reached the
// terminal.
BurstRun burst(const std::vector<std::string> &argv) {
    using Clock = std::chrono::steady_clock;
    BurstRun run;
    PtyChild child;
    const Clock::time_point start = Clock::now();
    if (!start_on_pty(child, argv, {BURST_TERMINAL_TYPE, TERMINAL_COLS, TERMINAL_ROWS, ""}))
        return run;
    std::string output;
    int status = 0;
    bool ended = false;
    const Clock::time_point give_up = start + BURST_WAIT;
    while (!ended && Clock::now() < give_up) {
        pollfd readable = {child.terminal, POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(POLL_STEP.count())) > 0) {
            char buffer[1 << 16];
            const ssize_t got = read(child.terminal, buffer, sizeof buffer);
            if (got > 0)
                output.append(buffer, static_cast<size_t>(got));
        }
        ended = waitpid(child.pid, &status, WNOHANG) == child.pid;
    }
    const Clock::time_point end = Clock::now();
    // What was still on its way.
    for (;;) {
        pollfd readable = {child.terminal, POLLIN, 0};
        char buffer[1 << 16];
        if (poll(&readable, 1, 0) <= 0)
            break;
        const ssize_t got = read(child.terminal, buffer, sizeof buffer);
        if (got <= 0)
            break;
        output.append(buffer, static_cast<size_t>(got));
    }
    if (!ended) {
        finish_child(child, Milliseconds{0});
        return run;
    }
    close(child.terminal);
    char last[LOG_LINE_MOST + 1];
    log_line(LOG_BURST_LINES - 1, last);
    run.seconds = std::chrono::duration<double>(end - start).count();
    run.last_line_shown =
        WIFEXITED(status) && WEXITSTATUS(status) == 0 && output.find(last) != std::string::npos;
    return run;
}

BurstRun best_burst(const std::vector<std::string> &argv) {
    BurstRun best;
    for (int i = 0; i < BURST_RUNS; ++i) {
        const BurstRun run = burst(argv);
        if (run.seconds >= 0 && (best.seconds < 0 || run.seconds < best.seconds))
            best = run;
        else if (run.seconds < 0)
            return run;
    }
    return best;
}

std::string shown(double figure) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", figure);
    return figure < 0 ? std::string("-") : std::string(text);
}

} // namespace

int main(int argc, char **argv) {
    const std::string ours = argc > 1 ? argv[1] : SCROLL_LOG_PATH;
    const std::string plain = argc > 2 ? argv[2] : PLAIN_CURSES_SCREEN_PATH;

    std::printf("\nscrolling: bytes the terminal receives per scrolled line, a log written one "
                "line per frame (%d lines %d ms apart, random words, bright white on green, "
                "%ux%u, cursor hidden)\n",
                PACED_LINES, LOG_PACE_MS, TERMINAL_COLS, TERMINAL_ROWS);
    std::printf("  %-15s %-20s %9s %9s %9s %9s %9s\n", "terminal", "log", "conhue", "ncurses",
                "limit", "/limit", "/ncurses");
    bool any_ran = false;
    for (const char *type : TERMINAL_TYPES) {
        TerminalDescription t;
        if (!describe_terminal(type, &t)) {
            std::printf("  %-15s no terminfo description: not measured\n", type);
            continue;
        }
        for (const Log &log : LOGS) {
            const bool window = std::string(log.mode) == "window";
            const double measured =
                paced_bytes({ours, log.mode, "paced", std::to_string(PACED_LINES)}, type);
            const double theirs =
                paced_bytes(plain_log_argv(plain, log.mode, "paced", PACED_LINES), type);
            const double limit = least_per_line(t, window);
            std::printf("  %-15s %-20s %9s %9s %9.1f %9s %9s\n", type, log.label,
                        shown(measured).c_str(), shown(theirs).c_str(), limit,
                        measured < 0 ? "-" : shown(measured / limit * 100).c_str(),
                        measured < 0 || theirs <= 0 ? "-" : shown(measured / theirs * 100).c_str());
            any_ran = any_ran || measured >= 0;
        }
    }
    std::printf("  (ratios in per cent; limit: the cheapest way the description offers to scroll "
                "the rows and reach the new one, the text, and the row's blanks an erase cannot "
                "give)\n");

    std::printf("\nburst: %d lines into a full-screen log as fast as possible, start to end "
                "(%s, best of %d)\n",
                LOG_BURST_LINES, BURST_TERMINAL_TYPE, BURST_RUNS);
    const BurstRun mine = best_burst({ours, "screen", "burst"});
    const BurstRun theirs = best_burst(plain_log_argv(plain, "screen", "burst", 0));
    std::printf("  conhue %.3f s (last line shown: %s)   ncurses, one refresh at the end %.3f s "
                "(last line shown: %s)",
                mine.seconds, mine.last_line_shown ? "yes" : "no", theirs.seconds,
                theirs.last_line_shown ? "yes" : "no");
    if (mine.seconds > 0 && theirs.seconds > 0)
        std::printf("   ratio %.2f", mine.seconds / theirs.seconds);
    std::printf("\n");
    if (!any_ran) {
        std::fprintf(stderr, "scroll_bench: the log could not be run on a terminal\n");
        return 1;
    }
    return 0;
}
