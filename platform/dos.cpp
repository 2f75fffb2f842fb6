// SPDX-License-Identifier: MIT
// DosBeep: a tone of the asked pitch and length on the Linux virtual console, the
// terminal's bell anywhere else.
// Runs on: the program's threads (the speaker service).
// Guarded by: nothing of its own: the terminal and the frames, which it reaches through the
//   session, guard themselves.
#include "console/platform.h"
#include "platform/clock.h"
#include "platform/errno_kept.h"
#include "platform/session.h"

#include <linux/kd.h>
#include <sys/ioctl.h>

using namespace conhue;

namespace {

// The range of pitches the service accepts, in Hz.
constexpr ULONG LOWEST_FREQUENCY = 37;
constexpr ULONG HIGHEST_FREQUENCY = 32767;

// The console's tone generator counts periods of this clock; its length field holds
// milliseconds in 16 bits.
constexpr ULONG TIMER_CLOCK_HZ = 1193180;
constexpr ULONG LONGEST_TONE_MS = 0xFFFF;
constexpr int TONE_LENGTH_SHIFT = 16;

bool is_virtual_console(int fd) {
    char keyboard_type = 0;
    return ioctl(fd, KDGKBTYPE, &keyboard_type) == 0;
}

} // namespace

APIRET DosBeep(ULONG frequency, ULONG duration) {
    const ErrnoKept errno_kept;
    if (frequency < LOWEST_FREQUENCY || frequency > HIGHEST_FREQUENCY)
        return CONHUE_ERROR_BEEP_FREQUENCY;
    const int fd = session_terminal_fd();
    // The screen is brought up to date first, so the tone goes with what it sounds for.
    session_present(false);
    if (is_virtual_console(fd)) {
        const ULONG length = duration < LONGEST_TONE_MS ? duration : LONGEST_TONE_MS;
        const unsigned long tone = (length << TONE_LENGTH_SHIFT) | (TIMER_CLOCK_HZ / frequency);
        if (ioctl(fd, KDMKTONE, tone) == 0) {
            // The tone plays in the background; the service returns when it is over.
            sleep_ms(static_cast<long>(length));
            return 0;
        }
    }
    session_present(true);
    return 0;
}
