// SPDX-License-Identifier: MIT
// The monotonic clock in milliseconds, and a sleep; both async-signal-safe.
#pragma once

namespace conhue {

long monotonic_ms();

void sleep_ms(long milliseconds);

} // namespace conhue
