// SPDX-License-Identifier: MIT
// Teletype output on the screen model: where glyphs land, which attributes they keep, how
// the cursor moves, wraps and scrolls, how bytes are decoded and what is dropped.
#include "platform/teletype.h"
#include "platform/text_screen.h"
#include "terminal/key_decoder.h"
#include "tests/support/screen_changes.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

using namespace conhue;

namespace {

// Foreground 0xE on background 1. It differs from the row colours 0x10, 0x20 and 0x30, so a cell
// that carries it can be followed through a scroll.
constexpr UCHAR YELLOW_ON_BLUE = 0x1E;

// A small screen: 10 columns by 3 rows, every cell '.' in a colour of its own row.
TextScreen small_screen() {
    TextScreen screen;
    screen_set_text_mode(screen, 10, 3);
    // Row 0 gets attribute 0x10, row 1 0x20 and row 2 0x30, so after a scroll a cell's attribute
    // tells which row it came from. The dots tell untouched cells from the spaces a scroll fills
    // in.
    for (int row = 0; row < screen.rows; ++row)
        for (int col = 0; col < screen.cols; ++col)
            screen_cell(screen, row, col) = Cell{'.', static_cast<uint8_t>(0x10 * (row + 1))};
    // The fill above must not count as output: the change record starts empty here, so a cell
    // found changed later was changed by the code under test.
    screen_mark_clean(screen);
    return screen;
}

// The result holds raw glyph bytes, one per column, not UTF-8. Expected strings are therefore
// written as code page 437 bytes and are 10 bytes long.
std::string row_text(TextScreen &screen, int row) {
    std::string text;
    for (int col = 0; col < screen.cols; ++col)
        text += static_cast<char>(screen_cell(screen, row, col).glyph);
    return text;
}

// Returns what teletype_write returns, the number of bells. The length is passed along, so a zero
// byte inside the string is written like the others and does not end it.
int write(TextScreen &screen, Teletype &teletype, const std::string &bytes) {
    return teletype_write(screen, teletype, reinterpret_cast<const unsigned char *>(bytes.data()),
                          bytes.size());
}

// The bytes are a std::string and not a C string because one case contains a zero byte, which
// needs an explicit length.
struct Movement {
    const char *what;
    int start_row, start_col;
    std::string bytes;
    int row, col;        // where the cursor ends
    const char *rows[3]; // the screen afterwards
};

TEST(Teletype, ControlsWrappingAndScrollingMoveTheCursor) {
    // A tab at column 7 goes to 8, so the x lands there and the cursor ends at 9. From column 8
    // the next stop would be 16, past the 10 columns, so the cursor goes to column 0 of the next
    // row. For "x\ny" from (2, 4), x leaves the cursor at column 5, the line feed scrolls and
    // keeps that column, and y lands at column 5 of a row of spaces.
    const Movement cases[] = {
        {"text at the cursor", 1, 2, "ab", 1, 4, {"..........", "..ab......", ".........."}},
        {"CR", 1, 5, "\rx", 1, 1, {"..........", "x.........", ".........."}},
        {"LF goes straight down", 0, 3, "\nx", 1, 4, {"..........", "...x......", ".........."}},
        {"CR LF", 0, 3, "a\r\nb", 1, 1, {"...a......", "b.........", ".........."}},
        {"BS does not erase", 0, 3, "\bx", 0, 3, {"..x.......", "..........", ".........."}},
        {"BS stops at column 0", 0, 0, "\b\bx", 0, 1, {"x.........", "..........", ".........."}},
        {"TAB to the next multiple of 8",
         0,
         0,
         "\tx",
         0,
         9,
         {"........x.", "..........", ".........."}},
        {"TAB from a multiple of 8", 0, 8, "\t", 1, 0, {"..........", "..........", ".........."}},
        {"TAB from inside the first stop",
         0,
         7,
         "\tx",
         0,
         9,
         {"........x.", "..........", ".........."}},
        {"the last column wraps at once",
         0,
         8,
         "abc",
         1,
         1,
         {"........ab", "c.........", ".........."}},
        {"a full row ends on the next",
         0,
         0,
         "0123456789",
         1,
         0,
         {"0123456789", "..........", ".........."}},
        {"LF on the last row scrolls",
         2,
         4,
         "x\ny",
         2,
         6,
         {"..........", "....x.....", "     y    "}},
        {"wrapping on the last row scrolls",
         2,
         9,
         "xy",
         2,
         1,
         {"..........", ".........x", "y         "}},
        {"BEL shows nothing", 1, 1, "\a", 1, 1, {"..........", "..........", ".........."}},
        {"other controls show nothing",
         1,
         1,
         std::string("\x01\x0c\x0b\x00\x7f", 5),
         1,
         1,
         {"..........", "..........", ".........."}},
    };
    for (const Movement &c : cases) {
        SCOPED_TRACE(c.what);
        TextScreen screen = small_screen();
        screen_set_cursor(screen, static_cast<USHORT>(c.start_row),
                          static_cast<USHORT>(c.start_col));
        // A new Teletype for each case, so that an unfinished sequence or character cannot carry
        // over into the next one.
        Teletype teletype;
        write(screen, teletype, c.bytes);
        EXPECT_EQ(screen.cursor_row, c.row);
        EXPECT_EQ(screen.cursor_col, c.col);
        // The whole screen is compared, so a glyph written to a wrong row fails the case even when
        // the cursor ends in the right place.
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(row_text(screen, row), c.rows[row]) << "row " << row;
    }
}

TEST(Teletype, GlyphsKeepTheCellsAttributeAndAScrollFillsInTheCursorCellsOne) {
    TextScreen screen = small_screen();
    // Only column 3 differs from its row: the "a" at column 2 must keep 0x30 and the "b" at column
    // 3 must keep 0x1E.
    screen_cell(screen, 2, 3).attribute = YELLOW_ON_BLUE;
    screen_set_cursor(screen, 2, 2);
    Teletype teletype;
    write(screen, teletype, "ab");
    EXPECT_EQ(screen_cell(screen, 2, 2).attribute, 0x30);
    EXPECT_EQ(screen_cell(screen, 2, 3).attribute, YELLOW_ON_BLUE);
    // The cursor now stands on (2, 4), in the row's own colour 0x30.
    write(screen, teletype, "\n");
    EXPECT_EQ(row_text(screen, 1), "..ab......");
    EXPECT_EQ(screen_cell(screen, 1, 3).attribute, YELLOW_ON_BLUE) << "the row moved up whole";
    // Old row 1, coloured 0x20, is now row 0. The old top row with 0x10 is gone.
    EXPECT_EQ(screen_cell(screen, 0, 0).attribute, 0x20);
    // The fill colour comes from the cell under the cursor, 0x30. Taking it from the last glyph
    // written, the "b", would give 0x1E here.
    for (int col = 0; col < screen.cols; ++col)
        EXPECT_EQ(screen_cell(screen, 2, col).attribute, 0x30);
    // What changed is in the change record.
    EXPECT_TRUE(screen_cell_changed(screen, 1, 3));
}

TEST(Teletype, BellsAreCountedForTheCallerToSound) {
    TextScreen screen = small_screen();
    Teletype teletype;
    // Bells take no column: the two letters end up side by side. The second write below returns 0,
    // so the count is per call and does not add up over the Teletype's life.
    EXPECT_EQ(write(screen, teletype, "a\a\ab\a"), 3);
    EXPECT_EQ(row_text(screen, 0), "ab........");
    EXPECT_EQ(write(screen, teletype, "no bell"), 0);
}

struct Decoding {
    const char *what;
    bool utf8;
    std::string bytes;
    std::string glyphs; // row 0 afterwards, as code page 437 bytes
};

TEST(Teletype, BytesAreDecodedToCodePage437Glyphs) {
    // A malformed or unknown character gives one question mark for the whole sequence, not one per
    // byte: the surrogate's three bytes show a single "?". The byte that cuts a sequence short is
    // not swallowed: after C3, the second C3 still starts the e acute, glyph 0x82. In the last
    // case the backspace lets "c" overwrite "b", and the escape sequence is dropped without UTF-8
    // too.
    const Decoding cases[] = {
        {"ASCII", true, "Hi!~", "Hi!~......"},
        {"letters with accents", true, "\xC3\xA9\xC3\x87\xC3\xBC", "\x82\x80\x81......."},
        {"box lines and blocks", true, "\xE2\x94\x8C\xE2\x95\x90\xE2\x96\x88",
         "\xDA\xCD\xDB......."},
        {"the set's pictures", true, "\xE2\x98\xBA\xE2\x86\x91\xE2\x8C\x82", "\x01\x18\x7F......."},
        {"no-break space", true, "\xC2\xA0", "\xFF........."},
        {"a character the set lacks", true, "\xE2\x82\xAC!", "?!........"},
        {"four-byte character", true, "\xF0\x9F\x98\x80x", "?x........"},
        {"stray continuation byte", true, "a\x80z", "a?z......."},
        {"cut short by a new lead", true, "\xC3\xC3\xA9", "?\x82........"},
        {"cut short by a control", true, "\xE2\x94\n", "?........."},
        {"overlong form", true, "\xC0\xAF", "?........."},
        {"surrogate", true, "\xED\xA0\x80", "?........."},
        {"not UTF-8: each byte is a glyph", false, "\xC3\xA9\x82\xFE", "\xC3\xA9\x82\xFE......"},
        {"not UTF-8: controls still act", false, "ab\bc\x1b[1mD", "acD......."},
    };
    for (const Decoding &c : cases) {
        SCOPED_TRACE(c.what);
        TextScreen screen = small_screen();
        Teletype teletype;
        teletype.utf8 = c.utf8;
        write(screen, teletype, c.bytes);
        EXPECT_EQ(row_text(screen, 0), c.glyphs);
    }
}

TEST(Teletype, EscapeSequencesAreDroppedAlsoWhenCutBetweenWrites) {
    // The literal is split before the 7 because a hex escape takes every hex digit that follows,
    // and "\x1b7" would be read as one number. The sequences end in different ways: a letter, BEL,
    // ESC with a backslash, or a fixed length.
    const std::string output = "\x1b[1;31mred\x1b[0m \x1b]0;title\x07x\x1b]2;t\x1b\\y\x1b(Bz\x1b"
                               "7\xE2\x94\x80";
    const std::string shown = "red xyz\xC4..";
    // Whole, and cut at every byte.
    for (size_t cut = 0; cut <= output.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        TextScreen screen = small_screen();
        Teletype teletype;
        // Both writes must go through this one Teletype, since it holds what the first write left
        // unfinished. The cuts also fall inside the three bytes of the line character at the end.
        teletype.utf8 = true;
        write(screen, teletype, output.substr(0, cut));
        write(screen, teletype, output.substr(cut));
        EXPECT_EQ(row_text(screen, 0), shown);
        EXPECT_EQ(screen.cursor_col, 8);
    }
}

// An ESC that cuts a sequence short begins the next one; an ESC right after an ESC too, and
// neither is shown (it used to show as the left arrow, glyph 27).
TEST(Teletype, AnEscapeThatCutsASequenceBeginsTheNextAndShowsNothing) {
    const struct {
        const char *bytes;
        const char *shown;
    } cases[] = {
        {"\x1b\x1b[1mA", "A"},
        {"\x1b[1\x1b[0mB", "B"},
        {"C\x1b\x1b\x1b[31mD", "CD"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        TextScreen screen = small_screen();
        Teletype teletype;
        write(screen, teletype, c.bytes);
        // The prefix alone would miss an extra glyph shown after the expected text; the cursor
        // column checked next catches it.
        EXPECT_EQ(row_text(screen, 0).substr(0, std::strlen(c.shown)), c.shown);
        EXPECT_EQ(screen.cursor_col, static_cast<int>(std::strlen(c.shown)));
    }
}

// Two code points may share a byte: sharp s and beta both give 0xE1. The result is an int so that
// -1 can mean "no glyph", which is also the answer for U+0000, not byte 0.
TEST(Teletype, ACodePointMapsBackToTheGlyphThatShowsIt) {
    EXPECT_EQ(cp437_byte_for(U'A'), 'A');
    EXPECT_EQ(cp437_byte_for(U' '), ' ');
    EXPECT_EQ(cp437_byte_for(U'\u2302'), 0x7F);
    EXPECT_EQ(cp437_byte_for(U'\u00DF'), 0xE1);
    EXPECT_EQ(cp437_byte_for(U'\u03B2'), 0xE1);
    EXPECT_EQ(cp437_byte_for(U'\u25A0'), 0xFE);
    EXPECT_EQ(cp437_byte_for(U'\u20AC'), -1);
    EXPECT_EQ(cp437_byte_for(U'\0'), -1);
}

// One map both ways: a character typed gives the byte that printing the same character
// shows, also for those the set shows with a glyph of another (beta as the sharp s, mu as
// the micro sign, the ohm sign as omega) and for the no-break space.
TEST(Teletype, ACharacterTypedGivesTheByteItsPrintingShows) {
    // setlocale returns null when the system lacks this locale, and the test stops here. The
    // setting holds for the whole process, so the last line puts "C" back for the tests that run
    // after it.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    // With no key sequences in the table, the bytes can match none and have to be decoded as a
    // character.
    const KeyTable no_sequences = build_key_table({});
    const struct {
        const char *what;
        std::string utf8;
        int byte; // code page 437
    } cases[] = {
        {"no-break space", "\xC2\xA0", 0xFF},
        {"sharp s", "\xC3\x9F", 0xE1},
        {"beta", "\xCE\xB2", 0xE1},
        {"micro sign", "\xC2\xB5", 0xE6},
        {"mu", "\xCE\xBC", 0xE6},
        {"capital omega", "\xCE\xA9", 0xEA},
        {"ohm sign", "\xE2\x84\xA6", 0xEA},
        {"e acute", "\xC3\xA9", 0x82},
        {"light shade", "\xE2\x96\x91", 0xB0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TextScreen screen = small_screen();
        Teletype teletype;
        teletype.utf8 = true;
        write(screen, teletype, c.utf8);
        const int shown = screen_cell(screen, 0, 0).glyph;
        const DecodeResult typed =
            decode_key(no_sequences, reinterpret_cast<const unsigned char *>(c.utf8.data()),
                       c.utf8.size(), false);
        // Fatal, because the key's fields below mean nothing unless a key was decoded.
        ASSERT_EQ(typed.what, Decoded::KEY);
        // All bytes of the character must be used up; one left over would be taken for the start
        // of another key.
        EXPECT_EQ(typed.consumed, c.utf8.size());
        EXPECT_EQ(shown, c.byte);
        EXPECT_EQ(typed.key.character, c.byte);
        EXPECT_EQ(typed.key.scan, 0);
    }
    std::setlocale(LC_CTYPE, "C");
}

} // namespace
