// SPDX-License-Identifier: MIT
// Inside the presenter: what it keeps between frames, and what its parts share. The parts,
// a file each: presenter.cpp (reset, and a frame's phases), presenter_moves.cpp (cursor
// moves and what they cost), presenter_paint.cpp (painting and erasing cells, the cursor),
// presenter_scrolls.cpp (moving rows with the terminal's scrolling); the renditions are the
// pen's (pen.h). Included by those files only.
#pragma once

#include "terminal/pen.h"
#include "terminal/presenter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace conhue {

// What the presenter keeps between frames: its picture of the terminal and, worked out once
// per reset, what each attribute and glyph looks like there.
struct PresenterState {
    // What a terminal cell looks like: the glyph as shown and the colours and modes it is
    // shown in, as the pen numbers them. Without colours both are TERMINAL_COLOUR.
    struct Look {
        char32_t glyph = 0; // U' ' for a blank
        int16_t foreground = 0;
        int16_t background = 0;
        uint8_t modes = 0; // MODE_BOLD, MODE_BLINK, MODE_REVERSE
        bool known = false;
    };
    enum class CursorShown { UNKNOWN, HIDDEN, NORMAL, VERY_VISIBLE };

    // The caller's settings and the terminal's size are the Presenter's fields, kept there
    // alone: the state points at its presenter, afresh at each reset and frame.
    const Presenter *presenter = nullptr;
    const TerminalCaps &caps() const { return *presenter->caps; }
    const ColourScheme &colours() const { return presenter->colours; }
    bool unicode() const { return presenter->unicode; }
    int terminal_cols() const { return presenter->terminal_cols; }
    int terminal_rows() const { return presenter->terminal_rows; }

    // The part of the terminal the screen covers, the top-left corner of both: the only part
    // kept cell by cell, so that a terminal of any size costs what the screen does. Past it
    // the terminal shows the normal blank (`outside`).
    int area_cols = 0;
    int area_rows = 0;
    bool clear_pending = true;    // the next frame starts by clearing the terminal
    bool region_whole = false;    // the scroll region is known to be the whole terminal
    bool outside_pending = false; // the clear did not leave the normal blank past the area
    std::vector<Look> shown;      // area_rows * area_cols, row by row
    bool cursor_known = false;    // false also while a wrap is pending after the last column
    int cursor_row = 0;
    int cursor_col = 0;
    Rendition rendition; // what the terminal writes in
    CursorShown cursor_shown = CursorShown::UNKNOWN;

    Pen pen;
    std::vector<Look> attribute_looks; // 256, the glyph left 0
    std::vector<char32_t> glyphs;      // 256, each byte's glyph as shown
    Look outside;                      // the normal attribute's blank
    size_t shortest_cup = 0;           // bytes of the top-left cell's cursor address
    // Capabilities expanded once per parameter value.
    std::vector<std::string> hpa_cache, vpa_cache, cuf_cache, cub_cache, ech_cache;
    // Per frame, kept to reuse their memory.
    std::vector<Look> wanted;
    std::vector<int> next_changed;    // per cell, the first changed cell from it on
    std::vector<uint8_t> row_checked; // per row, whether it can differ from the terminal
    int cursor_cell = -1;             // the cell under a visible cursor, or -1
};

namespace presenter_parts {

using State = PresenterState;
using Look = PresenterState::Look;
using CursorShown = PresenterState::CursorShown;

// The foreground of an erased blank: terminals differ in what they give it.
constexpr int16_t UNKNOWN_COLOUR = -2;
constexpr char32_t BLANK = U' ';
// A cost no real choice reaches: the choice is impossible.
constexpr size_t IMPOSSIBLE = static_cast<size_t>(-1) / 4;

// Where the cursor should end the frame.
struct CursorTarget {
    CursorShown shape = CursorShown::HIDDEN;
    int row = 0;
    int col = 0;
};

inline bool is_blank(const Look &look) {
    return look.glyph == BLANK;
}

// Two blanks look alike when their backgrounds do: the foreground, bold and blink of a
// blank show nothing.
inline bool same_blank(const Look &a, const Look &b) {
    return a.background == b.background && (a.modes & MODE_REVERSE) == (b.modes & MODE_REVERSE);
}

// `exact` for the cell under a visible cursor: many terminals draw a block cursor in the
// cell's foreground, so there even a blank's foreground shows.
inline bool looks_same(const Look &shown, const Look &wanted, bool exact) {
    if (!shown.known || is_blank(shown) != is_blank(wanted))
        return false;
    if (is_blank(wanted) && !exact)
        return same_blank(shown, wanted);
    return shown.glyph == wanted.glyph && shown.foreground == wanted.foreground &&
           shown.background == wanted.background && shown.modes == wanted.modes;
}

// Whether the terminal, writing in `rendition`, shows `look` as it is.
inline bool writes_as(const Rendition &rendition, const Look &look, bool exact) {
    if (!rendition.known)
        return false;
    if (is_blank(look) && !exact)
        return rendition.background == look.background &&
               (rendition.modes & MODE_REVERSE) == (look.modes & MODE_REVERSE);
    return rendition.foreground == look.foreground && rendition.background == look.background &&
           rendition.modes == look.modes;
}

inline size_t cell_index(const State &p, int row, int col) {
    return static_cast<size_t>(row) * static_cast<size_t>(p.area_cols) + static_cast<size_t>(col);
}

inline Look &shown_at(State &p, int row, int col) {
    return p.shown[cell_index(p, row, col)];
}

// A parameterised capability expanded once per parameter value.
const std::string &expanded(std::vector<std::string> &cache, size_t slot, const std::string &format,
                            int p1, int p2 = 0);

// ---- Moves (presenter_moves.cpp) -------------------------------------------------------

// Keeps the shortest of the candidate sequences offered. (Here, as the other small helpers
// called for every cell, so that each file's calls can be inlined.)
struct Cheapest {
    std::string best;
    size_t cost = IMPOSSIBLE;

    void offer(const std::string &sequence) {
        if (!sequence.empty() && sequence.size() < cost) {
            best = sequence;
            cost = sequence.size();
        }
    }

    // `prefix` followed by `unit` repeated `count` times, built only when it is cheaper.
    void offer_repeated(const std::string &prefix, const std::string &unit, int count) {
        if (unit.empty() || count <= 0)
            return;
        const size_t size = prefix.size() + unit.size() * static_cast<size_t>(count);
        if (size >= cost)
            return;
        best = prefix;
        for (int i = 0; i < count; ++i)
            best += unit;
        cost = size;
    }

    void offer_pair(const std::string &first, const std::string &second) {
        if (!first.empty() && !second.empty() && first.size() + second.size() < cost) {
            best = first + second;
            cost = best.size();
        }
    }
};

// The cheapest move from a cursor at (from_row, from_col) (anywhere when not `known`) to
// (row, col).
std::string move_sequence(State &p, bool known, int from_row, int from_col, int row, int col);

// Moves the terminal's cursor to (row, col): the cheapest move, or rewriting the cells on the
// way where that is shorter.
void move_to(State &p, int row, int col, std::string &out);

// The terminal shows `look` at `index`, written in the current rendition: a blank takes the
// rendition's foreground and modes.
inline void record_written(State &p, size_t index, Look look) {
    if (is_blank(look)) {
        look.foreground = p.rendition.foreground;
        look.modes = p.rendition.modes;
    }
    p.shown[index] = look;
}

// ---- Painting (presenter_paint.cpp) ----------------------------------------------------

// The terminal's bottom-right cell, when writing it would scroll the terminal.
inline bool scrolling_corner(const State &p, int row, int col) {
    return row == p.terminal_rows() - 1 && col == p.terminal_cols() - 1 && p.caps().am &&
           !p.caps().xenl;
}

inline bool can_turn_margins_off(const State &p) {
    return !p.caps().rmam.empty() && !p.caps().smam.empty();
}

// Whether erasing shows the blank `wanted`.
bool can_erase(const State &p, const Look &wanted);
// Whether the bottom-right cell can be written by inserting: written one cell to its left,
// then pushed into place by the cell that belongs there, inserted before it.
bool can_insert_corner(const State &p, int col);
// Writes `glyph` at the cursor by inserting it, pushing what stands there one cell right.
void insert_at_cursor(const TerminalCaps &caps, const std::string &glyph, std::string &out);

// Changes the rendition the terminal writes in so that it shows `wanted`; with
// `only_background`, as a blank: only the background (and reverse video) matter.
std::string rendition_change(State &p, const Look &wanted, bool only_background);
// Shows `look` in the terminal's rendition, as paint_at does.
void take_rendition(State &p, const Look &look, bool exact, std::string &out);

// Clears the terminal and forgets what it showed.
void clear_terminal(State &p, std::string &out);
// Paints the changed cell at `index` (and, erasing, maybe the changed blanks after it).
// Returns the index after the cells painted.
size_t paint_at(State &p, size_t index, const CursorTarget &target, std::string &out);
// The normal blank past the area, where the clear did not leave it.
void paint_outside(State &p, std::string &out);

CursorTarget cursor_target(const State &p, const ScreenView &screen);
void show_cursor(State &p, CursorShown shape, std::string &out);

// ---- Scrolls (presenter_scrolls.cpp) ---------------------------------------------------

// Moves the terminal's rows the way the screen moved them, when its description can and
// that costs less than painting what the move changes, and keeps the picture of the
// terminal in step. The rows it touched are compared in full afterwards.
void scroll_terminal(State &p, const ScreenScroll &scroll, std::string &out);

} // namespace presenter_parts

} // namespace conhue
