// SPDX-License-Identifier: MIT
// Fuzzing the presenter: random screens, terminal sizes and changes (writes, fills, scrolls
// of any rectangle, cursor moves and shapes, resizes) under every terminal the presenter's
// tests use; each frame is replayed through the tests' terminal emulator, which must then
// show the screen cell for cell and nothing it did not understand.
#include "platform/text_screen.h"
#include "terminal/glyph_map.h"
#include "terminal/pen.h"
#include "terminal/presenter.h"
#include "terminal/terminal_caps.h"
#include "tests/support/expected_cell.h"
#include "tests/support/tested_descriptions.h"
#include "tests/support/vt_emulator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace conhue;

namespace {

// Turns the fuzzer's bytes into a session: the leading ones choose a terminal type, whether
// Unicode is used and the sizes, and the rest are read as frames of up to seven changes each. A
// frame's changes go to the screen model, the presenter turns the result into bytes, and the
// emulator takes those bytes before check compares the two. Run holds the state for one input,
// while the loaded terminal descriptions are shared with later inputs. A mismatch ends in fail,
// which aborts.
constexpr size_t TYPE_COUNT = sizeof TESTED_TERMINALS / sizeof TESTED_TERMINALS[0];
constexpr int MOST_SCREEN_COLS = 90;
constexpr int MOST_SCREEN_ROWS = 30;
// Larger than the screen's limits, so the terminal can have room past the screen as well as cut it
// off.
constexpr int MOST_TERMINAL_COLS = 100;
constexpr int MOST_TERMINAL_ROWS = 34;
constexpr int MOST_FRAMES = 40;
constexpr uint8_t NORMAL = 0x07;
constexpr USHORT CURSOR_HIDDEN = CONHUE_CURSOR_ATTR_HIDDEN;

// Aborting makes libFuzzer report a crash and keep the input that caused it.
[[noreturn]] void fail(const std::string &problem) {
    std::fprintf(stderr, "presenter_fuzz: %s\n", problem.c_str());
    std::abort();
}

// The descriptions are loaded together on the first call and kept in static storage, so the
// pointer a Run takes stays valid and later inputs skip the loading.
const TerminalCaps &caps_of(size_t type) {
    static TerminalCaps all[TYPE_COUNT];
    static bool loaded = false;
    if (!loaded) {
        const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        for (size_t i = 0; i < TYPE_COUNT; ++i)
            if (load_terminal_caps(TESTED_TERMINALS[i].term, nowhere, all[i]) != CapsLoad::LOADED)
                fail(std::string("no description for ") + TESTED_TERMINALS[i].term);
        if (nowhere >= 0)
            close(nowhere);
        loaded = true;
    }
    return all[type];
}

// The input read as numbers; zeros once it is used up.
struct Input {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    int byte() { return at < size ? data[at++] : 0; }
    // Two bytes make a number up to 65535, so ranges over 256 are reachable: bytes 1 and 1 give
    // 257, and below(40) then returns 17. For n of 1 or less nothing is read and no division by
    // zero can happen.
    int below(int n) { return n <= 1 ? 0 : (byte() << 8 | byte()) % n; }
};

struct Run {
    const TerminalCaps *caps;
    ExpectedColours colours; // how the terminal should show them
    Presenter presenter;
    TextScreen screen;
    VtEmulator vt;
};

// The emulator is replaced and the presenter reset together, with the same size, so neither goes
// on from contents the other has lost. The screen model keeps its own size. Needs run.caps set.
void resize_terminal(Run &run, int cols, int rows) {
    run.vt = vt_make(cols, rows, run.caps->am, run.caps->xenl, run.caps->bce);
    presenter_reset(run.presenter, cols, rows);
}

// Whether the emulator shows the screen: every cell's look (past the screen, the normal
// blank) and the cursor.
void check(const Run &run, int frame) {
    const VtEmulator &vt = run.vt;
    if (!vt.strange.empty())
        fail("frame " + std::to_string(frame) + ": not understood: " + vt.strange.front());
    if (vt.wrap_scrolls != 0)
        fail("frame " + std::to_string(frame) + ": writing scrolled the terminal");
    const TextScreen &screen = run.screen;
    // The cursor is compared only when the screen shows it and it falls inside the terminal, which
    // may be smaller than the screen.
    const bool cursor_shown = screen.cursor_shape.attr != CURSOR_HIDDEN &&
                              screen.cursor_row < vt.rows && screen.cursor_col < vt.cols;
    // A terminal that wraps at once and cannot turn its margins off may leave its corner.
    const bool corner_may_differ = run.caps->am && !run.caps->xenl && run.caps->rmam.empty();
    for (int row = 0; row < vt.rows; ++row) {
        for (int col = 0; col < vt.cols; ++col) {
            if (corner_may_differ && row == vt.rows - 1 && col == vt.cols - 1)
                continue;
            Cell cell{' ', NORMAL};
            if (row < screen.rows && col < screen.cols)
                cell = screen_cell(screen, row, col);
            const bool under_cursor =
                cursor_shown && row == screen.cursor_row && col == screen.cursor_col;
            const std::string difference = cell_difference(
                vt_cell(vt, row, col), expected_cell(cell, run.colours, run.presenter.unicode),
                under_cursor);
            if (!difference.empty())
                fail("frame " + std::to_string(frame) + ": cell " + std::to_string(row) + "," +
                     std::to_string(col) + ": " + difference);
        }
    }
    // A pending wrap counts as a wrong position even when row and column match, because the next
    // character would land on the following line.
    if (cursor_shown && (!vt.cursor_visible || vt.wrap_pending || vt.row != screen.cursor_row ||
                         vt.col != screen.cursor_col))
        fail("frame " + std::to_string(frame) + ": the cursor is not where the screen has it");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in{data, size};
    const size_t type = static_cast<size_t>(in.byte()) % TYPE_COUNT;
    Run run;
    const DescribedTerminal &terminal = TESTED_TERMINALS[type];
    // Run leaves this pointer uninitialised, so it is set before expected_colours and
    // resize_terminal read through it.
    run.caps = &caps_of(type);
    run.colours = expected_colours(*run.caps, says_truecolor(terminal.colorterm));
    run.presenter.caps = run.caps;
    run.presenter.colours = colour_scheme_for(*run.caps, terminal.colorterm);
    run.presenter.unicode = in.byte() % 2 == 0;
    screen_set_text_mode(run.screen, 1 + in.below(MOST_SCREEN_COLS),
                         1 + in.below(MOST_SCREEN_ROWS));
    resize_terminal(run, 1 + in.below(MOST_TERMINAL_COLS), 1 + in.below(MOST_TERMINAL_ROWS));

    // Running out of input is noticed only between frames. Within a frame the missing bytes read
    // as zero, so each further change writes a single zero byte at row 0, column 0.
    for (int frame = 0; frame < MOST_FRAMES && in.more(); ++frame) {
        for (int changes = in.below(8); changes > 0; --changes) {
            TextScreen &screen = run.screen;
            const USHORT row = static_cast<USHORT>(in.below(screen.rows));
            const USHORT col = static_cast<USHORT>(in.below(screen.cols));
            const uint8_t attribute = static_cast<uint8_t>(in.byte());
            switch (in.below(6)) {
            case 0: {
                std::string text;
                for (int n = 1 + in.below(40); n > 0; --n)
                    text += static_cast<char>(in.byte());
                screen_write_chars(screen, text.data(), static_cast<USHORT>(text.size()), row, col,
                                   attribute);
                break;
            }
            case 1:
                screen_write_cells(screen,
                                   Cell{static_cast<uint8_t>(in.byte() % 2 ? ' ' : 'x'), attribute},
                                   static_cast<USHORT>(in.below(300)), row, col);
                break;
            case 2:
            case 3: {
                // Full-width rectangles often, as a log's are.
                const bool full_width = in.byte() % 2 == 0;
                const USHORT left = full_width ? 0 : col;
                // A right edge drawn from col may pass the screen: with 80 columns, col 70 and a
                // draw of 20 give 90, beyond the last column, 79. The bottom edge can do the same.
                const USHORT right = full_width ? static_cast<USHORT>(screen.cols - 1)
                                                : static_cast<USHORT>(col + in.below(screen.cols));
                const USHORT bottom = static_cast<USHORT>(row + in.below(screen.rows));
                const USHORT lines = static_cast<USHORT>(in.below(6));
                const Cell fill{' ', attribute};
                if (in.byte() % 2 == 0)
                    screen_scroll_up(screen, row, left, bottom, right, lines, fill);
                else
                    screen_scroll_down(screen, row, left, bottom, right, lines, fill);
                break;
            }
            case 4:
                screen_set_cursor(screen, row, col);
                screen_set_cursor_shape(
                    screen, VIOCURSORINFO{static_cast<USHORT>(in.below(16)), 15, 0,
                                          in.byte() % 3 == 0 ? CURSOR_HIDDEN : USHORT(0)});
                break;
            default:
                // A quarter of the byte values resize; otherwise this change leaves everything as
                // it was.
                if (in.byte() % 4 == 0)
                    resize_terminal(run, 1 + in.below(MOST_TERMINAL_COLS),
                                    1 + in.below(MOST_TERMINAL_ROWS));
                break;
            }
        }
        std::string bytes;
        presenter_frame(run.presenter, screen_view(run.screen), bytes);
        // The marks are cleared once the frame is built from the view, so the next frame starts
        // with only later changes marked.
        screen_mark_clean(run.screen);
        vt_feed(run.vt, bytes);
        check(run, frame);
    }
    return 0;
}
