// SPDX-License-Identifier: MIT
// The key reader: the bytes a terminal sent, held until they decide a key, and the clock
// that decides when a key's rest will not come any more.
#include "terminal/key_reader.h"

#include <algorithm>
#include <cstring>

namespace conhue {

void KeyReader::push(const unsigned char *bytes, size_t length, long now_ms) {
    last_look_ms_ = now_ms;
    length = std::min(length, room());
    if (length == 0)
        return;
    if (end_ + length > BUFFER_SIZE) {
        std::memmove(buffer_, buffer_ + start_, held());
        end_ -= start_;
        start_ = 0;
    }
    std::memcpy(buffer_ + end_, bytes, length);
    end_ += length;
    last_arrival_ms_ = now_ms;
}

KeyReader::Next KeyReader::next(long now_ms) {
    while (held() > 0) {
        // The rest of a key may still come unless a look after the delay found nothing, or
        // there is no room for it.
        const bool timed_out = last_look_ms_ - last_arrival_ms_ >= ESCAPE_DELAY_MS;
        const bool full = held() == BUFFER_SIZE;
        const bool more_may_come = !timed_out && !full;
        if (open_.kind() != OpenSequence::NONE) {
            drop(swallow_open_sequence(open_, buffer_ + start_, held(), more_may_come));
            if (open_.kind() == OpenSequence::NONE)
                continue;
            return held() > 0 ? wait(now_ms) : Next{Next::EMPTY, {}};
        }
        const DecodeResult decoded = decode_key(*table_, buffer_ + start_, held(), more_may_come);
        if (decoded.what == Decoded::NEED_MORE)
            return wait(now_ms);
        // A control string is swallowed to its end whatever its length. A control sequence
        // left open is one that filled the whole buffer: its rest is dropped as it comes,
        // not read as typed characters. One cut short by the delay is only dropped, so that
        // the keys typed after it count.
        if (decoded.opened.kind() == OpenSequence::CONTROL_STRING ||
            (decoded.opened.kind() == OpenSequence::CONTROL_SEQUENCE && full))
            open_ = decoded.opened;
        drop(decoded.consumed);
        if (decoded.what == Decoded::KEY)
            return {Next::KEY, decoded.key};
    }
    return {Next::EMPTY, {}};
}

void KeyReader::drop(size_t count) {
    start_ += std::min(count, held());
    if (start_ == end_)
        start_ = end_ = 0;
}

// Counted from when the last bytes came, not from this look: a look that found nothing (a
// wake for a resize or a repaint) must not start the delay again, or Esc would come late.
KeyReader::Next KeyReader::wait(long now_ms) const {
    const long left_ms = last_arrival_ms_ + ESCAPE_DELAY_MS - now_ms;
    return {Next::WAIT, {}, std::max(left_ms, 0L)};
}

} // namespace conhue
