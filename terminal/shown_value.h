// SPDX-License-Identifier: MIT
// A value from the environment as a message may show it.
#pragma once

#include <string>

namespace conhue {

// `value` with every byte outside printable ASCII as '?', since control characters (C0, C1
// in UTF-8, bidirectional overrides) would act on the user's terminal, and cut to 40
// characters followed by "..." when longer, so that the message stays one line.
std::string shown_value(const char *value);

} // namespace conhue
