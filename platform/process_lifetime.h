// SPDX-License-Identifier: MIT
// An object that lives as long as the process: built in static storage at its first use and
// never destroyed. exit() on one thread runs the static destructors while another thread may
// still be drawing, and a signal handler may end the process in the middle of them; an object
// any of those can still reach must outlive them all.
// Runs on: any thread; a signal handler too, once the object is built.
// Guarded by: the C++ runtime's guard of the first call, which builds the object; nothing of its
//   own after that.
#pragma once

#include <new>
#include <type_traits>

namespace conhue {

// The process's one T. The first call builds it (the C++ runtime makes a second thread wait
// for that); every later call, from any thread or from a signal handler, only reads the
// pointer. Call it first outside any signal handler.
// Building it, apart: what is left in process_lifetime_instance is small enough to be inlined
// into every service that asks for the screen or the session.
template <class T> [[gnu::noinline]] T *build_for_process_lifetime() {
    alignas(T) static unsigned char storage[sizeof(T)];
    return new (storage) T;
}

template <class T> inline T &process_lifetime_instance() {
    static T *const instance = build_for_process_lifetime<T>();
    return *instance;
}

// For a T of atomics and plain fields, which is built at compile time and has nothing to
// destroy: the process's one T is in place before any code runs, a handler's too, and is
// reached without the first call's check. The few things every service looks at are such.
template <class T> inline T process_lifetime_constant{};

template <class T> inline T &process_lifetime_constant_instance() {
    static_assert(std::is_trivially_destructible<T>::value, "nothing to destroy at exit");
    // Built at compile time, so the object above is too (constant initialization).
    constexpr T built_at_compile_time{};
    static_cast<void>(built_at_compile_time);
    return process_lifetime_constant<T>;
}

} // namespace conhue
