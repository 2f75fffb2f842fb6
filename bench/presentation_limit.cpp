// SPDX-License-Identifier: MIT
// The limit stream, built greedily in the order a presenter would send it: rows top to bottom,
// in each row the runs of visibly changed cells left to right. For each step the cheapest of
// the terminal's own ways is taken:
// - to reach a run: CUP, HPA, VPA, CUF/CUB (with a count or the one-step form repeated), CR,
//   LF (cud1), and their combinations; or, for a short gap in a row, writing the unchanged
//   cells again, which shows nothing new;
// - colours: the shortest change from the rendition the terminal is in. A blank cell needs
//   only its background; bold and blink can only be ended by sgr0, which also resets the
//   colours. When foreground and background both change, setaf and setab count as one
//   sequence if both have the form <same prefix><digits and ;>m (as ECMA-48 SGR does): their
//   parameters joined by ';' under one prefix and one final 'm'. Nothing else is merged;
// - on a terminal whose erase fills with the current background (bce), a run of blanks in one
//   background may be erased with ECH, or with EL when it reaches the end of the row, when
//   that is cheaper than writing spaces (the move past the erased run counted).
// Writing into the last column leaves the terminal waiting to wrap; the position afterwards
// counts as unknown, so only CUP can follow.
#include "bench/presentation_limit.h"

#include "terminal/colour_map.h"
#include "terminal/glyph_map.h"

#include <cctype>
#include <vector>

using namespace conhue;

namespace {

const int TERMINAL_COLOURS = 256; // both measured terminal types offer 256 colours
const uint8_t BLANK_GLYPHS[] = {0, 32, 255};

// What a person sees of a cell.
struct Shown {
    char32_t glyph;
    bool blank;
    int fg, bg, bold, blink;
};

Shown shown(const ScreenCell &cell) {
    const TerminalColours colours = map_attribute(cell.attr, TERMINAL_COLOURS);
    bool blank = false;
    for (uint8_t b : BLANK_GLYPHS)
        blank = blank || cell.glyph == b;
    return {glyph_unicode(cell.glyph), blank,        colours.foreground,
            colours.background,        colours.bold, colours.blink};
}

// A blank stays unchanged whatever its foreground, bold or blink: only its background shows.
bool visibly_changed(const Shown &before, const Shown &after) {
    if (after.blank)
        return !before.blank || before.bg != after.bg;
    return before.blank || before.glyph != after.glyph || before.fg != after.fg ||
           before.bg != after.bg || before.bold != after.bold || before.blink != after.blink;
}

std::string utf8(char32_t c) {
    std::string out;
    append_utf8(out, c);
    return out;
}

std::string repeated(const std::string &s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

// Splits "<prefix><digits and ;>m" into its prefix and its parameters; false for any other
// form (an empty parameter list included).
bool split_sgr(const std::string &s, std::string *prefix, std::string *parameters) {
    if (s.size() < 2 || s.back() != 'm')
        return false;
    const std::size_t final_byte = s.size() - 1;
    std::size_t start = final_byte;
    while (start > 0 &&
           (std::isdigit(static_cast<unsigned char>(s[start - 1])) || s[start - 1] == ';'))
        --start;
    if (start == final_byte)
        return false;
    *prefix = s.substr(0, start);
    *parameters = s.substr(start, final_byte - start);
    return true;
}

std::string joined_colours(const std::string &fg, const std::string &bg) {
    std::string fg_prefix, fg_parameters, bg_prefix, bg_parameters;
    if (!fg.empty() && !bg.empty() && split_sgr(fg, &fg_prefix, &fg_parameters) &&
        split_sgr(bg, &bg_prefix, &bg_parameters) && fg_prefix == bg_prefix)
        return fg_prefix + fg_parameters + ";" + bg_parameters + "m";
    return fg + bg;
}

// The pieces that bring `state` to what `cell` needs without ending bold or blink.
std::string add_rendition(const TerminalDescription &t, TerminalState &state, const Shown &cell) {
    std::string out;
    if (!cell.blank) {
        if (cell.bold && state.bold != 1) {
            out += t.bold;
            state.bold = 1;
        }
        if (cell.blink && state.blink != 1) {
            out += t.blink;
            state.blink = 1;
        }
    }
    std::string fg, bg;
    if (!cell.blank && state.fg != cell.fg) {
        fg = with_parameters(t.setaf, cell.fg);
        state.fg = cell.fg;
    }
    if (state.bg != cell.bg) {
        bg = with_parameters(t.setab, cell.bg);
        state.bg = cell.bg;
    }
    return out + joined_colours(fg, bg);
}

bool needs_no_reset(const TerminalState &state, const Shown &cell) {
    return cell.blank || ((cell.bold || state.bold == 0) && (cell.blink || state.blink == 0));
}

std::string change_rendition(const TerminalDescription &t, TerminalState &state,
                             const Shown &cell) {
    TerminalState kept = state;
    const bool can_keep = needs_no_reset(state, cell);
    const std::string keeping = can_keep ? add_rendition(t, kept, cell) : "";
    if (t.sgr0.empty() && can_keep) {
        state = kept;
        return keeping;
    }
    TerminalState reset = state;
    reset.fg = reset.bg = DEFAULT_COLOUR;
    reset.bold = reset.blink = 0;
    const std::string resetting = t.sgr0 + add_rendition(t, reset, cell);
    if (can_keep && keeping.size() <= resetting.size()) {
        state = kept;
        return keeping;
    }
    state = reset;
    return resetting;
}

std::size_t rendition_cost(const TerminalDescription &t, TerminalState state, const Shown &cell) {
    return change_rendition(t, state, cell).size();
}

// The cheapest way from the cursor in `state` to (row, col); sets the position in `state`.
std::string move_to(const TerminalDescription &t, TerminalState &state, int row, int col) {
    const TerminalState from = state;
    state.position_known = true;
    state.row = row;
    state.col = col;
    if (from.position_known && from.row == row && from.col == col)
        return "";
    std::string best = with_parameters(t.cup, row, col);
    if (!from.position_known)
        return best;
    std::vector<std::string> vertical, horizontal;
    if (row == from.row) {
        vertical.push_back("");
    } else {
        if (!t.vpa.empty())
            vertical.push_back(with_parameters(t.vpa, row));
        if (row > from.row && !t.cud1.empty())
            vertical.push_back(repeated(t.cud1, row - from.row));
    }
    if (col == from.col)
        horizontal.push_back("");
    if (!t.hpa.empty())
        horizontal.push_back(with_parameters(t.hpa, col));
    const int right = col - from.col;
    if (right > 0 && !t.cuf.empty())
        horizontal.push_back(with_parameters(t.cuf, right));
    if (right > 0 && !t.cuf1.empty())
        horizontal.push_back(repeated(t.cuf1, right));
    if (right < 0 && !t.cub.empty())
        horizontal.push_back(with_parameters(t.cub, -right));
    if (right < 0 && !t.cub1.empty())
        horizontal.push_back(repeated(t.cub1, -right));
    if (!t.cr.empty()) {
        if (col == 0)
            horizontal.push_back(t.cr);
        else if (!t.cuf.empty())
            horizontal.push_back(t.cr + with_parameters(t.cuf, col));
        if (col > 0 && !t.cuf1.empty())
            horizontal.push_back(t.cr + repeated(t.cuf1, col));
    }
    for (const std::string &v : vertical)
        for (const std::string &h : horizontal)
            if (v.size() + h.size() < best.size())
                best = v + h;
    return best;
}

std::size_t move_cost(const TerminalDescription &t, TerminalState state, int row, int col) {
    return move_to(t, state, row, col).size();
}

struct Update {
    const TerminalDescription &t;
    TerminalState &state;
    int cols, rows;
    std::vector<Shown> after;
    std::vector<bool> changed;
    std::string out;

    const Shown &cell(int row, int col) const { return after[row * cols + col]; }
    bool is_changed(int row, int col) const { return changed[row * cols + col]; }

    // The next changed cell of `row` at or after `col`, or -1.
    int next_changed_in_row(int row, int col) const {
        for (; col < cols; ++col)
            if (is_changed(row, col))
                return col;
        return -1;
    }

    // The cost of getting from `s` to the next changed cell at or after (row, col) in
    // reading order, or 0 if there is none.
    std::size_t cost_to_next(const TerminalState &s, int row, int col) const {
        for (; row < rows; ++row, col = 0) {
            const int next = next_changed_in_row(row, col);
            if (next >= 0)
                return move_cost(t, s, row, next);
        }
        return 0;
    }

    // Writes the cell at the cursor, which is at (row, col).
    static std::string write_cell(const TerminalDescription &t, TerminalState &s,
                                  const Shown &shown_cell, int col, int cols) {
        std::string bytes = change_rendition(t, s, shown_cell);
        bytes += shown_cell.blank ? std::string(1, ' ') : utf8(shown_cell.glyph);
        if (col + 1 >= cols)
            s.position_known = false; // waiting to wrap
        else
            s.col = col + 1;
        return bytes;
    }

    std::string write_cells(TerminalState &s, int row, int from, int to) const {
        std::string bytes;
        for (int col = from; col < to; ++col)
            bytes += write_cell(t, s, cell(row, col), col, cols);
        return bytes;
    }

    // Brings the cursor to (row, col): by a move, or by writing the unchanged cells of a gap
    // in the same row again when that is cheaper.
    void reach(int row, int col) {
        if (state.position_known && state.row == row && state.col < col) {
            TerminalState rewriting = state;
            const std::string gap = write_cells(rewriting, row, state.col, col);
            TerminalState moving = state;
            const std::string move = move_to(t, moving, row, col);
            if (gap.size() + rendition_cost(t, rewriting, cell(row, col)) <
                move.size() + rendition_cost(t, moving, cell(row, col))) {
                out += gap;
                state = rewriting;
                return;
            }
        }
        out += move_to(t, state, row, col);
    }

    // At a changed blank on a bce terminal: erases or writes the stretch of blanks in its
    // background. Returns the column after the stretch's last changed cell.
    int blank_stretch(int row, int col) {
        const int bg = cell(row, col).bg;
        int end = col;
        int last_changed = col;
        while (end < cols && cell(row, end).blank && cell(row, end).bg == bg) {
            if (is_changed(row, end))
                last_changed = end;
            ++end;
        }
        const int count = last_changed - col + 1;

        TerminalState spaces_state = state;
        const std::string spaces = write_cells(spaces_state, row, col, last_changed + 1);
        std::string best = spaces;
        TerminalState best_state = spaces_state;
        std::size_t best_cost = spaces.size() + cost_to_next(spaces_state, row, last_changed + 1);

        const auto consider_erase = [&](const std::string &erase) {
            if (erase.empty())
                return;
            TerminalState erase_state = state;
            const std::string bytes = change_rendition(t, erase_state, cell(row, col)) + erase;
            const std::size_t cost =
                bytes.size() + cost_to_next(erase_state, row, last_changed + 1);
            if (cost < best_cost) {
                best = bytes;
                best_state = erase_state;
                best_cost = cost;
            }
        };
        consider_erase(with_parameters(t.ech, count));
        if (end == cols)
            consider_erase(t.el);
        out += best;
        state = best_state;
        return last_changed + 1;
    }

    void run() {
        for (int row = 0; row < rows; ++row) {
            int col = next_changed_in_row(row, 0);
            while (col >= 0) {
                reach(row, col);
                int after_step;
                if (t.bce && cell(row, col).blank) {
                    after_step = blank_stretch(row, col);
                } else {
                    out += write_cell(t, state, cell(row, col), col, cols);
                    after_step = col + 1;
                }
                col = after_step < cols ? next_changed_in_row(row, after_step) : -1;
            }
        }
    }
};

} // namespace

std::string cheapest_update(const TerminalDescription &terminal, TerminalState &state,
                            const ScreenCopy *before, const ScreenCopy &after) {
    Update update{terminal, state, after.cols, after.rows, {}, {}, {}};
    for (int row = 0; row < after.rows; ++row) {
        for (int col = 0; col < after.cols; ++col) {
            const Shown now = shown(after.at(col, row));
            update.after.push_back(now);
            update.changed.push_back(before == nullptr ||
                                     visibly_changed(shown(before->at(col, row)), now));
        }
    }
    update.run();
    return update.out;
}
