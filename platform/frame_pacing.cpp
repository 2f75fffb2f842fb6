// SPDX-License-Identifier: MIT
// The frame thread's pacing rule.
// Runs on: the frame thread.
// Guarded by: nothing shared: a rule over the times it is given.
#include "platform/frame_pacing.h"

namespace conhue {

long frame_wait_ms(bool pending, long last_frame_ms, long gathering_until_ms, long now_ms) {
    if (!pending)
        return -1;
    const long after_last = last_frame_ms + FRAME_INTERVAL_MS;
    const long due = after_last > gathering_until_ms ? after_last : gathering_until_ms;
    return due > now_ms ? due - now_ms : 0;
}

} // namespace conhue
