// Figures for the built designer on a pseudo-terminal: the bytes the terminal receives for the
// first screen and for each key press, and the process's peak memory. Every wait is bounded;
// the program is killed at the end if it has not gone by itself.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

const unsigned short TERMINAL_COLS = 80;
const unsigned short TERMINAL_ROWS = 25;
const char TERMINAL_TYPE[] = "xterm-256color";
const char UTF8_LOCALE[] = "C.UTF-8";

const int KEY_PRESSES = 32;                     // twice round the 16 foreground colours
const char DOWN_ARROW[] = "\x1b[B";             // what xterm sends for Down in normal cursor mode
const char DOWN_ARROW_APPLICATION[] = "\x1bOB"; // ... and in application cursor mode
const char ESC_KEY[] = "\x1b";

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;
const Milliseconds FIRST_OUTPUT_WAIT{5000}; // start-up and the first screen
const Milliseconds KEY_OUTPUT_WAIT{2000};   // the answer to a key press
const Milliseconds SETTLED_AFTER{150};      // no output for this long: the screen is done
const Milliseconds NEVER_SETTLES{10000};    // a program that writes without end is cut off
const Milliseconds EXIT_WAIT{3000};
const Milliseconds POLL_FOR_EXIT{50};

struct Child {
    pid_t pid = -1;
    int terminal = -1; // our side of the pseudo-terminal
    bool output_ended = false;
    bool never_settled = false; // kept writing past NEVER_SETTLES
};

// Reads whatever the program writes until it has written something and then been quiet for
// SETTLED_AFTER, or until `first_output_wait` passes with nothing written, and never for longer
// than NEVER_SETTLES. Returns the bytes.
std::string read_until_settled(Child &child, Milliseconds first_output_wait) {
    std::string received;
    const Clock::time_point give_up = Clock::now() + first_output_wait;
    const Clock::time_point cut_off = Clock::now() + NEVER_SETTLES;
    while (!child.output_ended && Clock::now() < cut_off) {
        const Milliseconds left = std::chrono::duration_cast<Milliseconds>(give_up - Clock::now());
        const Milliseconds wait =
            received.empty() ? std::max(left, Milliseconds{0}) : SETTLED_AFTER;
        pollfd readable = {child.terminal, POLLIN, 0};
        const int ready = poll(&readable, 1, static_cast<int>(wait.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break; // settled, or nothing came at all
        char buffer[4096];
        const ssize_t n = read(child.terminal, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            child.output_ended = true; // EIO once the program has closed its side
            break;
        }
        received.append(buffer, static_cast<std::size_t>(n));
    }
    if (Clock::now() >= cut_off)
        child.never_settled = true;
    return received;
}

bool send(const Child &child, const char *bytes) {
    const std::string text = bytes;
    return write(child.terminal, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool start(Child &child, const char *program) {
    winsize size{};
    size.ws_col = TERMINAL_COLS;
    size.ws_row = TERMINAL_ROWS;
    child.pid = forkpty(&child.terminal, nullptr, nullptr, &size);
    if (child.pid < 0)
        return false;
    if (child.pid == 0) {
        setenv("TERM", TERMINAL_TYPE, 1);
        setenv("LC_ALL", UTF8_LOCALE, 1);
        unsetenv("TEXT_MODE");
        execl(program, program, static_cast<char *>(nullptr));
        _exit(127);
    }
    return true;
}

// Waits a bounded time for the program to end, reading its output meanwhile so it can never
// block on a full terminal; then kills it if it is still there. Returns its peak resident set
// in kilobytes, or -1 if it could not be collected.
long finish(Child &child, bool *ended_by_itself) {
    rusage usage{};
    int status = 0;
    *ended_by_itself = false;
    const Clock::time_point give_up = Clock::now() + EXIT_WAIT;
    while (Clock::now() < give_up) {
        const pid_t done = wait4(child.pid, &status, WNOHANG, &usage);
        if (done == child.pid) {
            *ended_by_itself = true;
            break;
        }
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            break; // cannot be collected this way: make sure it is gone
        if (child.output_ended)
            std::this_thread::sleep_for(POLL_FOR_EXIT);
        else
            read_until_settled(child, POLL_FOR_EXIT);
    }
    bool collected = *ended_by_itself;
    if (!collected) {
        kill(child.pid, SIGKILL);
        collected = wait4(child.pid, &status, 0, &usage) == child.pid;
    }
    close(child.terminal);
    return collected ? usage.ru_maxrss : -1;
}

// The program asks for application cursor mode when it sets up the terminal, and then the
// arrows arrive as ESC O B; follow what it asked for, as a terminal would.
bool asked_for_application_cursor_keys(const std::string &output) {
    const std::string on = "\x1b[?1h", off = "\x1b[?1l";
    const std::size_t last_on = output.rfind(on);
    const std::size_t last_off = output.rfind(off);
    return last_on != std::string::npos && (last_off == std::string::npos || last_off < last_on);
}

} // namespace

int main(int argc, char **argv) {
    const char *program = argc > 1 ? argv[1] : DESIGNER_PATH;
    std::printf("\ndesigner on a pseudo-terminal (%s, %ux%u, %s)\n", TERMINAL_TYPE, TERMINAL_COLS,
                TERMINAL_ROWS, UTF8_LOCALE);

    Child child;
    if (!start(child, program)) {
        std::perror("forkpty");
        return 1;
    }
    const std::string first_screen = read_until_settled(child, FIRST_OUTPUT_WAIT);
    const char *down =
        asked_for_application_cursor_keys(first_screen) ? DOWN_ARROW_APPLICATION : DOWN_ARROW;
    std::vector<std::size_t> per_key;
    const auto can_go_on = [&] {
        return !first_screen.empty() && !child.output_ended && !child.never_settled;
    };
    for (int k = 0; k < KEY_PRESSES && can_go_on() && send(child, down); ++k)
        per_key.push_back(read_until_settled(child, KEY_OUTPUT_WAIT).size());
    const bool ran_all_keys = static_cast<int>(per_key.size()) == KEY_PRESSES && can_go_on();
    if (!child.output_ended)
        send(child, ESC_KEY);
    bool ended_by_itself = false;
    const long peak_kb = finish(child, &ended_by_itself);

    if (!ran_all_keys) {
        const char *why = first_screen.empty()  ? "drew nothing"
                          : child.never_settled ? "never stopped writing"
                                                : "ended before all keys were sent";
        std::fprintf(stderr, "terminal_bench: %s %s\n", program, why);
        return 1;
    }
    std::size_t total = 0, largest = 0, smallest = per_key.front();
    for (std::size_t bytes : per_key) {
        total += bytes;
        largest = std::max(largest, bytes);
        smallest = std::min(smallest, bytes);
    }
    std::printf("  first screen: %zu bytes\n", first_screen.size());
    std::printf("  per Down-arrow key press (%d keys): mean %.1f bytes, min %zu, max %zu\n",
                KEY_PRESSES, static_cast<double>(total) / KEY_PRESSES, smallest, largest);
    std::printf("  peak resident set: %ld KiB (%s)\n", peak_kb,
                ended_by_itself ? "ended on Esc" : "did not end on Esc within the wait; killed");
    return 0;
}
