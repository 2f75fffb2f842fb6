// SPDX-License-Identifier: MIT
// Writing the screen a program ended with onto the shell's screen: text lines in the glyphs
// the presenter uses, drawn with its pen.
#include "terminal/kept_screen.h"

#include "terminal/glyph_map.h"
#include "terminal/pen.h"
#include "terminal/text_attribute.h"

#include <algorithm>
#include <cstdint>

namespace conhue {

namespace {

constexpr char32_t BLANK = U' ';
// The line feed moves to the next line on every terminal, scrolling at the bottom; it is a
// character of the text, not a capability.
constexpr char LINE_FEED = '\n';

bool is_blank_glyph(uint8_t glyph) {
    return glyph_unicode(glyph) == BLANK;
}

// A blank looks like the normal blank when the pen gives it the normal attribute's
// background and reverse video, whatever its foreground: bit 7 shows only where it
// brightens the background.
bool is_normal_blank(const Pen &pen, const Cell &cell) {
    if (!is_blank_glyph(cell.glyph))
        return false;
    const Rendition &shown = pen.attributes[cell.attribute];
    const Rendition &normal = pen.attributes[NORMAL_ATTRIBUTE];
    return shown.background == normal.background &&
           (shown.modes & MODE_REVERSE) == (normal.modes & MODE_REVERSE);
}

// Writes the rows' glyphs in the renditions of the live screen's pen.
struct RowWriter {
    const KeptScreenLook &look;
    Pen &pen;
    std::string &out;
    Rendition current; // what the terminal writes in

    void reset() {
        out += look.caps->sgr0;
        current = RESET_RENDITION;
    }

    // Changes the rendition so that the next glyph shows in its attribute's; a blank shows
    // only its background and reverse video.
    void change_to(uint8_t attribute, bool blank) {
        out += pen_change(pen, current, pen.attributes[attribute], blank);
    }

    void write_glyph(uint8_t glyph) {
        if (look.unicode)
            append_utf8(out, glyph_unicode(glyph));
        else
            out += glyph_ascii(glyph);
    }
};

} // namespace

int kept_last_row(const ScreenView &screen, const KeptScreenLook &look) {
    // Set up only for a cell in another attribute: a program that cleared its screen at the
    // end leaves only the normal blank.
    Pen pen;
    bool pen_ready = false;
    auto shows_something = [&](const Cell &cell) {
        if (cell.attribute == NORMAL_ATTRIBUTE)
            return !is_blank_glyph(cell.glyph);
        if (!pen_ready) {
            pen_set_up(pen, *look.caps, look.colours);
            pen_ready = true;
        }
        return !is_normal_blank(pen, cell);
    };
    int last_text = -1;
    for (int row = screen.rows - 1; row >= 0 && last_text < 0; --row)
        for (int col = 0; col < screen.cols; ++col)
            if (shows_something(view_cell(screen, row, col))) {
                last_text = row;
                break;
            }
    if (last_text < 0)
        return -1;
    const int above_cursor = std::min(screen.cursor_row, screen.rows) - 1;
    return std::max(last_text, above_cursor);
}

void append_kept_rows(const ScreenView &screen, int last_row, const KeptScreenLook &look,
                      int terminal_cols, std::string &out) {
    const TerminalCaps &caps = *look.caps;
    const int width = std::min(screen.cols, terminal_cols);
    Pen pen;
    pen_set_up(pen, caps, look.colours);
    RowWriter writer{look, pen, out, Rendition{}};
    writer.reset();
    out += caps.cr; // the rows line up with the screen's columns
    for (int row = 0; row <= last_row && row < screen.rows; ++row) {
        int end = width;
        while (end > 0 && is_normal_blank(pen, view_cell(screen, row, end - 1)))
            --end;
        for (int col = 0; col < end; ++col) {
            const Cell &cell = view_cell(screen, row, col);
            writer.change_to(cell.attribute, is_blank_glyph(cell.glyph));
            writer.write_glyph(cell.glyph);
        }
        // The rest of the line, and the line a line feed brings up at the bottom, in the
        // terminal's own colours.
        writer.reset();
        const bool full_width = end == terminal_cols;
        if (!full_width)
            out += caps.el;
        // Writing the last column has moved such a terminal to the next line already.
        if (!(full_width && caps.am && !caps.xenl)) {
            out += caps.cr;
            out += LINE_FEED;
        }
    }
}

void append_move_below_kept_rows(int last_row, const TerminalCaps &caps, int terminal_rows,
                                 std::string &out) {
    if (terminal_rows <= 0)
        return;
    const int below = last_row + 1;
    if (below < terminal_rows) {
        out += expand_capability(caps.cup, below, 0);
        return;
    }
    out += expand_capability(caps.cup, terminal_rows - 1, 0);
    out += caps.cr;
    out += LINE_FEED;
}

} // namespace conhue
