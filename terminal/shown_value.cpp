// SPDX-License-Identifier: MIT
// Environment values made safe to show in a message.
#include "terminal/shown_value.h"

namespace conhue {

std::string shown_value(const char *value) {
    constexpr size_t MAX_SHOWN_LENGTH = 40;
    constexpr unsigned char FIRST_PRINTABLE = ' ';
    constexpr unsigned char LAST_PRINTABLE = '~';
    std::string shown;
    for (const char *p = value; *p != '\0'; ++p) {
        if (shown.size() == MAX_SHOWN_LENGTH) {
            shown += "...";
            break;
        }
        const unsigned char c = static_cast<unsigned char>(*p);
        shown += (c >= FIRST_PRINTABLE && c <= LAST_PRINTABLE) ? static_cast<char>(c) : '?';
    }
    return shown;
}

} // namespace conhue
