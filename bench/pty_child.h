// SPDX-License-Identifier: MIT
// A program run on a pseudo-terminal of its own, for the benchmarks: started with a terminal
// type and size, fed keys, its output read, and always collected (killed if need be).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

using Milliseconds = std::chrono::milliseconds;

const Milliseconds FIRST_OUTPUT_WAIT{5000};       // start-up and the first screen
const Milliseconds SLOW_FIRST_OUTPUT_WAIT{30000}; // the same under an instruction counter
const Milliseconds KEY_OUTPUT_WAIT{2000};         // the answer to a key press

struct PtyChild {
    pid_t pid = -1;
    int terminal = -1; // our side of the pseudo-terminal
    bool output_ended = false;
    bool never_settled = false; // kept writing past the cut-off
};

struct PtySetup {
    const char *terminal_type;
    unsigned short cols, rows;
    std::string input_ahead; // written to the terminal before the program starts reading
};

// Starts argv[0] with `argv` on a new pseudo-terminal. False if it cannot be started.
bool start_on_pty(PtyChild &child, const std::vector<std::string> &argv, const PtySetup &setup);

// Reads what the program writes until it has written something and then been quiet for a
// while, or until `first_output_wait` passes with nothing written; never for ever.
std::string read_until_settled(PtyChild &child, Milliseconds first_output_wait);

bool send_bytes(const PtyChild &child, const std::string &bytes);

struct Ending {
    bool by_itself = false; // ended before the wait ran out; otherwise killed
    int status = 0;         // as wait4 reports it
    long peak_rss_kib = -1; // -1 if it could not be collected
};

// A new empty file in TMPDIR (or /tmp) named from `stem`, for a tool's report; empty when
// none could be made.
std::string temporary_path(const char *stem);

// Waits a bounded time for the program to end, reading its output meanwhile so that it never
// blocks on a full terminal, then kills it if it is still there, and collects it.
Ending finish_child(PtyChild &child, Milliseconds wait);
