// SPDX-License-Identifier: MIT
// When a frame goes out: the rule the frame thread follows, apart from the thread so that it
// can be tested with a made-up clock.
// Runs on: the frame thread.
// Guarded by: nothing shared: a rule over the times it is given.
#pragma once

namespace conhue {

// The shortest time between two frames, and the longest a change waits for its frame after
// another one: a change after an idle interval goes out at once, the changes that follow
// within the interval together at its end, so that a program writing as fast as it can gets
// at most one frame per interval.
constexpr int FRAME_INTERVAL_MS = 10;

// How long to wait before the next frame, at `now_ms`: -1 when nothing is pending (wait for a
// change), 0 when the frame is due now. A frame is due an interval after the last one, or at
// the end of the window a key opened (what the program draws in answer to a key goes out as
// one frame, at its next key wait at the latest), whichever is later.
long frame_wait_ms(bool pending, long last_frame_ms, long gathering_until_ms, long now_ms);

} // namespace conhue
