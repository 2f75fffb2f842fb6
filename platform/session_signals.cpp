// SPDX-License-Identifier: MIT
// Signal handlers of the terminal session.
// Runs on: the signal handlers, on the program's threads (the stand-in's own threads block the
//   signals), and the sanitizers' report before it ends the process; the program's thread that
//   takes the terminal installs them, the exit path holds off the ending ones, the frame thread's
//   start asks which to block.
// Guarded by: an atomic pointer for the session's hooks, stored (release) before the first handler
//   is installed and loaded (acquire) by each; the alternate stack is the kernel's while a handler
//   runs on it.
#include "platform/session_signals.h"

#include "platform/loaded_symbols.h"
#include "platform/process_lifetime.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace conhue {

namespace {

// Every signal whose default action ends the process (with or without a core dump).
// SIGKILL cannot be caught.
constexpr int ENDING_SIGNALS[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
    SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,   SIGXCPU, SIGXFSZ,
    SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGSTKFLT,
};

// Raised by the faulting instruction itself: never held off, since a fault's signal that is
// blocked ends the process without its handler.
constexpr int FAULT_SIGNALS[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

bool is_fault_signal(int signal_number) {
    for (int fault : FAULT_SIGNALS)
        if (fault == signal_number)
            return true;
    return false;
}

// A crash from a stack overflow can only be handled on a stack of its own.
constexpr size_t ALTERNATE_STACK_SIZE = 64 * 1024;

struct SessionSignals {
    // The session's hooks, stored (release) before the first handler is installed and loaded
    // (acquire) by each handler: a handler that finds them finds them whole. Null before.
    std::atomic<const SessionSignalHooks *> hooks{nullptr};
    // The kernel's, while a handler runs on it.
    alignas(16) char alternate_stack[ALTERNATE_STACK_SIZE];
};

SessionSignals &session_signals() {
    return process_lifetime_instance<SessionSignals>();
}

// The hooks for a handler, or an empty set before they are installed.
const SessionSignalHooks &hooks() {
    static constexpr SessionSignalHooks NONE{};
    const SessionSignalHooks *installed = session_signals().hooks.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : NONE;
}

void call_if_set(void (*hook)()) {
    if (hook != nullptr)
        hook();
}

void ask_for_repaint() {
    call_if_set(hooks().repaint);
}

void on_ending_signal(int signal_number) {
    // The process ends here, unless the program catches the signal raised below, and then
    // the code this interrupted goes on with its errno.
    const int saved_errno = errno;
    call_if_set(hooks().give_back);
    // End by the same signal with its default action: pending while this handler runs,
    // delivered as it returns (a fault's signal also comes again at the faulting instruction).
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    errno = saved_errno;
}

void install(int signal_number, void (*handler)(int), int flags);

void on_stop(int) {
    const int saved_errno = errno;
    call_if_set(hooks().suspend);
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);
    sigset_t stop{};
    sigset_t previous{};
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    // The process stops here, and goes on from here when it continues.
    sigprocmask(SIG_UNBLOCK, &stop, &previous);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    install(SIGTSTP, on_stop, SA_RESTART);
    call_if_set(hooks().resume);
    errno = saved_errno;
}

// A resize, or a continue after a stop the program did not see (SIGSTOP from outside).
void on_repaint_signal(int) {
    const int saved_errno = errno;
    ask_for_repaint();
    errno = saved_errno;
}

// A command run with system() has ended (or any other child): what it wrote is put on the
// screen before the console's next call draws.
void on_child_ended(int) {
    call_if_set(hooks().child_ended);
}

void install(int signal_number, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    // One give-back at a time: no ending signal interrupts another one's handler.
    for (int ending : ENDING_SIGNALS)
        sigaddset(&action.sa_mask, ending);
    sigaction(signal_number, &action, nullptr);
}

bool has_default_disposition(int signal_number) {
    struct sigaction current {};
    return sigaction(signal_number, nullptr, &current) == 0 &&
           (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
}

void install_if_default(int signal_number, void (*handler)(int), int flags) {
    if (has_default_disposition(signal_number))
        install(signal_number, handler, flags);
}

void give_back_before_sanitizer_death() {
    call_if_set(hooks().give_back);
}

// The sanitizers' runtimes end the process without a signal once they have written a
// report; each runtime loaded (AddressSanitizer and UndefinedBehaviorSanitizer may come as
// separate libraries, each with its own copy) calls back first when asked to.
using SetDeathCallback = void (*)(void (*)(void));
constexpr char SET_DEATH_CALLBACK[] = "__sanitizer_set_death_callback";

void ask_for_death_callback(void *set_death_callback) {
    reinterpret_cast<SetDeathCallback>(set_death_callback)(give_back_before_sanitizer_death);
}

} // namespace

void install_session_signals(const SessionSignalHooks &session_hooks) {
    SessionSignals &signals = session_signals();
    signals.hooks.store(&session_hooks, std::memory_order_release);

    stack_t stack{};
    stack.ss_sp = signals.alternate_stack;
    stack.ss_size = sizeof signals.alternate_stack;
    stack_t current{};
    // A stack the program set up for itself stays.
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0)
        sigaltstack(&stack, nullptr);

    for (int signal_number : ENDING_SIGNALS)
        install_if_default(signal_number, on_ending_signal, SA_ONSTACK);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        install_if_default(signal_number, on_ending_signal, SA_ONSTACK);
    install_if_default(SIGTSTP, on_stop, SA_RESTART);
    install_if_default(SIGWINCH, on_repaint_signal, SA_RESTART);
    install_if_default(SIGCONT, on_repaint_signal, SA_RESTART);
    install_if_default(SIGCHLD, on_child_ended, SA_RESTART | SA_NOCLDSTOP);

    for_each_loaded_definition(SET_DEATH_CALLBACK, ask_for_death_callback);
}

void hold_ending_signals(sigset_t &previous) {
    sigset_t held{};
    sigemptyset(&held);
    for (int signal_number : ENDING_SIGNALS)
        if (!is_fault_signal(signal_number))
            sigaddset(&held, signal_number);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        sigaddset(&held, signal_number);
    pthread_sigmask(SIG_BLOCK, &held, &previous);
}

void release_ending_signals(const sigset_t &previous) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void asynchronous_signals(sigset_t &set) {
    sigfillset(&set);
    for (int fault : FAULT_SIGNALS)
        sigdelset(&set, fault);
}

} // namespace conhue
