// SPDX-License-Identifier: MIT
// Writing the screen a program ended with onto the shell's screen: text lines in the glyphs
// the presenter uses, drawn with its pen, from what was worked out beforehand.
#include "terminal/kept_screen.h"

#include "terminal/glyph_map.h"
#include "terminal/text_attribute.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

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
bool looks_like_normal_blank(const Pen &pen, uint8_t attribute) {
    const Rendition &shown = pen.attributes[attribute];
    const Rendition &normal = pen.attributes[NORMAL_ATTRIBUTE];
    return shown.background == normal.background &&
           (shown.modes & MODE_REVERSE) == (normal.modes & MODE_REVERSE);
}

bool is_normal_blank(const KeptScreen &kept, const Cell &cell) {
    return is_blank_glyph(cell.glyph) && kept.normal_blank[cell.attribute];
}

// Two numbers of different lengths: a form that holds for both holds for any.
constexpr int FORM_PROBE_SHORT = 7;
constexpr int FORM_PROBE_LONG = 123;
constexpr int DECIMAL_DIGITS_MOST = 12;

NumberedForm numbered_form(const std::string &capability) {
    NumberedForm form;
    if (capability.empty())
        return form;
    const std::string shorter = expand_capability(capability, FORM_PROBE_SHORT);
    const std::string longer = expand_capability(capability, FORM_PROBE_LONG);
    const std::string short_digits = std::to_string(FORM_PROBE_SHORT);
    const size_t at = shorter.find(short_digits);
    if (at == std::string::npos)
        return form;
    form.before = shorter.substr(0, at);
    form.after = shorter.substr(at + short_digits.size());
    form.usable = longer == form.before + std::to_string(FORM_PROBE_LONG) + form.after;
    return form;
}

size_t numbered_length(const NumberedForm &form, int n) {
    size_t digits = 1;
    for (int rest = n / 10; rest > 0; rest /= 10)
        ++digits;
    return form.before.size() + digits + form.after.size();
}

void append_numbered(ByteSink &sink, const NumberedForm &form, int n) {
    char digits[DECIMAL_DIGITS_MOST];
    size_t length = 0;
    do {
        digits[sizeof digits - 1 - length++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0 && length < sizeof digits);
    sink_append(sink, form.before);
    sink_append(sink, digits + sizeof digits - length, length);
    sink_append(sink, form.after);
}

// Whether `cell` is shown on the background `blank` shows (one background, reverse video or
// not).
bool same_background(const KeptScreen &kept, const Cell &cell, const Cell &blank) {
    const Rendition &shown = kept.pen.attributes[blank.attribute];
    const Rendition &other = kept.pen.attributes[cell.attribute];
    return other.background == shown.background &&
           (other.modes & MODE_REVERSE) == (shown.modes & MODE_REVERSE);
}

// Whether `cell` is a blank that shows as `blank` does.
bool blank_like(const KeptScreen &kept, const Cell &cell, const Cell &blank) {
    return is_blank_glyph(cell.glyph) && same_background(kept, cell, blank);
}

// The blanks from `col` on that look alike, up to `end`.
int blank_run(const ScreenView &screen, int row, int col, int end, const KeptScreen &kept) {
    const Cell &first = view_cell(screen, row, col);
    if (!is_blank_glyph(first.glyph))
        return 0;
    int run = 1;
    while (col + run < end && blank_like(kept, view_cell(screen, row, col + run), first))
        ++run;
    return run;
}

void append_to_sink(void *context, const char *bytes, size_t length) {
    sink_append(*static_cast<ByteSink *>(context), bytes, length);
}

// Renditions change as the live screen's frames change them: only what differs from the
// cell before, and for a blank only its background, so a run of words and spaces in one
// attribute is one rendition.
struct RowWriter {
    KeptScreen &kept;
    ByteSink &sink;
    Rendition current{}; // unknown until the first reset

    // Nothing when the renditions are reset already (a blank row after a reset one).
    void reset() {
        if (current.known && current.foreground == RESET_RENDITION.foreground &&
            current.background == RESET_RENDITION.background &&
            current.modes == RESET_RENDITION.modes)
            return;
        sink_append(sink, kept.caps->sgr0);
        current = RESET_RENDITION;
    }

    void change_to(uint8_t attribute, bool blank) {
        pen_change_out(kept.pen, current, kept.pen.attributes[attribute], blank, append_to_sink,
                       &sink);
    }
};

// Whether erasing in the rendition of the blank `cell` shows it: on a terminal that erases in
// the current background, always; elsewhere the erase gives the terminal's own colours, which
// show only a blank in them (all a terminal without colours has).
bool erase_shows(const KeptScreen &kept, const Cell &cell) {
    const Rendition &shown = kept.pen.attributes[cell.attribute];
    return kept.caps->bce ||
           (shown.background == TERMINAL_COLOUR && (shown.modes & MODE_REVERSE) == 0);
}

// Where the blanks at the end of the first `end` cells of `row` that look like `blank` begin.
int blanks_like_at_end(const ScreenView &screen, int row, int end, const KeptScreen &kept,
                       const Cell &blank) {
    while (end > 0 && blank_like(kept, view_cell(screen, row, end - 1), blank))
        --end;
    return end;
}

// Where the blanks at the end of the first `end` cells of `row` begin, when they are all in one
// background an erase shows and more than the erase costs; `end` when there are none such.
int blank_tail_to_erase(const ScreenView &screen, int row, int end, const KeptScreen &kept) {
    const TerminalCaps &caps = *kept.caps;
    if (caps.el.empty() || end == 0)
        return end;
    const Cell &last = view_cell(screen, row, end - 1);
    if (!is_blank_glyph(last.glyph) || !erase_shows(kept, last))
        return end;
    const int start = blanks_like_at_end(screen, row, end, kept, last);
    return end - start > static_cast<int>(caps.el.size()) ? start : end;
}

// What writing a blank run of `run` cells costs: erased and stepped over where that is
// shorter than the blanks themselves (`erase_runs`), or, on a row erased in the run's own
// background beforehand, stepped over alone.
size_t blank_run_cost(const KeptScreen &kept, int run, bool erase_runs, bool erased_before) {
    size_t cost = static_cast<size_t>(run);
    if (erased_before)
        cost = std::min(cost, numbered_length(kept.move_right, run));
    else if (erase_runs)
        cost = std::min(cost, numbered_length(kept.erase_characters, run) +
                                  numbered_length(kept.move_right, run));
    return cost;
}

// Whether a row that starts with a blank is better erased first in that blank's background
// (on a terminal that erases in the current background), so that its runs of such blanks are
// stepped over as on a cleared screen, and those at the end of a row that reaches the
// terminal's last column need nothing: when that saves more than the erase costs. `tail` is
// where the blanks left to the erase at the row's end begin, `end` the row's end.
bool erase_row_first(const ScreenView &screen, int row, int tail, int end, const KeptScreen &kept,
                     bool erase_runs, bool reaches_edge) {
    if (!erase_runs || kept.caps->el.empty() || end == 0)
        return false;
    const Cell &first = view_cell(screen, row, 0);
    if (!is_blank_glyph(first.glyph))
        return false;
    // What the blanks like the first at the row's end would cost otherwise.
    const int skipped =
        reaches_edge && tail == end ? blanks_like_at_end(screen, row, end, kept, first) : tail;
    size_t saved = 0;
    if (reaches_edge && tail < end && blank_like(kept, view_cell(screen, row, tail), first))
        saved += kept.caps->el.size();
    for (int col = 0; col < tail;) {
        const int run = blank_run(screen, row, col, tail, kept);
        if (run == 0) {
            ++col;
            continue;
        }
        if (blank_like(kept, view_cell(screen, row, col), first))
            saved += blank_run_cost(kept, run, true, false) -
                     (col >= skipped ? 0 : blank_run_cost(kept, run, true, true));
        col += run;
    }
    return saved > kept.caps->el.size();
}

} // namespace

void prepare_kept_screen(KeptScreen &kept, const KeptScreenLook &look) {
    kept.caps = look.caps;
    pen_set_up(kept.pen, *look.caps, look.colours);
    // Writing at exit, maybe in a signal handler, allocates nothing.
    pen_work_out_colours(kept.pen);
    kept.erase_characters = numbered_form(look.caps->ech);
    kept.move_right = numbered_form(look.caps->cuf);
    for (int attribute = 0; attribute < ATTRIBUTE_VALUES; ++attribute)
        kept.normal_blank[attribute] =
            looks_like_normal_blank(kept.pen, static_cast<uint8_t>(attribute));
    for (int byte = 0; byte < GLYPH_VALUES; ++byte) {
        std::string &glyph = kept.glyph[byte];
        glyph.clear();
        if (look.unicode)
            append_utf8(glyph, glyph_unicode(static_cast<uint8_t>(byte)));
        else
            glyph += glyph_ascii(static_cast<uint8_t>(byte));
    }
    for (int row = 0; row <= MAX_TEXT_SIDE; ++row)
        kept.row_start[row] =
            look.shown_in_place ? expand_capability(look.caps->cup, row, 0) : std::string();
}

void sink_append(ByteSink &sink, const char *bytes, size_t length) {
    while (length > 0) {
        if (sink.used == sink.capacity)
            sink_flush(sink);
        const size_t room = std::min(length, sink.capacity - sink.used);
        std::memcpy(sink.buffer + sink.used, bytes, room);
        sink.used += room;
        bytes += room;
        length -= room;
    }
}

void sink_append(ByteSink &sink, const std::string &bytes) {
    sink_append(sink, bytes.data(), bytes.size());
}

void sink_flush(ByteSink &sink) {
    if (sink.used > 0 && sink.flush != nullptr)
        sink.flush(sink.context, sink.buffer, sink.used);
    sink.used = 0;
}

int kept_last_row(const ScreenView &screen, const KeptScreen &kept) {
    int last_text = -1;
    for (int row = screen.rows - 1; row >= 0 && last_text < 0; --row)
        for (int col = 0; col < screen.cols; ++col)
            if (!is_normal_blank(kept, view_cell(screen, row, col))) {
                last_text = row;
                break;
            }
    if (last_text < 0)
        return -1;
    const int above_cursor = std::min(screen.cursor_row, screen.rows) - 1;
    return std::max(last_text, above_cursor);
}

void write_kept_rows(const ScreenView &screen, int last_row, KeptScreen &kept, int terminal_cols,
                     ByteSink &sink) {
    const TerminalCaps &caps = *kept.caps;
    const int width = std::min(screen.cols, terminal_cols);
    const int last = std::min(last_row, screen.rows - 1);
    RowWriter writer{kept, sink};
    writer.reset();
    sink_append(sink, caps.cr); // the rows line up with the screen's columns
    const bool erase_runs = caps.bce && kept.erase_characters.usable && kept.move_right.usable;
    // A row that reaches the terminal's last column is the whole line; on a wider terminal the
    // line goes on past the screen, and there it keeps the terminal's own colours.
    const bool reaches_edge = width == terminal_cols;
    for (int row = 0; row <= last; ++row) {
        // Every cell of the row is written in its own colours, the normal blanks at its end as
        // much as those inside it, as the live screen showed them.
        int end = width;
        // Blanks of one background at the end of a row that reaches the last column are left
        // to the erase, in that background, as a frame does.
        int tail = reaches_edge ? blank_tail_to_erase(screen, row, end, kept) : end;
        // A row erased first in its first blank's background: its blanks like that one are
        // stepped over, as on a cleared screen, and those at the end need nothing at all.
        const bool erased_first =
            erase_row_first(screen, row, tail, end, kept, erase_runs, reaches_edge);
        const Cell erased_blank = view_cell(screen, row, 0);
        if (erased_first && reaches_edge) {
            if (tail == end)
                end = blanks_like_at_end(screen, row, end, kept, erased_blank);
            else if (blank_like(kept, view_cell(screen, row, tail), erased_blank))
                end = tail;
            tail = std::min(tail, end);
        }
        if (erased_first) {
            // In the rendition of the text after the leading blanks, where that text is on
            // their background: one change of rendition for both.
            Cell erase_in = erased_blank;
            const int lead = blank_run(screen, row, 0, tail, kept);
            const Cell &after_lead = view_cell(screen, row, std::min(lead, tail - 1));
            if (lead < tail && !is_blank_glyph(after_lead.glyph) &&
                same_background(kept, after_lead, erased_blank))
                erase_in = after_lead;
            writer.change_to(erase_in.attribute, is_blank_glyph(erase_in.glyph));
            sink_append(sink, caps.el);
        }
        bool wrote_last_column = false;
        for (int col = 0; col < tail;) {
            const Cell &cell = view_cell(screen, row, col);
            // A run of blanks inside the row is erased and stepped over (only stepped over on a
            // row erased in its background), where that is shorter; at the end of a row that
            // reaches the last column it needs no step.
            const int run = erase_runs ? blank_run(screen, row, col, tail, kept) : 0;
            const bool erased_before =
                erased_first && run > 0 && blank_like(kept, cell, erased_blank);
            const bool at_row_end = reaches_edge && col + run == end;
            if (run > 0 &&
                blank_run_cost(kept, run, erase_runs, erased_before) < static_cast<size_t>(run)) {
                if (!erased_before) {
                    writer.change_to(cell.attribute, true);
                    append_numbered(sink, kept.erase_characters, run);
                }
                if (!at_row_end)
                    append_numbered(sink, kept.move_right, run);
                col += run;
                continue;
            }
            writer.change_to(cell.attribute, is_blank_glyph(cell.glyph));
            sink_append(sink, kept.glyph[cell.glyph]);
            wrote_last_column = col == terminal_cols - 1;
            ++col;
        }
        if (tail < end) {
            writer.change_to(view_cell(screen, row, tail).attribute, true);
            sink_append(sink, caps.el);
        }
        // The line past a screen narrower than the terminal is erased in the terminal's own
        // colours, and so is the line a line feed brings up at the bottom after the last row.
        // Rows that reach the last column cover their whole line, so whatever a scroll brings
        // up between them in their background is covered by the next.
        if (!reaches_edge || row == last)
            writer.reset();
        if (!reaches_edge)
            sink_append(sink, caps.el);
        // Writing the last column has moved such a terminal to the next line already.
        if (!(wrote_last_column && caps.am && !caps.xenl)) {
            sink_append(sink, caps.cr);
            sink_append(sink, &LINE_FEED, 1);
        }
    }
}

void write_move_below_kept_rows(int last_row, const KeptScreen &kept, int terminal_rows,
                                ByteSink &sink) {
    if (terminal_rows <= 0)
        return;
    const int below = std::min(last_row + 1, MAX_TEXT_SIDE);
    if (below < terminal_rows) {
        sink_append(sink, kept.row_start[below]);
        return;
    }
    sink_append(sink, kept.row_start[std::min(terminal_rows - 1, MAX_TEXT_SIDE)]);
    sink_append(sink, kept.caps->cr);
    sink_append(sink, &LINE_FEED, 1);
}

} // namespace conhue
