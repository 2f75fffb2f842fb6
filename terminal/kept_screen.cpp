// SPDX-License-Identifier: MIT
// Writing the screen a program ended with onto the shell's screen: text lines with renditions
// from the terminal's description, in the colours and glyphs the presenter uses.
#include "terminal/kept_screen.h"

#include "terminal/colour_map.h"
#include "terminal/glyph_map.h"

#include <algorithm>
#include <cstdint>

namespace conhue {

namespace {

constexpr uint8_t BACKGROUND_BITS = 0x70;
constexpr int16_t DEFAULT_COLOUR = -1; // the terminal's own colour
constexpr char32_t BLANK = U' ';
// The line feed moves to the next line on every terminal, scrolling at the bottom; it is a
// character of the text, not a capability.
constexpr char LINE_FEED = '\n';

struct Pen {
    int16_t foreground = DEFAULT_COLOUR;
    int16_t background = DEFAULT_COLOUR;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
};

bool is_blank_glyph(uint8_t glyph) {
    return glyph_unicode(glyph) == BLANK;
}

// A blank on the normal attribute's black background looks like the normal blank whatever
// its foreground and blink bit.
bool is_normal_blank(const Cell &cell) {
    return is_blank_glyph(cell.glyph) && (cell.attribute & BACKGROUND_BITS) == 0;
}

// The rendition an attribute is shown in: its colours, or without colours a coloured
// background as reverse video.
Pen pen_for(uint8_t attribute, int colours) {
    const TerminalColours mapped = map_attribute(attribute, colours);
    Pen pen;
    pen.bold = mapped.bold;
    pen.blink = mapped.blink;
    if (colours > 0) {
        pen.foreground = mapped.foreground;
        pen.background = mapped.background;
    } else {
        pen.reverse = (attribute & BACKGROUND_BITS) != 0;
    }
    return pen;
}

// The rendition the terminal writes in, and the changes to it.
struct RowWriter {
    const KeptScreenLook &look;
    std::string &out;
    Pen current; // after a reset: the terminal's own colours, no modes

    void reset() {
        out += look.caps->sgr0;
        current = Pen{};
    }

    // Changes the rendition so that the next glyph shows in `wanted`; a blank shows only its
    // background and reverse video.
    void change_to(const Pen &wanted, bool blank) {
        const TerminalCaps &caps = *look.caps;
        const bool mode_to_end =
            (current.reverse && !wanted.reverse) ||
            (!blank && ((current.bold && !wanted.bold) || (current.blink && !wanted.blink)));
        if (mode_to_end)
            reset(); // only the reset turns a mode off
        if (!blank && wanted.bold && !current.bold) {
            out += caps.bold;
            current.bold = true;
        }
        if (!blank && wanted.blink && !current.blink) {
            out += caps.blink;
            current.blink = true;
        }
        if (wanted.reverse && !current.reverse) {
            out += caps.rev;
            current.reverse = true;
        }
        if (!blank && wanted.foreground != current.foreground) {
            out += expand_capability(caps.setaf, wanted.foreground);
            current.foreground = wanted.foreground;
        }
        if (wanted.background != current.background) {
            out += expand_capability(caps.setab, wanted.background);
            current.background = wanted.background;
        }
    }

    void write_glyph(uint8_t glyph) {
        if (look.unicode)
            append_utf8(out, glyph_unicode(glyph));
        else
            out += glyph_ascii(glyph);
    }
};

} // namespace

int kept_last_row(const ScreenView &screen) {
    int last_text = -1;
    for (int row = screen.rows - 1; row >= 0 && last_text < 0; --row)
        for (int col = 0; col < screen.cols; ++col)
            if (!is_normal_blank(view_cell(screen, row, col))) {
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
    RowWriter writer{look, out, Pen{}};
    writer.reset();
    out += caps.cr; // the rows line up with the screen's columns
    for (int row = 0; row <= last_row && row < screen.rows; ++row) {
        int end = width;
        while (end > 0 && is_normal_blank(view_cell(screen, row, end - 1)))
            --end;
        for (int col = 0; col < end; ++col) {
            const Cell &cell = view_cell(screen, row, col);
            writer.change_to(pen_for(cell.attribute, look.colours), is_blank_glyph(cell.glyph));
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
