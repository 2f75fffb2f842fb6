// SPDX-License-Identifier: MIT
// The keyboard services over the terminal: status (echo and input mode), one keystroke
// at a time, and a look at the next one.
// Runs on: the program's threads (the keyboard services), and a signal handler that calls one.
// Guarded by: a relaxed atomic for the echo bit (KeyboardStatus); the input mode and the keys are
//   key input's (key_input.h).
#include "console/platform.h"
#include "platform/errno_kept.h"
#include "platform/key_input.h"
#include "platform/process_lifetime.h"
#include "platform/session.h"

#include <atomic>

using namespace conhue;

namespace {

constexpr USHORT KBDINFO_SIZE = sizeof(KBDINFO);

constexpr USHORT ECHO_BITS = KEYBOARD_ECHO_ON | KEYBOARD_ECHO_OFF;
constexpr USHORT INPUT_MODE_BITS = KEYBOARD_BINARY_MODE | KEYBOARD_ASCII_MODE;

// The keyboard starts as a new session's does: echo on, ASCII (cooked) input. The echo
// bit is only recorded: the screen belongs to the program, so keys are never echoed. The
// input mode is key input's (see terminal_set_raw_input), which switches the terminal to it.
struct KeyboardStatus {
    // Set and read by the services on any of the program's threads. Relaxed: it orders nothing
    // else, and a set and a read on two threads are ordered, if at all, by the program.
    std::atomic<USHORT> echo{KEYBOARD_ECHO_ON};
};

KeyboardStatus &keyboard_status() {
    return process_lifetime_instance<KeyboardStatus>();
}

bool both(USHORT mask, USHORT a, USHORT b) {
    return (mask & a) != 0 && (mask & b) != 0;
}

// Hands a read's outcome to the caller's record: the key, an empty record when none is
// there, or a failure.
USHORT deliver(KeyRead outcome, const KBDKEYINFO &read, KBDKEYINFO *key) {
    *key = outcome == KeyRead::KEY ? read : KBDKEYINFO{};
    return outcome == KeyRead::FAILED ? CONHUE_ERROR_KBD_READ : 0;
}

} // namespace

USHORT KbdGetStatus(KBDINFO *info, HKBD) {
    const ErrnoKept errno_kept;
    if (info == nullptr)
        return CONHUE_ERROR_KBD_PARAMETER;
    info->cb = KBDINFO_SIZE;
    const USHORT echo = keyboard_status().echo.load(std::memory_order_relaxed);
    info->fsMask = static_cast<USHORT>(
        echo | (terminal_raw_input() ? KEYBOARD_BINARY_MODE : KEYBOARD_ASCII_MODE));
    info->chTurnAround = '\r';
    info->fsInterim = 0;
    info->fsState = 0;
    return 0;
}

USHORT KbdSetStatus(KBDINFO *info, HKBD) {
    const ErrnoKept errno_kept;
    if (info == nullptr)
        return CONHUE_ERROR_KBD_PARAMETER;
    const USHORT mask = info->fsMask;
    if (both(mask, KEYBOARD_ECHO_ON, KEYBOARD_ECHO_OFF) ||
        both(mask, KEYBOARD_BINARY_MODE, KEYBOARD_ASCII_MODE))
        return CONHUE_ERROR_KBD_MASK;
    // Only the groups the mask names change; the others stay as they are.
    if ((mask & ECHO_BITS) != 0)
        keyboard_status().echo.store(static_cast<USHORT>(mask & ECHO_BITS),
                                     std::memory_order_relaxed);
    if ((mask & INPUT_MODE_BITS) != 0)
        terminal_set_raw_input((mask & KEYBOARD_BINARY_MODE) != 0);
    return 0;
}

USHORT KbdCharIn(KBDKEYINFO *key, USHORT wait, HKBD) {
    const ErrnoKept errno_kept;
    if (key == nullptr)
        return CONHUE_ERROR_KBD_PARAMETER;
    session_take_terminal();
    const bool waiting = wait == IO_WAIT;
    if (waiting)
        session_present(false);
    KBDKEYINFO read{};
    return deliver(terminal_read_key(read, waiting), read, key);
}

USHORT KbdPeek(KBDKEYINFO *key, HKBD) {
    const ErrnoKept errno_kept;
    if (key == nullptr)
        return CONHUE_ERROR_KBD_PARAMETER;
    session_take_terminal();
    // A program that polls instead of waiting must still see its screen.
    session_present(false);
    KBDKEYINFO peeked{};
    return deliver(terminal_peek_key(peeked), peeked, key);
}
