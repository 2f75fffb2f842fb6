// SPDX-License-Identifier: MIT
// The presenter: turns the emulated screen into the bytes that bring a terminal up to date
// with it, sending only what a person can see change. Pure: it builds the bytes and keeps
// track of what the terminal shows; the caller writes them.
#pragma once

#include "terminal/colour_map.h"
#include "terminal/screen_view.h"
#include "terminal/terminal_caps.h"

#include <memory>
#include <string>

namespace conhue {

// What the presenter knows of the terminal and keeps between frames (presenter_state.h).
struct PresenterState;
struct PresenterStateDeleter {
    void operator()(PresenterState *state) const;
};

struct Presenter {
    const TerminalCaps *caps = nullptr;
    ColourScheme colours; // how the terminal shows colours: colour_scheme_for (pen.h)
    bool unicode = false; // glyphs as UTF-8 (glyph_unicode) or as ASCII stand-ins (glyph_ascii)

    // The rest is the presenter's own: callers set only the three fields above, each time
    // before a reset. The state reads all five fields here, their one copy.
    int terminal_cols = 0;
    int terminal_rows = 0;
    std::unique_ptr<PresenterState, PresenterStateDeleter> state;
};

// Forget everything the terminal shows (start, resize, after the terminal was handed to
// someone else): the next frame starts by clearing the terminal and paints what is needed.
// Set caps, colours and unicode first.
void presenter_reset(Presenter &presenter, int terminal_cols, int terminal_rows);

// Appends the bytes that bring the terminal up to date with `screen`: every terminal cell
// whose look differs from what the terminal shows, then the cursor: moved to the screen's
// cursor and shown in its shape when visible and on the terminal, hidden otherwise (and
// then not moved at all). Rows the screen moved since the last frame are moved on the
// terminal too where its description can and that costs less than painting them. The
// screen's change record tells which cells can differ from the last frame; it must cover
// every change since the last call (or be absent: everything is compared).
void presenter_frame(Presenter &presenter, const ScreenView &screen, std::string &out);

} // namespace conhue
