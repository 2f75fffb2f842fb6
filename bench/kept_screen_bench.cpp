// SPDX-License-Identifier: MIT
// The screen kept at exit against a frame: for each of a few named screens, the bytes the
// library writes onto the shell's screen when it ends with that screen (terminal/kept_screen.h)
// beside the bytes the presenter sends to paint the same screen on a blank terminal
// (terminal/presenter.h), plus the one line feed a row the kept screen needs, since it cannot
// clear the shell's screen. Both are worked out in this process from the pure terminal modules,
// with the terminal's description and the look the session gives them. It prints figures and
// the goal beside them, and judges nothing; it fails only when it cannot run at all.
#include "bench/cost_work.h"
#include "bench/designer_on_fake.h"

#include "terminal/kept_screen.h"
#include "terminal/pen.h"
#include "terminal/presenter.h"
#include "terminal/screen_view.h"
#include "terminal/terminal_caps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace conhue;

namespace {

const char TERMINAL_TYPE[] = "xterm-256color";
const int SCREEN_COLS = 80;
const int SCREEN_ROWS = 25;
const int CELL_HEIGHT = 16; // scan lines, as the standard text mode has them
// The kept screen within this many times the frame and its line feeds.
const double KEPT_GOAL_RATIO = 1.2;
const size_t KEPT_BUFFER_SIZE = 4096;

// Bright white on green: words whose spaces show only the background.
const uint8_t WORDS_ATTRIBUTE = 0x2F;
const char *const WORDS[] = {"the",    "quick", "brown",   "fox",   "jumps",   "over",
                             "lazy",   "dog",   "colours", "of",    "a",       "text",
                             "screen", "kept",  "after",   "its",   "program", "ends",
                             "in",     "green", "and",     "white", "words",   "between"};
const int WORD_COUNT = sizeof WORDS / sizeof WORDS[0];

// A screen of cells, row after row, with the cursor where the program left it.
struct NamedScreen {
    std::string name;
    std::vector<Cell> cells;
    int cursor_row = 0;
    int cursor_col = 0;
};

NamedScreen blank_screen(const char *name, uint8_t attribute) {
    NamedScreen screen;
    screen.name = name;
    screen.cells.assign(static_cast<size_t>(SCREEN_COLS) * SCREEN_ROWS, Cell{' ', attribute});
    return screen;
}

Cell &cell_at(NamedScreen &screen, int row, int col) {
    return screen.cells[static_cast<size_t>(row) * SCREEN_COLS + static_cast<size_t>(col)];
}

// Every cell filled with words and the single spaces between them, the text running on from
// one row to the next, as a long text written across the screen leaves it.
NamedScreen words_screen() {
    NamedScreen screen =
        blank_screen("80x25 of words, white on green, single spaces", WORDS_ATTRIBUTE);
    std::string text;
    for (int word = 0; text.size() < screen.cells.size(); ++word)
        text += std::string(word > 0 ? " " : "") + WORDS[word % WORD_COUNT];
    for (size_t i = 0; i < screen.cells.size(); ++i)
        screen.cells[i].glyph = static_cast<uint8_t>(text[i]);
    return screen;
}

// The first screen of the cost programs (bench/cost_work.h): a line of text on each row, the
// rest of the row blank in the same colours.
NamedScreen cost_first_screen() {
    NamedScreen screen = blank_screen("the cost programs' first screen", COST_SCREEN_ATTRIBUTE);
    char line[COST_LINE_MOST + 1];
    for (int row = 0; row < COST_ROWS; ++row) {
        cost_screen_line(row, line);
        for (int col = 0; line[col] != '\0' && col < SCREEN_COLS; ++col)
            cell_at(screen, row, col).glyph = static_cast<uint8_t>(line[col]);
    }
    return screen;
}

// That screen after the random cell updates of the cost benchmark: most cells in colours of
// their own.
NamedScreen updated_screen(long updates, uint32_t seed) {
    NamedScreen screen = cost_first_screen();
    screen.name = "the cost programs' screen after 1,000,000 updates";
    CostRandom random = {seed};
    for (long i = 0; i < updates; ++i) {
        const CostUpdate update = cost_next_update(&random);
        cell_at(screen, update.row, update.col) = {static_cast<uint8_t>(update.character),
                                                   static_cast<uint8_t>(update.attribute)};
    }
    return screen;
}

// The designer's first screen, as it shows it against the recording fake.
bool designer_screen(NamedScreen &screen) {
    const std::vector<ScreenCopy> frames = designer_frames({});
    if (frames.empty() || frames[0].cols != SCREEN_COLS || frames[0].rows != SCREEN_ROWS)
        return false;
    screen.name = "the designer's first screen";
    screen.cells.clear();
    for (const ScreenCell &cell : frames[0].cells)
        screen.cells.push_back({cell.glyph, cell.attr});
    return true;
}

ScreenView view_of(const NamedScreen &screen) {
    ScreenView view;
    view.cols = SCREEN_COLS;
    view.rows = SCREEN_ROWS;
    view.cells = screen.cells.data();
    view.cursor_row = screen.cursor_row;
    view.cursor_col = screen.cursor_col;
    view.cursor_shape.hidden = true; // as the measured programs keep it
    view.cell_height = CELL_HEIGHT;
    return view;
}

void count_bytes(void *context, const char *, size_t length) {
    *static_cast<size_t *>(context) += length;
}

struct Bytes {
    size_t frame = 0;
    int rows_kept = 0;
    size_t kept = 0;
};

// What the session would send for `screen` on this terminal: the first frame after a reset,
// which starts from a cleared terminal, and the rows kept at exit.
Bytes measure(const NamedScreen &screen, const TerminalCaps &caps, const ColourScheme &colours) {
    const ScreenView view = view_of(screen);
    Presenter presenter;
    presenter.caps = &caps;
    presenter.colours = colours;
    presenter.unicode = true;
    presenter_reset(presenter, SCREEN_COLS, SCREEN_ROWS);
    std::string frame;
    presenter_frame(presenter, view, frame);

    // As the exit path writes it: worked out beforehand, then composed in a buffer of fixed
    // size whose bytes are counted as they go out.
    const std::unique_ptr<KeptScreen> prepared(new KeptScreen);
    prepare_kept_screen(*prepared, KeptScreenLook{&caps, colours, true});
    const int last_row = kept_last_row(view, *prepared);
    size_t kept = 0;
    char buffer[KEPT_BUFFER_SIZE];
    ByteSink sink{buffer, sizeof buffer, 0, count_bytes, &kept};
    if (last_row >= 0)
        write_kept_rows(view, last_row, *prepared, SCREEN_COLS, sink);
    sink_flush(sink);
    return {frame.size(), last_row + 1, kept};
}

} // namespace

int main() {
    TerminalCaps caps;
    // Only the description is wanted: any open descriptor will do.
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const CapsLoad loaded = load_terminal_caps(TERMINAL_TYPE, nowhere, caps);
    if (nowhere >= 0)
        close(nowhere);
    if (loaded != CapsLoad::LOADED) {
        std::fprintf(stderr, "kept_screen_bench: no usable description of %s\n", TERMINAL_TYPE);
        return 1;
    }
    // As the session's environment in the other benchmarks: no COLORTERM.
    const ColourScheme colours = colour_scheme_for(caps, nullptr);

    std::vector<NamedScreen> screens = {words_screen(), cost_first_screen()};
    NamedScreen designer;
    if (designer_screen(designer))
        screens.push_back(designer);
    screens.push_back(updated_screen(COST_UPDATE_COUNT, COST_UPDATE_SEED));

    std::printf("\nkept screen against a frame (%s, %dx%d, C.UTF-8, no COLORTERM): bytes the "
                "library writes onto the shell's screen at exit, against the presenter's frame "
                "painting the same screen from blank plus a line feed a row\n",
                TERMINAL_TYPE, SCREEN_COLS, SCREEN_ROWS);
    std::printf("  %-50s %7s %5s %12s %7s %7s  %s\n", "screen", "frame", "rows", "frame + rows",
                "kept", "ratio", "goal");
    for (const NamedScreen &screen : screens) {
        const Bytes bytes = measure(screen, caps, colours);
        const size_t allowed = bytes.frame + static_cast<size_t>(bytes.rows_kept);
        char ratio[16] = "-";
        if (allowed > 0)
            std::snprintf(ratio, sizeof ratio, "%.2fx",
                          static_cast<double>(bytes.kept) / static_cast<double>(allowed));
        std::printf("  %-50s %7zu %5d %12zu %7zu %7s  <= %.1fx\n", screen.name.c_str(), bytes.frame,
                    bytes.rows_kept, allowed, bytes.kept, ratio, KEPT_GOAL_RATIO);
    }
    std::printf("  (frame: the presenter's first frame after a reset, which clears the terminal "
                "first, cursor hidden; kept: the rows down to the last that does not look like "
                "the normal blank, as the session writes them after leaving the alternate "
                "screen)\n");
    if (screens.size() < 4)
        std::printf("  the designer's screen could not be taken from the fake: not measured\n");
    return 0;
}
