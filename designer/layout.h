// SPDX-License-Identifier: MIT
// The designer's fixed screen: its texts, attributes and windows, for an 80 by 25 screen.
#pragma once

#include "console/console.h"

// Texts. Byte 13 returns to the row's first column; 24 and 25 are the up- and down-arrow
// glyphs.
const char FULL_ROW_FORMAT[] = "%80s";
const char TITLE[] = "Velmora/2 Version 1.0";
const char HELP_LINE_1[] =
    "\rUse \x18 \x19 to change foreground, SHIFT \x18 \x19 to change background";
const char HELP_LINE_2[] = "To Quit, use <ESC> key";
const char CREDIT_LINE[] = "Colour designer - text console demonstration";
const char FOREGROUND_HEADING[] = "ForeGround";
const char BACKGROUND_HEADING[] = "BackGround";
const char SAMPLE_HEADING[] = "SAMPLE WINDOW";
const char SAMPLE_FOREGROUND_FORMAT[] = "Foreground: %02d == 0x%02X";
const char SAMPLE_BACKGROUND_FORMAT[] = "Background: %02d == 0x%02X";
// One leading blank lines its colon up under the two lines above.
const char SAMPLE_ATTRIBUTE_FORMAT[] = " Attribute: %02d == 0x%02X";

// Attributes.
const int ATTR_TITLE = CON_ATTRIBUTE(CON_YELLOW, CON_BLUE);        // also the credit row
const int ATTR_HEADING = CON_ATTRIBUTE(CON_BRIGHTWHITE, CON_BLUE); // also help row 23
const int ATTR_HELP_KEYS = CON_ATTRIBUTE(CON_LIGHTCYAN, CON_BLUE); // help row 24
// Unselected names, and the screen at exit.
const int ATTR_PLAIN = CON_ATTRIBUTE(CON_WHITE, CON_BLACK);
const int ATTR_SELECTED = CON_ATTRIBUTE(CON_BLACK, CON_WHITE);

// Windows in 1-based screen coordinates, corners included.
struct Window {
    int left, top, right, bottom;
};
const Window FULL_SCREEN = {1, 1, 80, 25};
const Window FOREGROUND_LIST = {1, 2, 21, 21};
const Window BACKGROUND_LIST = {23, 2, 54, 21};
// Its left column overlaps the background list's right one; painted last, it wins.
const Window SAMPLE = {54, 5, 78, 20};

// Rows of the full screen.
const int HELP_ROW_1 = 23;
const int HELP_ROW_2 = 24;
const int CREDIT_ROW = 25;

// Positions inside the list windows: the heading, and colour i's name on row i + 4.
const int LIST_HEADING_X = 7;
const int LIST_HEADING_Y = 2;
const int LIST_NAME_X = 8;
const int LIST_FIRST_NAME_Y = 4;

// Positions inside the sample window.
const int SAMPLE_TEXT_X = 2;
const int SAMPLE_HEADING_Y = 4;
const int SAMPLE_FOREGROUND_Y = 6;
const int SAMPLE_BACKGROUND_Y = 7;
const int SAMPLE_ATTRIBUTE_Y = 8;
