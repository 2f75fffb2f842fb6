// SPDX-License-Identifier: MIT
// The colour designer: draws its fixed screen once, then moves the foreground and background
// selections with the keys and repaints the sample window until Esc.
#include "console/console.h"
#include "designer/color_names.h"
#include "designer/command_line.h"
#include "designer/designer_state.h"
#include "designer/layout.h"

namespace {

const int KEY_BACKGROUND_DOWN = '2'; // keypad Shift+Down with Num Lock off
const int KEY_BACKGROUND_UP = '8';   // keypad Shift+Up with Num Lock off
const int EXTENDED_KEY_BASE = 256;
const int KEY_UP = EXTENDED_KEY_BASE + CON_KEY_UP;
const int KEY_DOWN = EXTENDED_KEY_BASE + CON_KEY_DOWN;

void open_window(const Window &w) {
    con_window(w.left, w.top, w.right, w.bottom);
}

void print_name_in_list(const Window &list, int colour) {
    open_window(list);
    con_goto(LIST_NAME_X, colour + LIST_FIRST_NAME_Y);
    con_printf("%s", color_names[colour]);
}

void draw_list(const Window &list, const char *heading) {
    open_window(list);
    con_goto(LIST_HEADING_X, LIST_HEADING_Y);
    con_set_attribute(ATTR_HEADING);
    con_printf("%s", heading);
    con_set_attribute(ATTR_PLAIN);
    for (int colour = COLOR_COUNT - 1; colour >= 0; --colour) {
        con_goto(LIST_NAME_X, colour + LIST_FIRST_NAME_Y);
        con_printf("%s", color_names[colour]);
    }
}

// Full-width rows rely on wrap_line_advance being 0: 80 characters bring the cursor back to
// the row's first column instead of scrolling the screen.
void draw_fixed_screen() {
    con_set_attribute(ATTR_TITLE);
    con_printf(FULL_ROW_FORMAT, TITLE);

    con_set_attribute(ATTR_PLAIN);
    con_goto(1, HELP_ROW_1);
    con_set_attribute(ATTR_HEADING);
    con_printf(FULL_ROW_FORMAT, "");
    con_printf(HELP_LINE_1);

    con_goto(1, HELP_ROW_2);
    con_set_attribute(ATTR_HELP_KEYS);
    con_printf(FULL_ROW_FORMAT, "");
    con_printf(HELP_LINE_2);

    con_goto(1, CREDIT_ROW);
    con_set_attribute(ATTR_TITLE);
    con_printf(FULL_ROW_FORMAT, CREDIT_LINE);

    draw_list(FOREGROUND_LIST, FOREGROUND_HEADING);
    draw_list(BACKGROUND_LIST, BACKGROUND_HEADING);
}

void paint_selection(int attribute, int fg, int bg) {
    con_set_attribute(attribute);
    print_name_in_list(FOREGROUND_LIST, fg);
    print_name_in_list(BACKGROUND_LIST, bg);
}

void apply_key(int key) {
    switch (key) {
    case KEY_BACKGROUND_DOWN:
        ++background;
        break;
    case KEY_BACKGROUND_UP:
        --background;
        break;
    case KEY_UP:
        --foreground;
        break;
    case KEY_DOWN:
        ++foreground;
        break;
    default: // anything else, a failed read included, only repaints
        break;
    }
    foreground = (foreground + COLOR_COUNT) % COLOR_COUNT;
    background = (background + COLOR_COUNT) % COLOR_COUNT;
}

void paint_sample() {
    open_window(SAMPLE);
    sample_attribute = background * COLOR_COUNT + foreground;
    con_set_attribute(sample_attribute);
    con_clear_window();
    con_goto(SAMPLE_TEXT_X, SAMPLE_HEADING_Y);
    con_printf(SAMPLE_HEADING);
    con_goto(SAMPLE_TEXT_X, SAMPLE_FOREGROUND_Y);
    con_printf(SAMPLE_FOREGROUND_FORMAT, foreground, foreground);
    con_goto(SAMPLE_TEXT_X, SAMPLE_BACKGROUND_Y);
    con_printf(SAMPLE_BACKGROUND_FORMAT, background, background);
    con_goto(SAMPLE_TEXT_X, SAMPLE_ATTRIBUTE_Y);
    con_printf(SAMPLE_ATTRIBUTE_FORMAT, sample_attribute, sample_attribute);
}

} // namespace

int32_t current_key = 0;
int32_t foreground = CON_YELLOW;
int32_t background = CON_BLUE;
int32_t previous_foreground = 0;
int32_t previous_background = 0;
int32_t sample_attribute = 0;

int read_key() {
    int key = con_read_char();
    if (key != 0)
        return key; // a character, or -1 from a failed read
    return EXTENDED_KEY_BASE + con_read_char();
}

int main(int argc, char **argv) {
    switch (conhue::answer_command_line(argc, argv)) {
    case conhue::CommandLineOutcome::exit_success:
        return 0;
    case conhue::CommandLineOutcome::exit_failure:
        return 1;
    case conhue::CommandLineOutcome::run_designer:
        break;
    }

    // The window is still the whole screen, in the attribute the start-up found.
    con_clear_window();
    wrap_line_advance = 0;
    con_set_cursor_shape(CURSOR_HIDDEN);
    draw_fixed_screen();

    // The key read at the end of a pass acts at the start of the next, so the first pass
    // shows the initial selection.
    while (current_key != CON_KEY_ESC) {
        previous_foreground = foreground;
        previous_background = background;
        paint_selection(ATTR_PLAIN, previous_foreground, previous_background);
        apply_key(current_key);
        paint_selection(ATTR_SELECTED, foreground, background);
        paint_sample();
        current_key = read_key();
    }

    open_window(FULL_SCREEN);
    con_set_attribute(ATTR_PLAIN);
    con_set_cursor_shape(CURSOR_NORMAL);
    con_clear_window();
    return 0;
}
