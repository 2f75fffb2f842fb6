// SPDX-License-Identifier: MIT
// Reading and decoding keys from the session's terminal.
// Runs on: the program's threads that read keys; the program's thread that takes the terminal
//   starts it; a forked child resets it.
// Guarded by: key input's lock (KeyInput::lock), one reader at a time, for the key reader and the
//   key looked at; the session's calls published by an atomic (release, acquire); a relaxed atomic
//   for the input mode asked for.
#include "platform/key_input.h"

#include "platform/clock.h"
#include "platform/frames.h"
#include "platform/guarded.h"
#include "platform/key_record.h"
#include "platform/process_lifetime.h"
#include "terminal/key_reader.h"
#include "terminal/keymap.h"

#include <atomic>
#include <cerrno>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace conhue {

namespace {

constexpr int POLL_NOW = 0;

struct KeyInput {
    Mutex lock; // one reader at a time
    // What has come from the terminal, until it makes keys: made at the first read, from the
    // terminal's description.
    std::optional<KeyReader> keys GUARDED_BY(lock);
    int input_failures GUARDED_BY(lock) = 0;
    bool have_peeked GUARDED_BY(lock) = false;
    KBDKEYINFO peeked GUARDED_BY(lock){};
    // The session, stored once by the start (release) and loaded before each read (acquire):
    // a reader that finds it finds it whole. Null until the terminal is taken.
    std::atomic<const KeyInputSession *> session{nullptr};
    // What the keyboard services asked for, put on the terminal at the next read. Relaxed: it
    // orders nothing else, and a set and a read on two threads are ordered, if at all, by the
    // program.
    std::atomic<bool> raw_input{false};
};

KeyInput &key_input() {
    return process_lifetime_instance<KeyInput>();
}

enum class Fill { GOT_BYTES, NOTHING_YET, GONE };

// Waits up to `timeout_ms` for input and hands what has arrived to the key reader. A look
// that finds nothing is handed over too: it tells the reader that no rest of a key was
// waiting at that time.
Fill fill_input(KeyInput &in, const KeyInputSession &session, int timeout_ms) REQUIRES(in.lock) {
    const size_t room = in.keys->room();
    if (room == 0)
        return Fill::NOTHING_YET; // a read of nothing would look like the end of input
    const int fd = session.terminal_fd();
    pollfd watched = {fd, POLLIN, 0};
    const int ready = poll(&watched, 1, timeout_ms);
    if (ready < 0)
        return errno == EINTR ? Fill::NOTHING_YET : Fill::GONE;
    if (ready == 0) {
        in.keys->push(nullptr, 0, monotonic_ms());
        return Fill::NOTHING_YET;
    }
    unsigned char bytes[KeyReader::BUFFER_SIZE];
    const ssize_t got = read(fd, bytes, room);
    if (got > 0) {
        in.keys->push(bytes, static_cast<size_t>(got), monotonic_ms());
        return Fill::GOT_BYTES;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        in.keys->push(nullptr, 0, monotonic_ms());
        return Fill::NOTHING_YET;
    }
    return Fill::GONE; // end of input, or the terminal hung up
}

KeyRead read_key(KeyInput &in, const KeyInputSession &session, KBDKEYINFO &key, bool wait)
    REQUIRES(in.lock) {
    bool looked_in_vain = false;
    for (;;) {
        const KeyReader::Next next = in.keys->next(monotonic_ms());
        if (next.what == KeyReader::Next::KEY) {
            key = key_record(next.key);
            return KeyRead::KEY;
        }
        // Not waiting: only what has already come counts.
        if (!wait && looked_in_vain)
            return KeyRead::NONE;
        // Part of a key waits for its rest within the escape delay; the terminal is looked
        // at even when the delay has run out, since what is waiting there belongs to it.
        int timeout_ms = POLL_NOW;
        if (wait)
            timeout_ms =
                next.what == KeyReader::Next::WAIT ? static_cast<int>(next.wait_ms) : POLL_FOREVER;
        const Fill filled = fill_input(in, session, timeout_ms);
        if (filled == Fill::GONE) {
            ++in.input_failures;
            return KeyRead::FAILED;
        }
        looked_in_vain = filled == Fill::NOTHING_YET;
    }
}

KeyRead read_locked(KeyInput &in, const KeyInputSession &session, KBDKEYINFO &key, bool wait)
    REQUIRES(in.lock) {
    if (in.have_peeked) {
        in.have_peeked = false;
        key = in.peeked;
        return KeyRead::KEY;
    }
    if (in.input_failures > 0)
        session.end_after_lost_input();
    if (!in.keys)
        // The terminal's own description, with the common sequences it leaves out.
        in.keys.emplace(build_key_table(key_bindings(key_capability)));
    session.apply_input_mode(in.raw_input.load(std::memory_order_relaxed));
    return read_key(in, session, key, wait);
}

// The session, once the terminal is taken and while it is the program's; null otherwise
// (not taken yet, or lent to a child: the keys are the child's until it is reclaimed).
const KeyInputSession *session_holding(const KeyInput &in) {
    const KeyInputSession *session = in.session.load(std::memory_order_acquire);
    return session != nullptr && session->holds_terminal() ? session : nullptr;
}

} // namespace

void key_input_start(const KeyInputSession &session) {
    key_input().session.store(&session, std::memory_order_release);
}

KeyRead terminal_read_key(KBDKEYINFO &key, bool wait) {
    KeyInput &in = key_input();
    const KeyInputSession *session = session_holding(in);
    if (session == nullptr)
        return wait ? KeyRead::FAILED : KeyRead::NONE;
    // A handler that interrupted a read of its own thread: that read has the keys.
    if (in.lock.held_by_this_thread())
        return wait ? KeyRead::FAILED : KeyRead::NONE;
    MutexLock lock(in.lock);
    const KeyRead read = read_locked(in, *session, key, wait);
    if (read == KeyRead::KEY)
        open_gathering_window();
    return read;
}

KeyRead terminal_peek_key(KBDKEYINFO &key) {
    KeyInput &in = key_input();
    const KeyInputSession *session = session_holding(in);
    if (session == nullptr || in.lock.held_by_this_thread())
        return KeyRead::NONE;
    MutexLock lock(in.lock);
    if (!in.have_peeked) {
        const KeyRead read = read_locked(in, *session, in.peeked, false);
        if (read != KeyRead::KEY)
            return read;
        in.have_peeked = true;
    }
    key = in.peeked;
    return KeyRead::KEY;
}

void terminal_set_raw_input(bool raw) {
    // Only recorded: the mode is put on the terminal when a key is read.
    key_input().raw_input.store(raw, std::memory_order_relaxed);
}

bool terminal_raw_input() {
    return key_input().raw_input.load(std::memory_order_relaxed);
}

void key_input_reset_in_child() {
    key_input().lock.reset_in_child();
}

} // namespace conhue
