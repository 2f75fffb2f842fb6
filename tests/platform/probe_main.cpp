// SPDX-License-Identifier: MIT
// A small program for the terminal tests: draws through the video services, reads keys
// through the keyboard services until Esc, and reports to files the tests read.
//
// Screen: the 16 x 16 grid of all attributes (glyph = attribute) at the top left, all
// 256 glyphs in the normal attribute beside it, the mode's size and "Probe ready".
// Environment:
//   PROBE_DUMP   file that receives the screen's cells (glyph, attribute, row by row)
//                once the screen is drawn, before the first key wait
//   PROBE_KEYS   file that receives "ready <pid>", then "<chChar> <chScan>" per key read and
//                "failed" per failed read
//   PROBE_ASCII  set: keep the keyboard in ASCII mode (the interrupt key raises SIGINT);
//                otherwise each read switches to binary mode (Ctrl+C is character 3) and
//                back to ASCII mode after it, as the console's key reader does
// "!" fails an assertion and "#" writes through a null pointer, as crashing programs do; "%"
// overflows a signed integer, which ends a program built with UndefinedBehaviorSanitizer.
// "h" hides the cursor. "p" shows "peeking", polls the keyboard until a key waits and
// shows it, leaving it for the next read. "b" sounds a beep, then asks for one of a pitch out of
// range, and shows both results. It writes one line to standard error while the screen is up, and
// exits 0 on Esc.
#include "console/platform.h"

#include <cassert>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr HVIO SCREEN = 0;
constexpr HKBD KEYBOARD = 0;
constexpr UCHAR NORMAL = 0x07;
constexpr UCHAR READY_ATTRIBUTE = 0x1E;
constexpr int GRID = 16;
constexpr int GLYPH_GRID_LEFT = 20;
constexpr int STATUS_ROW = 17;
constexpr int KEY_ROW = 18;
constexpr USHORT CURSOR_ROW = 20;
constexpr USHORT CURSOR_COL = 5;
constexpr UCHAR ESC = 27;
constexpr UCHAR BEEP_KEY = 'b';
constexpr UCHAR PEEK_KEY = 'p';
constexpr auto PEEK_INTERVAL = std::chrono::milliseconds(10);
constexpr UCHAR HIDE_CURSOR_KEY = 'h';
constexpr UCHAR ASSERT_KEY = '!';
constexpr UCHAR NULL_WRITE_KEY = '#';
constexpr UCHAR OVERFLOW_KEY = '%';
constexpr USHORT CURSOR_HIDDEN = 0xFFFF;
constexpr ULONG BELL_FREQUENCY = 3000;
constexpr ULONG BELL_MS = 100;
constexpr ULONG TOO_LOW_FREQUENCY = 1;

void write_text(const std::string &text, int row, int col, UCHAR attribute) {
    VioWrtCharStrAtt(text.c_str(), static_cast<USHORT>(text.size()), static_cast<USHORT>(row),
                     static_cast<USHORT>(col), &attribute, SCREEN);
}

void draw(const VIOMODEINFO &mode) {
    for (int row = 0; row < GRID && row < mode.row; ++row) {
        for (int col = 0; col < GRID; ++col) {
            const UCHAR byte = static_cast<UCHAR>(row * GRID + col);
            const char glyph = static_cast<char>(byte);
            VioWrtCharStrAtt(&glyph, 1, static_cast<USHORT>(row), static_cast<USHORT>(col), &byte,
                             SCREEN);
            VioWrtCharStrAtt(&glyph, 1, static_cast<USHORT>(row),
                             static_cast<USHORT>(GLYPH_GRID_LEFT + col), &NORMAL, SCREEN);
        }
    }
    write_text("Probe ready " + std::to_string(mode.col) + "x" + std::to_string(mode.row),
               STATUS_ROW, 0, READY_ATTRIBUTE);
    // The far corner, to show where the screen ends.
    write_text("#", mode.row - 1, mode.col - 1, READY_ATTRIBUTE);
    VIOCURSORINFO cursor{14, 15, 1, 0};
    VioSetCurType(&cursor, SCREEN);
    VioSetCurPos(CURSOR_ROW, CURSOR_COL, SCREEN);
}

void dump(const char *path, const VIOMODEINFO &mode) {
    std::vector<UCHAR> cells(static_cast<size_t>(mode.col) * mode.row * 2);
    for (int row = 0; row < mode.row; ++row) {
        USHORT length = static_cast<USHORT>(mode.col * 2);
        VioReadCellStr(&cells[static_cast<size_t>(row) * mode.col * 2], &length,
                       static_cast<USHORT>(row), 0, SCREEN);
    }
    const std::string temporary = std::string(path) + ".part";
    FILE *out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr)
        return;
    std::fprintf(out, "%d %d\n", mode.col, mode.row);
    std::fwrite(cells.data(), 1, cells.size(), out);
    std::fclose(out);
    std::rename(temporary.c_str(), path); // whole or not at all for the reading test
}

void log_line(FILE *log, const std::string &line) {
    if (log == nullptr)
        return;
    std::fprintf(log, "%s\n", line.c_str());
    std::fflush(log);
}

void peek_until_a_key_waits() {
    write_text("peeking |", KEY_ROW + 2, 0, NORMAL);
    KBDKEYINFO key{};
    while (KbdPeek(&key, KEYBOARD) == 0 && (key.fbStatus & KBDTRF_FINAL_CHAR_IN) == 0)
        std::this_thread::sleep_for(PEEK_INTERVAL);
    write_text("peeked " + std::to_string(key.chChar) + " " + std::to_string(key.chScan) + " |",
               KEY_ROW + 2, 0, NORMAL);
}

} // namespace

int main() {
    VIOMODEINFO mode{};
    mode.cb = sizeof mode;
    VioGetMode(&mode, SCREEN);

    KBDINFO keyboard{};
    keyboard.cb = sizeof keyboard;
    KbdGetStatus(&keyboard, KEYBOARD);
    const USHORT between_reads = KEYBOARD_ECHO_OFF | KEYBOARD_ASCII_MODE;
    const USHORT during_reads = std::getenv("PROBE_ASCII") != nullptr
                                    ? between_reads
                                    : KEYBOARD_ECHO_OFF | KEYBOARD_BINARY_MODE;
    keyboard.fsMask = between_reads;
    KbdSetStatus(&keyboard, KEYBOARD);

    draw(mode);
    if (const char *path = std::getenv("PROBE_DUMP"))
        dump(path, mode);
    std::fprintf(stderr, "probe: a line written while the screen is up\n");

    const char *keys_path = std::getenv("PROBE_KEYS");
    FILE *keys = keys_path != nullptr ? std::fopen(keys_path, "w") : nullptr;
    log_line(keys, "ready " + std::to_string(getpid()));
    for (;;) {
        KBDKEYINFO key{};
        keyboard.fsMask = during_reads;
        KbdSetStatus(&keyboard, KEYBOARD);
        const USHORT read = KbdCharIn(&key, IO_WAIT, KEYBOARD);
        keyboard.fsMask = between_reads;
        KbdSetStatus(&keyboard, KEYBOARD);
        if (read != 0) {
            log_line(keys, "failed");
            continue;
        }
        const std::string shown = std::to_string(key.chChar) + " " + std::to_string(key.chScan);
        log_line(keys, shown);
        write_text("key " + shown + " |        ", KEY_ROW, 0, NORMAL);
        if (key.chChar == ESC)
            break;
        if (key.chChar == ASSERT_KEY) {
            assert(key.chChar != ASSERT_KEY);
            std::abort(); // where assertions are compiled out
        }
        if (key.chChar == NULL_WRITE_KEY) {
            int *volatile nowhere = nullptr;
            *nowhere = 1;
        }
        if (key.chChar == OVERFLOW_KEY) {
            volatile int largest = INT_MAX;
            largest = largest + key.chChar;
        }
        if (key.chChar == HIDE_CURSOR_KEY) {
            VIOCURSORINFO hidden{0, 0, 1, CURSOR_HIDDEN};
            VioSetCurType(&hidden, SCREEN);
        }
        if (key.chChar == PEEK_KEY)
            peek_until_a_key_waits();
        if (key.chChar == BEEP_KEY) {
            const APIRET sounded = DosBeep(BELL_FREQUENCY, BELL_MS);
            const APIRET refused = DosBeep(TOO_LOW_FREQUENCY, BELL_MS);
            write_text("beep " + std::to_string(sounded) + " " + std::to_string(refused) + " |",
                       KEY_ROW + 1, 0, NORMAL);
        }
    }
    if (keys != nullptr)
        std::fclose(keys);
    return 0;
}
