// SPDX-License-Identifier: MIT
// A small terminal emulator for tests: it understands what the terminal descriptions the
// tests load send (cursor addressing and relative moves, erasing, renditions with 8, 16
// and 256 colours and direct RGB colour, automatic margins with and without the pending
// wrap, insert mode and inserted blanks, the scroll region, scrolling and inserting or
// deleting lines, UTF-8 text) and
// records anything else it is sent, so a test can check both what a person would see and
// that nothing unexpected went out.
#pragma once

#include <string>
#include <vector>

// A cell's colour given as red, green and blue (SGR 38:2 and 48:2) is this flag with the
// 0xRRGGBB value; palette colours are their index.
constexpr int VT_DIRECT_COLOUR = 1 << 24;

struct VtCell {
    char32_t glyph = U' ';
    int foreground = -1; // -1: the terminal's default colour
    int background = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
};

struct VtEmulator {
    int cols = 0;
    int rows = 0;
    std::vector<VtCell> cells;
    int row = 0;
    int col = 0;
    bool wrap_pending = false; // the last column was written: the next glyph wraps first
    bool autowrap = true;      // automatic margins (am), switched by DEC mode 7
    bool xenl = true;          // the wrap waits for the next glyph
    bool bce = false;          // erasing fills with the current background
    VtCell pen;                // the rendition glyphs are written in
    bool cursor_visible = true;
    bool insert_mode = false; // glyphs push the rest of the row right (IRM, mode 4)
    int region_top = 0;       // the scroll region, rows inclusive
    int region_bottom = 0;
    int scrolls = 0;                  // how often a line feed or wrap scrolled the region up
    int wrap_scrolls = 0;             // ... of them, how often writing past the end did
    std::vector<std::string> strange; // sequences and bytes it did not understand

    std::string partial; // an unfinished sequence or UTF-8 character from the last feed
};

// A terminal of cols x rows showing blanks in the default colours, cursor at the top left.
VtEmulator vt_make(int cols, int rows, bool am, bool xenl, bool bce);

// Interprets bytes sent to the terminal.
void vt_feed(VtEmulator &vt, const std::string &bytes);

const VtCell &vt_cell(const VtEmulator &vt, int row, int col);

// The 0xRRGGBB colour the terminal shows for a cell's colour: palette entries 0-15 in the
// common xterm defaults, 16-255 the colour cube and grey ramp, direct colours as given.
// -1 for the default colour.
int vt_colour_rgb(int colour);
