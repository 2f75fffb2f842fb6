// SPDX-License-Identifier: MIT
// When frames go out, with a made-up clock: a change after an idle interval at once, a burst
// at most one frame per interval with every change shown within an interval, and what a
// program draws in answer to a key gathered into one frame.
#include "platform/frame_pacing.h"

#include <gtest/gtest.h>

#include <vector>

using namespace conhue;

namespace {

constexpr long NEVER = -1;

TEST(FramePacing, WaitFollowsTheLastFrameAndTheKeyWindow) {
    const struct {
        const char *name;
        bool pending;
        long last_frame, gathering_until, now;
        long wait;
    } cases[] = {
        {"nothing changed", false, 0, 0, 500, NEVER},
        {"a change after an idle interval goes out at once", true, 100, 0, 500, 0},
        {"a change just after a frame waits for the interval", true, 500, 0, 501, 9},
        {"a change at the interval's end goes out", true, 490, 0, 500, 0},
        {"a key's window holds the change after an idle interval", true, 100, 508, 500, 8},
        {"a window that closed holds nothing", true, 100, 400, 500, 0},
        {"the later of the two counts", true, 495, 497, 496, 9},
    };
    for (const auto &c : cases)
        EXPECT_EQ(frame_wait_ms(c.pending, c.last_frame, c.gathering_until, c.now), c.wait)
            << c.name;
}

// The frame thread's loop over a made-up clock: a change every `change_every` ms from 0 to
// `burst_ms`; a frame goes out whenever one is due. Returns when the frames went out.
std::vector<long> frames_for_burst(long burst_ms, long change_every, long idle_before) {
    std::vector<long> frames;
    long last_frame = -idle_before;
    bool pending = false;
    for (long now = 0; now <= burst_ms + 2 * FRAME_INTERVAL_MS; ++now) {
        if (now <= burst_ms && now % change_every == 0)
            pending = true;
        if (frame_wait_ms(pending, last_frame, 0, now) == 0) {
            frames.push_back(now);
            last_frame = now;
            pending = false;
        }
    }
    return frames;
}

TEST(FramePacing, ABurstGetsOneFrameAnIntervalAndItsFirstChangeAtOnce) {
    constexpr long BURST_MS = 1000;
    const std::vector<long> frames = frames_for_burst(BURST_MS, 1, 1000);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), 0) << "the first change after idle waited";
    EXPECT_LE(frames.size(), static_cast<size_t>(BURST_MS / FRAME_INTERVAL_MS + 1));
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_GE(frames[i] - frames[i - 1], FRAME_INTERVAL_MS) << "frame " << i;
    // Every change is on the terminal within an interval: the last one too.
    EXPECT_GE(frames.back(), BURST_MS);
    EXPECT_LE(frames.back(), BURST_MS + FRAME_INTERVAL_MS);
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_LE(frames[i] - frames[i - 1], FRAME_INTERVAL_MS) << "a change waited too long";
}

TEST(FramePacing, SparseChangesEachGoOutAtOnce) {
    // One change every three intervals: each finds the terminal idle.
    const std::vector<long> frames = frames_for_burst(300, 3 * FRAME_INTERVAL_MS, 1000);
    ASSERT_EQ(frames.size(), 11u);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i], static_cast<long>(i) * 3 * FRAME_INTERVAL_MS);
}

} // namespace
