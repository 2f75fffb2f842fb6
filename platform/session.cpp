// SPDX-License-Identifier: MIT
// The terminal session: setting up the screen, taking the terminal, giving it back (at exit,
// on an ending signal, around a stop) and lending it to a child.
// Runs on: the program's threads (the services, the take, lending and reclaiming); the signal
//   handlers (the functions named *_from_signal, async-signal-safe); exit(), on whichever thread
//   called it (the give-back at exit); a forked child (the fork handlers).
// Guarded by: the session's lock (Session::lock) for the take, lending, reclaiming and the input
//   mode; atomics for the hold of the terminal, its owner and the modes the handlers put back; what
//   the take made is read without the lock once the terminal is seen taken.
#include "platform/session.h"

#include "console/platform.h"
#include "platform/bounded_write.h"
#include "platform/clock.h"
#include "platform/errno_kept.h"
#include "platform/frame_thread.h"
#include "platform/frames.h"
#include "platform/held_stderr.h"
#include "platform/kept_screen_writer.h"
#include "platform/key_input.h"
#include "platform/own_descriptor.h"
#include "platform/process_fence.h"
#include "platform/process_lifetime.h"
#include "platform/session_signals.h"
#include "platform/stdout_capture.h"
#include "platform/terminal_device.h"
#include "platform/tty_mode.h"
#include "terminal/pen.h"
#include "terminal/shown_value.h"
#include "terminal/terminal_caps.h"
#include "terminal/text_mode.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <pthread.h>
#include <stdio_ext.h>
#include <string>
#include <unistd.h>

// The C library's lock of its list of streams, which its clean-up at exit takes (exported,
// with no header of its own).
extern "C" void _IO_list_lock(void) noexcept;
extern "C" void _IO_list_unlock(void) noexcept;

namespace conhue {

namespace {

// How long the exit path waits for the frame thread to end, for another thread to let go of
// the screen, and for the program's stdout to be free: a terminal that takes nothing or a
// thread that never lets go must not hold the process.
constexpr int FRAME_THREAD_STOP_MS = 500;
constexpr int SCREEN_LOCK_WAIT_MS = 200;
constexpr int STDIO_WAIT_MS = 100;
// How long an exit or an ending signal waits for a give-back another thread is in the middle
// of: more than one takes (the frame thread's stop, stdout's wait, a second of a terminal that
// takes nothing), so that the process ends only once the terminal is back.
constexpr int GIVE_BACK_WAIT_MS = 3000;
// How often a program started in the background is stopped to wait for the foreground before
// it takes the terminal anyway (a process group that cannot be stopped: an orphaned one).
constexpr int MOST_BACKGROUND_STOPS = 100;

// What the take finds and works out: the terminal's description and modes, and the sequences
// that enter and leave the program's screen.
struct TakenTerminal {
    TerminalCaps caps;
    TtyModes tty;
    bool alternate_screen = false; // the terminal has one: the shell's screen comes back
    std::string enter_sequence;
    std::string leave_sequence;
};

struct Session {
    Mutex lock; // taking, lending and reclaiming, and the input mode, between the program's threads
    // The model's set-up and the hold of the terminal (session.h), which the services look at
    // inline.
    SessionGate &gate = session_gate();
    std::string mode_error GUARDED_BY(lock); // TEXT_MODE's refusal, reported at the take
    std::atomic<pthread_t> giver{};          // the thread that is giving the terminal back for good
    // This process took the terminal: only it gives it back. Looked at relaxed: it is set at
    // the take before `hold` says TAKEN, which each context looks at too, and cleared in a
    // forked child, which has only the thread that forked.
    std::atomic<bool> owner{false};
    // Made by the take alone; read through taken() by every context after it.
    TakenTerminal terminal GUARDED_BY(lock);
    // The input mode the program's last key read asked for (raw: the interrupt keys are
    // characters), and which modes the session last put on the terminal.
    bool raw_input GUARDED_BY(lock) = false;
    TtyState tty_state GUARDED_BY(lock) = TtyState::AS_FOUND;
    // `tty_state` for the signal handlers and the exit path, which cannot take the lock:
    // stored with it, under the lock, and put on again by a resume (see put_tty_state).
    std::atomic<TtyState> tty_state_seen{TtyState::AS_FOUND};
    // Standard error held while the terminal is taken: held by the take and the reclaim, under
    // the lock, before `hold` says TAKEN; let go by the one context that moves `hold` on from
    // TAKEN (the release, or the one give-back for good). One of them at a time.
    HeldStderr held_stderr;
};

Session &session() {
    // exit() on one thread runs the destructors while another draws.
    return process_lifetime_instance<Session>();
}

// What the take made, for a context that cannot take the lock (a signal handler, the exit
// path, the services): the take makes it under the lock before `hold` first says TAKEN and
// nothing changes it after, so whoever has found the terminal taken reads it whole.
const TakenTerminal &taken(const Session &s) NO_THREAD_SAFETY_ANALYSIS {
    return s.terminal;
}

bool is_owner(const Session &s) {
    return s.owner.load(std::memory_order_relaxed);
}

bool holds_terminal(const Session &s) {
    return s.gate.hold.load() == TAKEN && is_owner(s);
}

// Puts `wanted` on the terminal when the session did not put it there last. The state the
// handlers see says `wanted` before the switch, so that a stop and continue that interrupt it
// put on the mode it is switching to; then what the switch made. An input mode is put on only
// when the terminal takes it; the modes as found count as put on even when it refused them.
void put_tty_state(Session &s, TtyState wanted) REQUIRES(s.lock) {
    if (s.tty_state == wanted)
        return;
    s.tty_state_seen.store(wanted);
    if (tty_put(s.terminal.tty, wanted) || wanted == TtyState::AS_FOUND)
        s.tty_state = wanted;
    s.tty_state_seen.store(s.tty_state);
}

const char *program_name() {
    return program_invocation_short_name;
}

[[noreturn]] void fail_to_open(const std::string &problem) {
    std::fprintf(stderr, "%s: %s\n", program_name(), problem.c_str());
    std::exit(EXIT_FAILURE);
}

bool locale_is_utf8() {
    const char *codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// ---- Giving back: the parts every path shares ----------------------------------------------

// Standard output and error as the program had them, and held standard error written out.
// Async-signal-safe.
void give_back_streams(Session &s) {
    capture_give_back();
    release_stderr(s.held_stderr);
}

// From a signal handler or the exit path, which cannot take the lock: the terminal's modes as
// they were found, when the session had put its own on, then the streams. Async-signal-safe.
void give_back_modes_and_streams(Session &s) {
    if (s.tty_state_seen.load() != TtyState::AS_FOUND)
        tty_put(taken(s).tty, TtyState::AS_FOUND);
    give_back_streams(s);
}

// The last steps of a give-back for good, from the exit path and the signal handlers alike:
// the frames held, what came through standard output put on the screen, the screen kept on
// the shell's screen, then the modes and the streams. The screen's lock is taken when another
// thread has it for a moment, and kept to the end, as the process ends; it is done without
// when this thread holds it (a handler that interrupted a service, exit() from one) or the
// holder does not let go in time, when a cell being changed may be read half-changed.
// `stdio_locked`: the exit path holds stdout's lock, so what the C library holds goes on after
// all that was written out, and no thread adds to it until descriptor 1 is given back: every
// line printed up to then is on the kept screen once, and what comes after goes to the
// terminal after it (see capture_take_last_output).
void keep_screen_and_give_back(Session &s, bool stdio_locked) {
    frames_halt();
    SharedScreen &shared = shared_screen();
    if (!shared.lock.held_by_this_thread())
        static_cast<void>(shared.lock.try_lock_for(SCREEN_LOCK_WAIT_MS));
    fold_cursor_into_model(shared);
    TextScreen &model = const_cast<TextScreen &>(screen_without_lock(shared));
    capture_take_last_output(model, stdio_locked);
    write_kept_screen(model);
    give_back_modes_and_streams(s);
}

// Another thread is giving the terminal back for good: the caller (an exit, an ending
// signal) lets the process end only once that is done, for a while at most. Async-signal-safe.
void wait_for_give_back(const Session &s) {
    if (s.gate.hold.load() != GIVING_BACK || pthread_equal(s.giver.load(), pthread_self()))
        return;
    const long until = monotonic_ms() + GIVE_BACK_WAIT_MS;
    while (s.gate.hold.load() == GIVING_BACK && monotonic_ms() < until)
        sleep_ms(1);
}

// Whether this thread is the one to give the terminal back for good; the others wait for it.
bool start_give_back(Session &s) {
    int expected = TAKEN;
    if (!s.gate.hold.compare_exchange_strong(expected, GIVING_BACK)) {
        wait_for_give_back(s);
        return false;
    }
    s.giver.store(pthread_self());
    return true;
}

// The screen and the terminal handed back for good, from a signal handler, as at a normal
// exit.
void give_back_from_signal() {
    Session &s = session();
    if (!is_owner(s) || !start_give_back(s))
        return;
    terminal_device_resume_output();
    keep_screen_and_give_back(s, false);
    s.gate.hold.store(GIVEN_BACK);
}

// Around a stop the handlers put the modes on without recording them: after the continue the
// terminal has the modes the session recorded again.
void suspend_from_signal() {
    Session &s = session();
    if (!is_owner(s) || s.gate.hold.load() != TAKEN)
        return;
    const TakenTerminal &t = taken(s);
    frames_pause();
    write_bounded(terminal_device_fd(), t.leave_sequence.data(), t.leave_sequence.size());
    if (s.tty_state_seen.load() != TtyState::AS_FOUND)
        tty_put(t.tty, TtyState::AS_FOUND);
}

void resume_from_signal() {
    Session &s = session();
    if (!is_owner(s) || s.gate.hold.load() != TAKEN)
        return;
    const TakenTerminal &t = taken(s);
    const TtyState recorded = s.tty_state_seen.load();
    if (recorded != TtyState::AS_FOUND)
        tty_put(t.tty, recorded);
    write_bounded(terminal_device_fd(), t.enter_sequence.data(), t.enter_sequence.size());
    frames_resume();
    wake_frame_thread();
}

void repaint_from_signal() {
    ask_for_repaint();
    wake_frame_thread();
}

void give_back_at_exit() {
    Session &s = session();
    if (!is_owner(s))
        return;
    // No ending signal interrupts this thread meanwhile; one that comes to another thread
    // waits for the give-back, then ends the process.
    sigset_t previous{};
    hold_ending_signals(previous);
    if (!start_give_back(s)) {
        release_ending_signals(previous);
        return;
    }
    // Another thread's exit() (two at once, a handler's during this one) has run the exit
    // handlers this one has not and ends the process in the C library's clean-up of its
    // streams, which takes this lock first: it waits there until the terminal is back.
    _IO_list_lock();
    terminal_device_resume_output();
    frame_thread_stop(FRAME_THREAD_STOP_MS);
    // From here on no writer waits on the pseudo-terminal, which nobody reads any more.
    const bool staged = capture_stage_for_exit();
    // Stdout's lock, unless another thread keeps the stream for longer than the exit may
    // wait; what the C library holds is then left to its own flush, after the give-back.
    const bool stdio_locked = staged && capture_lock_stdio(STDIO_WAIT_MS);
    // Without an alternate screen the terminal shows the kept screen itself. Not when the
    // screen cannot be had in time: its holder may be stopped for good (a handler's exit()
    // inside a service), and the frame would wait for it.
    if (!taken(s).alternate_screen) {
        bool shown = false;
        {
            ScreenGuardWithin screen(shared_screen(), SCREEN_LOCK_WAIT_MS);
            if (screen.held())
                capture_take_last_output(screen.quiet_change(), stdio_locked);
            shown = screen.held();
        }
        if (shown)
            present_frame(false);
    }
    keep_screen_and_give_back(s, stdio_locked);
    if (staged)
        capture_write_staged_tail();
    if (stdio_locked)
        capture_unlock_stdio();
    s.gate.hold.store(GIVEN_BACK);
    _IO_list_unlock();
    release_ending_signals(previous);
}

// ---- Forks: the child is not the session's -------------------------------------------------

void before_fork() NO_THREAD_SAFETY_ANALYSIS {
    // The screen's lock is never held across a wait for the terminal: taking it here cannot
    // make fork() wait on a stalled terminal, and the child gets a whole screen.
    shared_screen().lock.lock();
}

void after_fork_in_parent() NO_THREAD_SAFETY_ANALYSIS {
    shared_screen().lock.unlock();
}

void after_fork_in_child() {
    // The child draws on its own copy of the screen, which nobody shows; its exit and its
    // signals leave the parent's terminal alone (it is not the owner).
    shared_screen().lock.reset_in_child();
    process_fence_reset_in_child();
    session().owner.store(false);
    session().lock.reset_in_child();
    frames_disown_in_child();
    key_input_reset_in_child();
    arm_change_signal(false);
}

// ---- Key input: what it needs of the session, handed over at the take ---------------------

bool terminal_held() {
    return holds_terminal(session());
}

// The program's input mode on the terminal for a key read, in one step and only when it is
// not there already; recorded while the terminal is lent, and put on at the reclaim.
void put_input_mode_for_keys(bool raw) {
    Session &s = session();
    // A handler that interrupted a take, a release or a reclaim on this thread reads keys in
    // the mode the terminal has: that work holds the lock until the handler returns.
    if (s.lock.held_by_this_thread())
        return;
    MutexLock lock(s.lock);
    s.raw_input = raw;
    if (holds_terminal(s))
        put_tty_state(s, tty_program_mode(raw));
}

void end_after_lost_input() {
    // Held with standard error, and written out after the terminal is given back at exit.
    std::fprintf(stderr, "%s: the terminal's input is gone\n", program_name());
    std::exit(EXIT_FAILURE);
}

constexpr KeyInputSession KEYS_FROM_SESSION = {terminal_held, terminal_device_fd,
                                               put_input_mode_for_keys, end_after_lost_input};

// ---- Taking ---------------------------------------------------------------------------------

void set_up_model(Session &s) {
    // A handler that interrupted the set-up on this thread finds no screen yet.
    if (s.lock.held_by_this_thread())
        return;
    MutexLock lock(s.lock);
    if (s.gate.model_ready.load())
        return;
    // Only TEXT_MODE=terminal uses the terminal's size (a query that changes nothing); with no
    // terminal that size is the standard mode's. An invalid TEXT_MODE leaves the standard
    // mode: it is refused when the terminal is taken, so that a program that only prints its
    // usage still runs.
    terminal_device_open();
    int cols = 0;
    int rows = 0;
    terminal_device_size(cols, rows);
    const TextModeChoice mode = parse_text_mode(std::getenv("TEXT_MODE"), cols, rows);
    {
        SharedScreen &shared = shared_screen();
        ScreenGuard screen(shared);
        if (mode.ok) {
            screen_set_text_mode(screen.change(), mode.cols, mode.rows);
        } else {
            s.mode_error = mode.error;
            screen_set_text_mode(screen.change(), DEFAULT_TEXT_COLS, DEFAULT_TEXT_ROWS);
        }
    }
    s.gate.model_ready.store(true);
}

[[noreturn]] void fail_to_take(int error) {
    fail_to_open(std::string("cannot take the terminal: ") + std::strerror(error));
}

// A program started in the background (`prog &`) waits, stopped, until it is brought to the
// foreground, as full-screen programs do: the terminal's modes are changed only from there.
// Before anything of the session is set up, so that a TERM that comes meanwhile (`kill %1`
// sends TERM, then CONT) ends the program by its default action, the terminal untouched.
// Not when stopping is impossible: the program ignores or blocks SIGTTOU (then it may change
// the modes from the background), or its process group is orphaned (the stop is dropped).
void wait_for_foreground(int fd) {
    struct sigaction stop_action {};
    sigset_t blocked{};
    if (sigaction(SIGTTOU, nullptr, &stop_action) != 0 || stop_action.sa_handler == SIG_IGN ||
        pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0 || sigismember(&blocked, SIGTTOU))
        return;
    for (int stops = 0; stops < MOST_BACKGROUND_STOPS; ++stops) {
        const pid_t foreground = tcgetpgrp(fd);
        if (foreground < 0 || foreground == getpgrp())
            return;
        kill(0, SIGTTOU);
    }
}

// Every descriptor the session needs, made before anything is sent to the terminal, so that a
// process short of descriptors is refused with the reason and leaves the terminal as it was:
// the change signal, standard output's pseudo-terminal, held standard error's memory file,
// and one more for the moment the terminal's description is read.
void prepare_descriptors(Session &s) REQUIRES(s.lock) {
    if (change_signal_fd() < 0 || !capture_prepare() || !prepare_held_stderr(s.held_stderr))
        fail_to_take(errno);
    const int spare = fcntl(terminal_device_fd(), F_DUPFD_CLOEXEC, FIRST_OWN_FD);
    if (spare < 0)
        fail_to_take(errno);
    close(spare);
}

// Why the terminal cannot be taken, or nothing when it can. With `caps`, the description is
// loaded there and stays the terminfo library's current one, and the modes are read into
// `tty`, for the take; without, both are only looked at, so that asking changes nothing.
std::string take_refusal(Session &s, TerminalCaps *caps, TtyModes &tty) REQUIRES(s.lock) {
    switch (terminal_device_open()) {
    case TerminalFound::OPENED:
        break;
    case TerminalFound::NO_TERMINAL:
        return "standard input and output must be a terminal";
    case TerminalFound::NO_DESCRIPTOR:
        return std::string("cannot take the terminal: ") + std::strerror(EMFILE);
    }
    if (!s.mode_error.empty())
        return s.mode_error;
    const int fd = terminal_device_fd();
    const char *term = std::getenv("TERM");
    if (term == nullptr || *term == '\0')
        return "TERM is not set; cannot tell what the terminal understands";
    if (caps != nullptr) {
        // The take: ends the process when a descriptor is missing; stops in the background.
        prepare_descriptors(s);
        wait_for_foreground(fd);
    }
    switch (caps != nullptr ? load_terminal_caps(term, fd, *caps) : try_terminal_caps(term, fd)) {
    case CapsLoad::LOADED:
        break;
    case CapsLoad::UNKNOWN_TERMINAL:
        return "unknown terminal type '" + shown_value(term) + "'";
    case CapsLoad::CANNOT_ADDRESS_CURSOR:
        return "terminal type '" + shown_value(term) +
               "' cannot move its cursor; a full-screen program needs one that can";
    }
    if (!tty_save(tty, fd))
        return "cannot read the terminal's modes";
    return std::string();
}

void take_terminal(Session &s) REQUIRES(s.lock) {
    TakenTerminal &t = s.terminal;
    const std::string refusal = take_refusal(s, &t.caps, t.tty);
    if (!refusal.empty())
        fail_to_open(refusal);
    // The character type only, which the keys and glyphs need: the program's own number and
    // time formats are not the library's to change.
    std::setlocale(LC_CTYPE, "");

    int cols = 0;
    int rows = 0;
    terminal_device_size(cols, rows);
    const bool unicode = locale_is_utf8();
    const ColourScheme colours = colour_scheme_for(t.caps, std::getenv("COLORTERM"));
    t.alternate_screen = !t.caps.smcup.empty() && !t.caps.rmcup.empty();
    t.enter_sequence = t.caps.smcup + t.caps.smkx;
    t.leave_sequence = t.caps.sgr0 + (t.caps.cnorm.empty() ? t.caps.cvvis : t.caps.cnorm) +
                       t.caps.rmkx + t.caps.rmcup;
    frames_set_up(t.caps, colours, unicode, cols, rows);
    prepare_kept_screen_writer(t.caps, colours, unicode, t.alternate_screen, t.leave_sequence);
    key_input_start(KEYS_FROM_SESSION);

    s.owner.store(true);
    static const bool registered =
        std::atexit(give_back_at_exit) == 0 &&
        pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child) == 0;
    static_cast<void>(registered);
    static constexpr SessionSignalHooks SIGNAL_HOOKS = {give_back_from_signal, suspend_from_signal,
                                                        resume_from_signal, repaint_from_signal,
                                                        capture_note_child_ended};
    install_session_signals(SIGNAL_HOOKS);
    hold_stderr(s.held_stderr);
    // Taken from here on: a signal that comes while the first bytes wait for a terminal
    // nobody reads gives it back.
    s.gate.hold.store(TAKEN);
    put_tty_state(s, tty_program_mode(s.raw_input));
    terminal_device_write(t.enter_sequence.data(), t.enter_sequence.size());
    int screen_cols = DEFAULT_TEXT_COLS;
    int screen_rows = DEFAULT_TEXT_ROWS;
    {
        SharedScreen &shared = shared_screen();
        ScreenGuard screen(shared);
        screen_cols = screen.model().cols;
        screen_rows = screen.model().rows;
    }
    capture_start(unicode, screen_cols, screen_rows);
    arm_change_signal(true);
    frame_thread_start();
}

// What the take would refuse, asked before it: nothing is taken or kept. Once the terminal
// has been taken there is nothing to refuse.
std::string refusal_foreseen() {
    Session &s = session();
    if (!s.gate.model_ready.load())
        set_up_model(s);
    MutexLock lock(s.lock);
    if (s.gate.hold.load() != NOT_TAKEN)
        return std::string();
    TtyModes modes_found;
    return take_refusal(s, nullptr, modes_found);
}

} // namespace

void session_put_waiting_output_first() {
    const ErrnoKept errno_kept;
    if (!holds_terminal(session()) || screen_held_by_this_thread())
        return;
    const bool stdio_locked = capture_lock_stdio(STDIO_WAIT_FOREVER);
    // Written to the pseudo-terminal, which the frame thread reads if it fills.
    if (stdio_locked)
        capture_flush_stdio(true);
    const TakenOutput taken = capture_take(true);
    capture_output_taken();
    if (stdio_locked)
        capture_unlock_stdio();
    if (taken.bells > 0)
        present_frame(true);
}

namespace {

// The common case, that nothing may wait, without a call.
inline void put_standard_output_first() {
    if (capture_output_may_wait())
        session_put_waiting_output_first();
}

} // namespace

SharedScreen &session_screen_for_query_slowly() {
    const ErrnoKept errno_kept;
    Session &s = session();
    if (!s.gate.model_ready.load())
        set_up_model(s);
    put_standard_output_first();
    return shared_screen();
}

SharedScreen &session_screen_for_change_slowly() {
    const ErrnoKept errno_kept;
    if (session().gate.hold.load() != TAKEN)
        session_take_terminal();
    put_standard_output_first();
    return shared_screen();
}

void session_present(bool bell) {
    // A handler that interrupted a service of its own thread cannot have the screen.
    if (!holds_terminal(session()) || screen_held_by_this_thread())
        return;
    put_standard_output_first();
    present_frame(bell);
}

void session_take_terminal() {
    Session &s = session();
    if (!s.gate.model_ready.load())
        set_up_model(s);
    // A handler that interrupted the take on this thread draws on the screen alone: the take
    // goes on when it returns.
    if (s.gate.hold.load() != NOT_TAKEN || s.lock.held_by_this_thread())
        return;
    MutexLock lock(s.lock);
    if (s.gate.hold.load() == NOT_TAKEN)
        take_terminal(s);
}

int session_terminal_fd() {
    session_take_terminal();
    return terminal_device_fd();
}

} // namespace conhue

using namespace conhue;

extern "C" int platform_release_terminal(void) {
    const ErrnoKept errno_kept;
    Session &s = session();
    MutexLock lock(s.lock);
    if (s.gate.hold.load() != TAKEN || !is_owner(s))
        return 0;
    // What the program printed before the release belongs to its screen, not to the command.
    put_standard_output_first();
    // Unless an ending signal on another thread has begun to give it back for good meanwhile.
    int expected = TAKEN;
    if (!s.gate.hold.compare_exchange_strong(expected, LENT))
        return 0;
    // What was drawn before the release is not lost: it is painted again at the reclaim.
    frames_halt();
    terminal_device_resume_output();
    const TakenTerminal &t = taken(s);
    const bool reached =
        write_bounded(terminal_device_fd(), t.leave_sequence.data(), t.leave_sequence.size());
    put_tty_state(s, TtyState::AS_FOUND);
    give_back_streams(s);
    return reached ? 0 : -1;
}

extern "C" int platform_reclaim_terminal(void) {
    const ErrnoKept errno_kept;
    Session &s = session();
    {
        MutexLock lock(s.lock);
        if (s.gate.hold.load() != LENT || !is_owner(s))
            return 0;
        // A child may have changed the modes: the program's are put on again in any case.
        s.tty_state = TtyState::AS_FOUND;
        const TtyState wanted = tty_program_mode(s.raw_input);
        put_tty_state(s, wanted);
        if (s.tty_state != wanted)
            return -1;
        const TakenTerminal &t = taken(s);
        terminal_device_write(t.enter_sequence.data(), t.enter_sequence.size());
        capture_take_again();
        hold_stderr(s.held_stderr);
        int cols = 0;
        int rows = 0;
        terminal_device_size(cols, rows);
        frames_reset(cols, rows);
        frames_unhalt();
        s.gate.hold.store(TAKEN);
    }
    present_frame(false);
    return 0;
}

extern "C" int platform_terminal_usable(char *reason, int size) {
    // Asking changes nothing, errno included, which looking for a description sets.
    const ErrnoKept errno_kept;
    const std::string refusal = refusal_foreseen();
    if (refusal.empty())
        return 1;
    if (reason != nullptr && size > 0) {
        const size_t length = std::min(refusal.size(), static_cast<size_t>(size) - 1);
        std::memcpy(reason, refusal.data(), length);
        reason[length] = '\0';
    }
    return 0;
}
