// SPDX-License-Identifier: MIT
// A keystroke read from the terminal as the keyboard service reports it: the terminal layer
// has its own record, the services the platform's.
// Runs on: the program's threads that read keys.
// Guarded by: nothing shared: a conversion.
#pragma once

#include "console/platform.h"
#include "terminal/keymap.h"

#include <type_traits>

namespace conhue {

static_assert(std::is_same_v<decltype(KBDKEYINFO::chChar), decltype(KeyStroke::character)> &&
                  std::is_same_v<decltype(KBDKEYINFO::chScan), decltype(KeyStroke::scan)>,
              "a keystroke's character and scan code must pass unchanged");

// A complete keystroke: its character and scan code, the final-character status set.
inline KBDKEYINFO key_record(const KeyStroke &key) {
    KBDKEYINFO record{};
    record.chChar = key.character;
    record.chScan = key.scan;
    record.fbStatus = KBDTRF_FINAL_CHAR_IN;
    return record;
}

} // namespace conhue
