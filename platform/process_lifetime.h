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

} // namespace conhue
