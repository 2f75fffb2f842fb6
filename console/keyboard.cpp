// SPDX-License-Identifier: MIT
/* Keyboard input: one keystroke at a time without echo, extended keys delivered as a
 * 0 followed by their scan code, and a non-blocking test for a waiting keystroke. */
#include "console/console.h"
#include "console/platform.h"

namespace {

const USHORT KBDINFO_SIZE = sizeof(KBDINFO);
const USHORT RAW_NO_ECHO = KEYBOARD_ECHO_OFF | KEYBOARD_BINARY_MODE;

/* Lead characters the keyboard gives for an extended key (console/platform.h), the console's
 * own words for them: the stand-in names the same bytes on its side (terminal/keymap.h).
 * 0xFF marks "nothing pending". */
const UCHAR EXTENDED_LEAD = 0x00;
const UCHAR EXTENDED_LEAD_CURSOR_BLOCK = 0xE0;
const UCHAR NOTHING_PENDING = 0xFF;

/* The second half of an extended key, handed out by the next call without a read. */
UCHAR pending_lead_char = NOTHING_PENDING;
UCHAR pending_scan_code = 0;

bool is_extended_lead(UCHAR c) {
    return c == EXTENDED_LEAD || c == EXTENDED_LEAD_CURSOR_BLOCK;
}

} // namespace

extern "C" int con_read_char(void) {
    if (is_extended_lead(pending_lead_char)) {
        pending_lead_char = NOTHING_PENDING;
        return pending_scan_code;
    }

    /* The read needs raw mode with echo off; the mode is the keyboard's, not ours, so
     * whatever was there goes back before returning. */
    KBDINFO info = {};
    info.cb = KBDINFO_SIZE;
    bool restore_mode = false;
    USHORT saved_mask = 0;
    if (KbdGetStatus(&info, CONHUE_DEFAULT_HANDLE) == 0 &&
        (info.fsMask & RAW_NO_ECHO) != RAW_NO_ECHO) {
        saved_mask = info.fsMask;
        info.fsMask = RAW_NO_ECHO;
        KbdSetStatus(&info, CONHUE_DEFAULT_HANDLE);
        restore_mode = true;
    }

    KBDKEYINFO key = {};
    USHORT read_status = KbdCharIn(&key, IO_WAIT, CONHUE_DEFAULT_HANDLE);

    if (restore_mode) {
        info.fsMask = saved_mask;
        KbdSetStatus(&info, CONHUE_DEFAULT_HANDLE);
    }

    if (read_status != 0)
        return -1;
    if (is_extended_lead(key.chChar)) {
        pending_lead_char = key.chChar;
        pending_scan_code = key.chScan;
        return 0;
    }
    return key.chChar;
}

extern "C" int con_key_waiting(void) {
    KBDKEYINFO key = {};
    if (KbdPeek(&key, CONHUE_DEFAULT_HANDLE) != 0)
        return 0;
    return key.fbStatus & KBDTRF_FINAL_CHAR_IN;
}
