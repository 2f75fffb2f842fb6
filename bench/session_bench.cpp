// SPDX-License-Identifier: MIT
// What the library costs a program, side by side with a plain curses program doing the same
// work (bench/cost_work.h): a small C program linked with the shared library
// (bench/session_cost.c) and a plain curses one (bench/curses_cost.c), each on a
// pseudo-terminal of its own with the same environment whatever the host's. Each figure is
// taken over interleaved runs (library, curses, library, ...), so a busy moment of the
// machine spoils both sides alike, and printed as the median of each side and their ratio:
// - a one-cell change after idling: from just before the change to its first byte on the
//   terminal;
// - random cell updates (attribute, position, one character): the process's CPU time, the
//   terminal read as it is written, for each way of writing the character on either side
//   (con_printf("%c") or con_put_char; move and addch, mvaddch or mvprintw, curses refreshing
//   whenever 10 ms have passed), and the library's program drawing with one thread and with
//   two, each owning its own rows;
// - virtual size and resident memory while waiting for a key after the first screen;
// - from fork and exec to the first byte on the terminal, and to the whole first screen;
// - asking for a key that is not there, every 100 ms: system calls (strace) and context
//   switches (all threads) in that stretch.
// It prints figures and the goals beside them, and judges nothing; it fails only when it
// cannot run at all.
//   session_bench [LIBRARY_PROGRAM [CURSES_PROGRAM [FIGURES]]]
// FIGURES: some of idle, cpu, threads, start, poll, comma-separated (all by default).
#include "bench/cost_work.h"
#include "bench/pty_child.h"

#include "terminal/colour_map.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace conhue;

namespace {

using Clock = std::chrono::steady_clock;

const int INTERLEAVED_RUNS = 5; // the idle change and the key poll
// A run of the updates takes a tenth of a second: more of them, for a steadier median.
const int UPDATE_RUNS = 9;
// Two threads drawing at once cost anything from nothing more to several times one thread's
// CPU, as the machine lets them run side by side or not: many runs, for a median that holds.
const int THREAD_RUNS = 21;
// One start a run: a start takes a few milliseconds, and the goal is within 5%.
const int START_RUNS = 21;
const int TERMINAL_COLOURS = 256;
const char TERMINAL_TYPE[] = "xterm-256color";
// The environment both programs get, and nothing else: the host's COLORTERM, TEXT_MODE,
// TERMINFO or LINES change no figure.
const char *const CHILD_ENVIRONMENT[] = {"TERM=xterm-256color", "LC_ALL=C.UTF-8",
                                         "PATH=/usr/local/bin:/usr/bin:/bin"};

const int IDLE_CHANGES = 50;
const Milliseconds IDLE_BEFORE_CHANGE{150}; // far longer than a frame interval
const long UPDATES = COST_UPDATE_COUNT;
const unsigned long UPDATE_SEED = COST_UPDATE_SEED;
const int DRAWING_THREADS = 2;
const int POLLS = 30; // 3 s of asking for a key, 100 ms apart
const Milliseconds SETTLE_BEFORE_LOOKING{20};
const Milliseconds CHANGE_OUTPUT_WAIT{2000};
const Milliseconds EXIT_WAIT{5000};
const Milliseconds UPDATES_WAIT{120000};
const Milliseconds POLL_STEP{10};
const char ANY_KEY[] = "x";
const char GO = 'g';
const int EXEC_FAILED = 127;
const double KIB_PER_MIB = 1024.0;

// Goals printed beside the figures.
const double IDLE_GOAL_MS = 2.0;
const double CPU_GOAL_RATIO = 1.0;         // con_printf against mvprintw
const double PUT_CHAR_GOAL_RATIO = 1.2;    // con_put_char against mvaddch
const double SECOND_THREAD_BEFORE_MS = 75; // the second drawing thread's CPU before
const double VIRTUAL_GOAL_RATIO = 2.0;
const double RESIDENT_BEFORE_MB = 4.1; // the library's figure before the session's rewrite
const double START_GOAL_RATIO = 1.05;

enum Side { CONHUE = 0, CURSES = 1, SIDES = 2 };
const char *const SIDE_NAMES[SIDES] = {"conhue", "ncurses"};

struct Programs {
    std::string path[SIDES];
    std::string foregrounds, backgrounds; // the colours the curses side makes its pairs of
};

std::vector<std::string> program_argv(const Programs &programs, Side side,
                                      const std::vector<std::string> &mode) {
    std::vector<std::string> argv = {programs.path[side], programs.foregrounds,
                                     programs.backgrounds};
    argv.insert(argv.end(), mode.begin(), mode.end());
    return argv;
}

// The terminal colour numbers of text colours 0-15 and of backgrounds 0-7, as the library
// shows them on this terminal, comma-separated.
void colour_arguments(Programs &programs) {
    for (int colour = 0; colour < COST_COLOURS; ++colour) {
        const TerminalColours c = map_attribute(static_cast<uint8_t>(colour), TERMINAL_COLOURS);
        programs.foregrounds += (colour ? "," : "") + std::to_string(c.foreground);
    }
    for (int colour = 0; colour < COST_BACKGROUNDS; ++colour) {
        const TerminalColours c =
            map_attribute(static_cast<uint8_t>(colour << 4), TERMINAL_COLOURS);
        programs.backgrounds += (colour ? "," : "") + std::to_string(c.background);
    }
}

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

const double LOWER_QUARTILE = 0.25;
const double UPPER_QUARTILE = 0.75;

// The value a fraction `at` of the way through the sorted values (the nearest one); -1 if there
// are none.
double quartile(std::vector<double> values, double at) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(at * static_cast<double>(values.size() - 1) + 0.5)];
}

double median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// --- starting a program -----------------------------------------------------------------

// Two pipes beside the terminal: the benchmark writes to the program's IN and reads its OUT.
struct SidePipes {
    int child_in = -1, bench_in = -1;   // bench_in is the end the benchmark writes
    int bench_out = -1, child_out = -1; // bench_out is the end the benchmark reads
};

bool open_pipes(SidePipes &pipes) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    pipes = {in[0], in[1], out[0], out[1]};
    return true;
}

void close_fd(int &fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

void close_pipes(SidePipes &pipes) {
    close_fd(pipes.child_in);
    close_fd(pipes.bench_in);
    close_fd(pipes.bench_out);
    close_fd(pipes.child_out);
}

// Starts `argv` (a path, or a name found on PATH) on a new 80x25 pseudo-terminal with the
// fixed environment; the program's ends of `pipes`, if any, stay open across its exec.
bool start_program(PtyChild &child, const std::vector<std::string> &argv, SidePipes *pipes) {
    winsize size{};
    size.ws_col = COST_COLS;
    size.ws_row = COST_ROWS;
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char *> environment;
    for (const char *entry : CHILD_ENVIRONMENT)
        environment.push_back(const_cast<char *>(entry));
    environment.push_back(nullptr);
    child = PtyChild{};
    child.pid = forkpty(&child.terminal, nullptr, nullptr, &size);
    if (child.pid < 0)
        return false;
    if (child.pid == 0) {
        if (pipes != nullptr) {
            fcntl(pipes->child_in, F_SETFD, 0);
            fcntl(pipes->child_out, F_SETFD, 0);
        }
        execvpe(args[0], args.data(), environment.data());
        _exit(EXEC_FAILED);
    }
    if (pipes != nullptr) {
        close_fd(pipes->child_in);
        close_fd(pipes->child_out);
    }
    return true;
}

// Reads the terminal until `mark` has arrived (the whole first screen); false if it does not
// within the wait. The bytes read are appended to `seen`.
bool read_until_mark(PtyChild &child, const char *mark, std::string &seen, Milliseconds wait) {
    const Clock::time_point give_up = Clock::now() + wait;
    while (seen.find(mark) == std::string::npos) {
        const long left = std::chrono::duration_cast<Milliseconds>(give_up - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd readable = {child.terminal, POLLIN, 0};
        const int ready = poll(&readable, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = read(child.terminal, buffer, sizeof buffer);
        if (n <= 0) {
            child.output_ended = true;
            return false;
        }
        seen.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

// Reads and drops whatever the terminal has for `wait`.
void drain_for(PtyChild &child, Milliseconds wait) {
    const Clock::time_point until = Clock::now() + wait;
    for (;;) {
        const long left = std::chrono::duration_cast<Milliseconds>(until - Clock::now()).count();
        if (left <= 0 || child.output_ended)
            return;
        pollfd readable = {child.terminal, POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[4096];
        if (read(child.terminal, buffer, sizeof buffer) <= 0)
            child.output_ended = true;
    }
}

bool read_exactly(int fd, void *data, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, static_cast<char *>(data) + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool ended_well(const Ending &ending) {
    return ending.by_itself && WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 0;
}

// --- a one-cell change after idling -----------------------------------------------------

// Milliseconds from the program's clock reading just before each change to the first byte
// that follows on the terminal, median of the run; -1 if the run failed.
double idle_change_latency(const Programs &programs, Side side) {
    SidePipes pipes;
    if (!open_pipes(pipes))
        return -1;
    const std::vector<std::string> argv =
        program_argv(programs, side,
                     {"idle", std::to_string(IDLE_CHANGES), std::to_string(pipes.child_in),
                      std::to_string(pipes.child_out)});
    PtyChild child;
    if (!start_program(child, argv, &pipes)) {
        close_pipes(pipes);
        return -1;
    }
    std::string seen;
    bool ok = read_until_mark(child, COST_SCREEN_END_MARK, seen, FIRST_OUTPUT_WAIT);
    std::vector<double> latencies;
    for (int i = 0; ok && i < IDLE_CHANGES; ++i) {
        drain_for(child, IDLE_BEFORE_CHANGE);
        ok = write(pipes.bench_in, &GO, 1) == 1;
        // Both the clock reading and the first byte, in whichever order they come.
        int64_t before_ns = 0;
        bool have_before = false;
        Clock::time_point arrived{};
        bool have_arrival = false;
        const Clock::time_point give_up = Clock::now() + CHANGE_OUTPUT_WAIT;
        while (ok && !(have_before && have_arrival)) {
            pollfd ready[2] = {{child.terminal, POLLIN, 0}, {pipes.bench_out, POLLIN, 0}};
            const long left =
                std::chrono::duration_cast<Milliseconds>(give_up - Clock::now()).count();
            const int n = left > 0 ? poll(ready, 2, static_cast<int>(left)) : 0;
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            const Clock::time_point now = Clock::now();
            if (!have_arrival && (ready[0].revents & (POLLIN | POLLHUP))) {
                arrived = now;
                have_arrival = true;
                char buffer[4096];
                if (read(child.terminal, buffer, sizeof buffer) <= 0)
                    ok = false;
            }
            if (!have_before && (ready[1].revents & (POLLIN | POLLHUP))) {
                ok = read_exactly(pipes.bench_out, &before_ns, sizeof before_ns);
                have_before = ok;
            }
        }
        if (!ok)
            break;
        // steady_clock is CLOCK_MONOTONIC on Linux, the clock the program read.
        const double arrived_ms =
            std::chrono::duration<double, std::milli>(arrived.time_since_epoch()).count();
        latencies.push_back(arrived_ms - static_cast<double>(before_ns) / 1e6);
    }
    close_fd(pipes.bench_in);
    const Ending ending = finish_child(child, EXIT_WAIT);
    close_pipes(pipes);
    return ok && ended_well(ending) ? median(latencies) : -1;
}

// --- random cell updates ----------------------------------------------------------------

// The whole process's user and system time in seconds for the updates, the terminal read all
// along; -1 if the run failed. `mode` is the mode and its arguments (cost_work.h).
double updates_cpu_seconds(const Programs &programs, Side side,
                           const std::vector<std::string> &mode) {
    PtyChild child;
    if (!start_program(child, program_argv(programs, side, mode), nullptr))
        return -1;
    int status = 0;
    rusage usage{};
    bool ended = false;
    const Clock::time_point give_up = Clock::now() + UPDATES_WAIT;
    while (!ended && Clock::now() < give_up) {
        pollfd readable = {child.terminal, POLLIN, 0};
        if (!child.output_ended && poll(&readable, 1, static_cast<int>(POLL_STEP.count())) > 0) {
            char buffer[1 << 16];
            if (read(child.terminal, buffer, sizeof buffer) <= 0)
                child.output_ended = true;
        } else if (child.output_ended) {
            std::this_thread::sleep_for(POLL_STEP);
        }
        ended = wait4(child.pid, &status, WNOHANG, &usage) == child.pid;
    }
    if (!ended) {
        finish_child(child, Milliseconds{0});
        return -1;
    }
    close(child.terminal);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    const auto seconds = [](const timeval &t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The updates' mode for the library's side, with `way` of writing the character.
std::vector<std::string> updates_mode(const char *way) {
    return {"updates", std::to_string(UPDATES), std::to_string(UPDATE_SEED), way};
}

// The cells mode: the same number of updates from `threads` drawing threads.
std::vector<std::string> cells_mode(int threads) {
    return {"cells", std::to_string(UPDATES), std::to_string(UPDATE_SEED), std::to_string(threads)};
}

// --- start-up and memory ----------------------------------------------------------------

// A field of /proc/<pid>/status in KiB (or as a count); -1 if it is not there.
long status_field(const std::string &status_path, const char *field) {
    std::ifstream file(status_path);
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(file, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atol(line.c_str() + prefix.size());
    return -1;
}

struct StartRun {
    double to_first_byte_ms = -1;
    double to_first_screen_ms = -1;
    double virtual_mib = -1;
    double resident_mib = -1;
};

// From just before fork to the first byte and to the whole first screen; then, once the
// program waits for its key, its memory.
StartRun start_and_wait(const Programs &programs, Side side) {
    StartRun run;
    PtyChild child;
    const Clock::time_point start = Clock::now();
    if (!start_program(child, program_argv(programs, side, {"wait"}), nullptr))
        return run;
    pollfd readable = {child.terminal, POLLIN, 0};
    int ready;
    while ((ready = poll(&readable, 1, static_cast<int>(FIRST_OUTPUT_WAIT.count()))) < 0 &&
           errno == EINTR) {
    }
    const Clock::time_point first_byte = Clock::now();
    std::string seen;
    bool ok = ready > 0 && read_until_mark(child, COST_SCREEN_END_MARK, seen, FIRST_OUTPUT_WAIT);
    const Clock::time_point first_screen = Clock::now();
    if (ok) {
        read_until_settled(child, SETTLE_BEFORE_LOOKING);
        const std::string status = "/proc/" + std::to_string(child.pid) + "/status";
        const long virtual_kib = status_field(status, "VmSize");
        const long resident_kib = status_field(status, "VmRSS");
        ok = virtual_kib > 0 && resident_kib > 0 && send_bytes(child, ANY_KEY);
        run.virtual_mib = virtual_kib / KIB_PER_MIB;
        run.resident_mib = resident_kib / KIB_PER_MIB;
    }
    const Ending ending = finish_child(child, EXIT_WAIT);
    if (!ok || !ended_well(ending))
        return StartRun{};
    run.to_first_byte_ms = ms_between(start, first_byte);
    run.to_first_screen_ms = ms_between(start, first_screen);
    return run;
}

// --- asking for a key that is not there -------------------------------------------------

// Voluntary and involuntary context switches of every thread of `pid`, and of its first
// thread alone.
struct Switches {
    long all = 0, main_thread = 0;
};

Switches context_switches(pid_t pid) {
    Switches switches;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(tasks.c_str());
    if (dir == nullptr)
        return {-1, -1};
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string status = tasks + "/" + entry->d_name + "/status";
        const long count = status_field(status, "voluntary_ctxt_switches") +
                           status_field(status, "nonvoluntary_ctxt_switches");
        switches.all += count;
        if (std::to_string(pid) == entry->d_name)
            switches.main_thread = count;
    }
    closedir(dir);
    return switches;
}

// Waits for the program's handshake byte `expected`; false if another or none comes.
bool await_handshake(int bench_out, char expected) {
    char got = 0;
    return read_exactly(bench_out, &got, 1) && got == expected;
}

// Reads the terminal until the whole first screen has come and the program has written its
// first handshake, in whichever order; false if either does not come.
bool await_first_screen_and_handshake(PtyChild &child, const SidePipes &pipes) {
    std::string seen;
    bool handshaken = false;
    const Clock::time_point give_up = Clock::now() + FIRST_OUTPUT_WAIT;
    while (!handshaken || seen.find(COST_SCREEN_END_MARK) == std::string::npos) {
        const long left = std::chrono::duration_cast<Milliseconds>(give_up - Clock::now()).count();
        pollfd ready[2] = {{child.terminal, POLLIN, 0}, {pipes.bench_out, POLLIN, 0}};
        const int n = left > 0 ? poll(ready, 2, static_cast<int>(left)) : 0;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (ready[0].revents & (POLLIN | POLLHUP)) {
            char buffer[4096];
            const ssize_t got = read(child.terminal, buffer, sizeof buffer);
            if (got <= 0)
                return false;
            seen.append(buffer, static_cast<size_t>(got));
        }
        if (!handshaken && (ready[1].revents & (POLLIN | POLLHUP))) {
            if (!await_handshake(pipes.bench_out, HANDSHAKE_START))
                return false;
            handshaken = true;
        }
    }
    return true;
}

// Reads the terminal, so that the program never waits on it, until the program says its
// stretch is over.
bool read_terminal_until_the_end(PtyChild &child, const SidePipes &pipes) {
    for (;;) {
        pollfd ready[2] = {{child.terminal, POLLIN, 0}, {pipes.bench_out, POLLIN, 0}};
        if (poll(ready, 2, static_cast<int>(EXIT_WAIT.count())) <= 0)
            return false;
        if (ready[0].revents & POLLIN) {
            char buffer[4096];
            if (read(child.terminal, buffer, sizeof buffer) <= 0)
                return false;
        }
        if (ready[1].revents & (POLLIN | POLLHUP))
            return await_handshake(pipes.bench_out, HANDSHAKE_END);
    }
}

struct PollRun {
    double switches = -1;      // all threads, between the two handshakes
    double main_switches = -1; // the program's own thread
};

// The polling stretch without a tracer: context switches between the handshakes, each
// snapshot taken once the program has settled into its wait for the answer.
PollRun poll_switches(const Programs &programs, Side side) {
    PollRun run;
    SidePipes pipes;
    if (!open_pipes(pipes))
        return run;
    PtyChild child;
    const std::vector<std::string> argv =
        program_argv(programs, side,
                     {"poll", std::to_string(POLLS), std::to_string(pipes.child_in),
                      std::to_string(pipes.child_out)});
    if (!start_program(child, argv, &pipes)) {
        close_pipes(pipes);
        return run;
    }
    bool ok = await_first_screen_and_handshake(child, pipes);
    Switches before, after;
    if (ok) {
        drain_for(child, SETTLE_BEFORE_LOOKING);
        before = context_switches(child.pid);
        ok = write(pipes.bench_in, &GO, 1) == 1;
    }
    ok = ok && read_terminal_until_the_end(child, pipes);
    if (ok) {
        drain_for(child, SETTLE_BEFORE_LOOKING);
        after = context_switches(child.pid);
        ok = before.all >= 0 && after.all >= 0 && write(pipes.bench_in, &GO, 1) == 1;
    }
    const Ending ending = finish_child(child, EXIT_WAIT);
    close_pipes(pipes);
    if (ok && ended_well(ending)) {
        run.switches = static_cast<double>(after.all - before.all);
        run.main_switches = static_cast<double>(after.main_thread - before.main_thread);
    }
    return run;
}

// The system calls strace recorded (-f -o) while the program polled, by name: from the end of
// the read that took the answer to its first handshake (written on fd `out`) to its second
// handshake. Empty if the marks are missing.
std::map<std::string, long> calls_between_handshakes(const std::string &trace, int out) {
    std::map<std::string, long> calls;
    std::istringstream lines(trace);
    std::string line;
    const std::string start = "write(" + std::to_string(out) + ", \"" + char(HANDSHAKE_START);
    const std::string end = "write(" + std::to_string(out) + ", \"" + char(HANDSHAKE_END);
    std::string program_thread; // the thread that wrote the first handshake
    bool answered = false, inside = false, complete = false;
    while (std::getline(lines, line)) {
        // "PID name(arguments) = result"; a call another thread's line cut in two ends in a
        // line "PID <... name resumed> ...", which is not a call of its own.
        const size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        const std::string thread = line.substr(0, space);
        const std::string call = line.substr(space + 1);
        if (!answered) {
            if (program_thread.empty() && call.rfind(start, 0) == 0) {
                program_thread = thread;
            } else if (!program_thread.empty() && thread == program_thread &&
                       ((call.rfind("read(", 0) == 0 &&
                         call.find("<unfinished") == std::string::npos) ||
                        call.rfind("<... read resumed>", 0) == 0)) {
                answered = inside = true;
            }
            continue;
        }
        if (call.rfind(end, 0) == 0) {
            complete = inside;
            break;
        }
        const size_t parenthesis = call.find('(');
        if (call.empty() || call[0] == '<' || call[0] == '+' || call[0] == '-' ||
            parenthesis == std::string::npos)
            continue;
        ++calls[call.substr(0, parenthesis)];
    }
    if (!complete)
        return {};
    return calls;
}

long total_calls(const std::map<std::string, long> &calls) {
    long total = 0;
    for (const auto &entry : calls)
        total += entry.second;
    return total;
}

// The polling stretch under strace: its system calls by name; empty if it failed.
std::map<std::string, long> poll_system_calls(const Programs &programs, Side side) {
    SidePipes pipes;
    const std::string trace_file = temporary_path("bench-session-strace");
    if (trace_file.empty() || !open_pipes(pipes))
        return {};
    std::vector<std::string> argv = {"strace", "-f", "-qq", "-o", trace_file};
    const std::vector<std::string> program =
        program_argv(programs, side,
                     {"poll", std::to_string(POLLS), std::to_string(pipes.child_in),
                      std::to_string(pipes.child_out)});
    argv.insert(argv.end(), program.begin(), program.end());
    const int out = pipes.child_out;
    PtyChild child;
    if (!start_program(child, argv, &pipes)) {
        close_pipes(pipes);
        unlink(trace_file.c_str());
        return {};
    }
    bool ok = await_first_screen_and_handshake(child, pipes);
    // As in the run without the tracer: the first screen has settled before the stretch.
    if (ok)
        drain_for(child, SETTLE_BEFORE_LOOKING);
    ok = ok && write(pipes.bench_in, &GO, 1) == 1;
    ok = ok && read_terminal_until_the_end(child, pipes) && write(pipes.bench_in, &GO, 1) == 1;
    const Ending ending = finish_child(child, EXIT_WAIT);
    close_pipes(pipes);
    std::ifstream file(trace_file);
    std::ostringstream trace;
    trace << file.rdbuf();
    unlink(trace_file.c_str());
    if (!ok || !ended_well(ending))
        return {};
    return calls_between_handshakes(trace.str(), out);
}

bool tool_exists(const char *name) {
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// --- printing ---------------------------------------------------------------------------

struct Figure {
    std::vector<double> runs[SIDES];
    void add(Side side, double value) {
        if (value >= 0)
            runs[side].push_back(value);
    }
    double of(Side side) const { return median(runs[side]); }
};

std::string shown(double value, const char *format) {
    if (value < 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void print_row(const char *label, const Figure &figure, const char *format, const char *unit,
               const std::string &goal) {
    const double ours = figure.of(CONHUE);
    const double theirs = figure.of(CURSES);
    const std::string ratio = ours >= 0 && theirs > 0 ? shown(ours / theirs, "%.2fx") : "-";
    std::printf("  %-48s %10s %10s %8s  %s\n", label, (shown(ours, format) + unit).c_str(),
                (shown(theirs, format) + unit).c_str(), ratio.c_str(), goal.c_str());
}

// "<= 1.0x", "<= 1.2x", "<= 1.05x": as many decimals as the goal has, one at least.
std::string ratio_goal(double ratio) {
    char goal[32];
    std::snprintf(goal, sizeof goal, "<= %.2f", ratio);
    std::string text = goal;
    if (text.back() == '0')
        text.pop_back();
    return text + "x";
}

std::string top_calls(const std::map<std::string, long> &calls) {
    std::vector<std::pair<long, std::string>> ordered;
    for (const auto &entry : calls)
        ordered.emplace_back(entry.second, entry.first);
    std::sort(ordered.rbegin(), ordered.rend());
    std::string text;
    for (const auto &entry : ordered)
        text += " " + entry.second + " " + std::to_string(entry.first);
    return text.empty() ? " -" : text;
}

} // namespace

int main(int argc, char **argv) {
    Programs programs;
    programs.path[CONHUE] = argc > 1 ? argv[1] : SESSION_COST_PATH;
    programs.path[CURSES] = argc > 2 ? argv[2] : CURSES_COST_PATH;
    colour_arguments(programs);
    // Which figures to take (all by default): any of idle, cpu, threads, clock, start, poll,
    // comma-separated.
    const std::string wanted = argc > 3 ? argv[3] : "idle,cpu,threads,clock,start,poll";
    const auto taken = [&wanted](const char *figure) {
        return ("," + wanted + ",").find(std::string(",") + figure + ",") != std::string::npos;
    };
    const Side sides[SIDES] = {CONHUE, CURSES};

    Figure idle, virtual_size, resident, first_byte, first_screen, switches, main_switches, calls;
    // The updates: each pair the library's way of writing the character against curses' way.
    Figure printf_against_mvprintw, put_char_against_mvaddch, printf_against_addch,
        put_char_against_addch;
    // The library's program drawing cells from one thread and from two (the library's side only).
    Figure one_drawing_thread, two_drawing_threads;
    std::map<std::string, long> last_calls[SIDES];
    const bool traced = tool_exists("strace");
    for (int run = 0; run < INTERLEAVED_RUNS && taken("idle"); ++run)
        for (Side side : sides)
            idle.add(side, idle_change_latency(programs, side));
    // Library and curses runs in turn, so that a busy moment spoils both sides.
    for (int run = 0; run < UPDATE_RUNS && taken("cpu"); ++run) {
        const double by_printf = updates_cpu_seconds(programs, CONHUE, updates_mode("printf"));
        printf_against_mvprintw.add(CONHUE, by_printf);
        printf_against_addch.add(CONHUE, by_printf);
        const double by_addch = updates_cpu_seconds(programs, CURSES, updates_mode("addch"));
        printf_against_addch.add(CURSES, by_addch);
        put_char_against_addch.add(CURSES, by_addch);
        const double by_put_char = updates_cpu_seconds(programs, CONHUE, updates_mode("put-char"));
        put_char_against_mvaddch.add(CONHUE, by_put_char);
        put_char_against_addch.add(CONHUE, by_put_char);
        put_char_against_mvaddch.add(
            CURSES, updates_cpu_seconds(programs, CURSES, updates_mode("mvaddch")));
        printf_against_mvprintw.add(
            CURSES, updates_cpu_seconds(programs, CURSES, updates_mode("mvprintw")));
    }
    for (int run = 0; run < THREAD_RUNS && taken("threads"); ++run) {
        one_drawing_thread.add(CONHUE, updates_cpu_seconds(programs, CONHUE, cells_mode(1)));
        two_drawing_threads.add(CONHUE,
                                updates_cpu_seconds(programs, CONHUE, cells_mode(DRAWING_THREADS)));
    }
    for (int run = 0; run < START_RUNS && taken("start"); ++run) {
        for (Side side : sides) {
            const StartRun one = start_and_wait(programs, side);
            if (one.to_first_byte_ms < 0)
                continue;
            first_byte.add(side, one.to_first_byte_ms);
            first_screen.add(side, one.to_first_screen_ms);
            virtual_size.add(side, one.virtual_mib);
            resident.add(side, one.resident_mib);
        }
    }
    for (int run = 0; run < INTERLEAVED_RUNS && taken("poll"); ++run) {
        for (Side side : sides) {
            const PollRun one = poll_switches(programs, side);
            switches.add(side, one.switches);
            main_switches.add(side, one.main_switches);
            if (!traced)
                continue;
            const std::map<std::string, long> counted = poll_system_calls(programs, side);
            if (!counted.empty()) {
                calls.add(side, static_cast<double>(total_calls(counted)));
                last_calls[side] = counted;
            }
        }
    }

    char goal[96];
    std::printf(
        "\ncost: a C program on the shared library against a plain ncurses program doing "
        "the same work, each on a pseudo-terminal (%s, %dx%d, C.UTF-8, no COLORTERM); "
        "medians of interleaved runs (idle change and key poll %d, updates %d, drawing threads %d, "
        "start %d)\n",
        TERMINAL_TYPE, COST_COLS, COST_ROWS, INTERLEAVED_RUNS, UPDATE_RUNS, THREAD_RUNS,
        START_RUNS);
    std::printf("  %-48s %10s %10s %8s  %s\n", "figure", SIDE_NAMES[CONHUE], SIDE_NAMES[CURSES],
                "ratio", "goal");
    std::snprintf(goal, sizeof goal, "conhue <= %.0f ms", IDLE_GOAL_MS);
    print_row("one-cell change after idle, to the wire", idle, "%.2f", " ms", goal);
    std::printf("  1,000,000 random-cell updates, CPU:\n");
    print_row("  con_printf(\"%c\") against mvprintw", printf_against_mvprintw, "%.3f", " s",
              ratio_goal(CPU_GOAL_RATIO));
    print_row("  con_put_char against mvaddch", put_char_against_mvaddch, "%.3f", " s",
              ratio_goal(PUT_CHAR_GOAL_RATIO));
    // The pairs against move + addch are shown beside the others for comparison: the goals are
    // the pairs with the same number of calls on both sides.
    print_row("  con_printf(\"%c\") against move + addch", printf_against_addch, "%.3f", " s",
              "reported");
    print_row("  con_put_char against move + addch", put_char_against_addch, "%.3f", " s",
              "reported");
    std::snprintf(goal, sizeof goal, "<= %.0fx", VIRTUAL_GOAL_RATIO);
    print_row("virtual size, waiting for a key", virtual_size, "%.1f", " MiB", goal);
    std::snprintf(goal, sizeof goal, "conhue <= %.1f MB, its figure before", RESIDENT_BEFORE_MB);
    print_row("resident memory, waiting for a key", resident, "%.2f", " MiB", goal);
    print_row("exec to first byte on the terminal", first_byte, "%.2f", " ms",
              ratio_goal(START_GOAL_RATIO));
    print_row("exec to the whole first screen", first_screen, "%.2f", " ms", "");
    std::snprintf(goal, sizeof goal, "<= ncurses");
    print_row("key poll: system calls", calls, "%.0f", "", traced ? goal : "strace missing");
    print_row("key poll: context switches, all threads", switches, "%.0f", "", goal);
    print_row("key poll: context switches, main thread", main_switches, "%.0f", "", "");

    std::printf("\n  %-48s %10s %10s %9s  %s\n", "conhue drawing threads, CPU", "one", "two",
                "second's", "goal");
    const double one_thread = one_drawing_thread.of(CONHUE);
    const double two_threads = two_drawing_threads.of(CONHUE);
    // The difference may come out below zero: shown() would take that for a missing figure.
    char second[32] = "-";
    if (one_thread >= 0 && two_threads >= 0)
        std::snprintf(second, sizeof second, "%+.1f ms", (two_threads - one_thread) * 1000);
    std::snprintf(goal, sizeof goal, "second's <= %.0f ms, its figure before",
                  SECOND_THREAD_BEFORE_MS);
    std::printf("  %-48s %10s %10s %9s  %s\n", "  1,000,000 cells, each thread its own rows",
                (shown(one_thread, "%.3f") + " s").c_str(),
                (shown(two_threads, "%.3f") + " s").c_str(), second, goal);
    const std::vector<double> &ones = one_drawing_thread.runs[CONHUE];
    const std::vector<double> &twos = two_drawing_threads.runs[CONHUE];
    std::printf(
        "    (the middle half of the runs: one thread %s to %s s, two threads %s to %s s)\n",
        shown(quartile(ones, LOWER_QUARTILE), "%.3f").c_str(),
        shown(quartile(ones, UPPER_QUARTILE), "%.3f").c_str(),
        shown(quartile(twos, LOWER_QUARTILE), "%.3f").c_str(),
        shown(quartile(twos, UPPER_QUARTILE), "%.3f").c_str());

    std::printf("  (idle: %d changes a run, %lld ms apart, from the program's clock reading just "
                "before the change (con_goto + con_put_char; mvaddch + refresh) to the first byte "
                "on the terminal, median of each run;\n"
                "   updates: con_set_attribute, con_goto and con_printf(\"%%c\") or "
                "con_put_char; attrset, then move + addch, mvaddch or mvprintw(\"%%c\"), and a "
                "refresh whenever %d ms have passed (the clock looked at every %d updates); the "
                "same sequence on both sides; user + system time of the whole process, start and "
                "end included, the terminal read as it is written;\n"
                "   drawing threads: the same number of random cells in all, each one character "
                "and its attribute by VioWrtCharStrAtt, from the program's thread alone or shared "
                "with a second thread, each drawing on its own rows (rows alternating); the "
                "second's: two less one;\n"
                "   memory: VmSize and VmRSS of /proc/<pid>/status after the first screen, while "
                "the program waits for a key; start: from just before fork to the first byte and "
                "to the last row of the first screen, one start a run;\n"
                "   key poll: con_key_waiting or nodelay getch finding no key, %d times %d ms "
                "apart (%d s, the goal's 10 s shortened), after the first screen has settled; "
                "the stretch ends with the program's wait for the benchmark, one context switch on "
                "both sides)\n",
                IDLE_CHANGES, static_cast<long long>(IDLE_BEFORE_CHANGE.count()),
                COST_REFRESH_EVERY_MS, COST_CLOCK_CHECK_EVERY, POLLS, SLEEP_BETWEEN_POLLS_MS,
                POLLS * SLEEP_BETWEEN_POLLS_MS / 1000);
    if (traced)
        for (Side side : sides)
            std::printf("  key poll system calls, %s (last run):%s\n", SIDE_NAMES[side],
                        top_calls(last_calls[side]).c_str());
    if (idle.runs[CONHUE].empty() && printf_against_addch.runs[CONHUE].empty() &&
        one_drawing_thread.runs[CONHUE].empty() && first_byte.runs[CONHUE].empty() &&
        switches.runs[CONHUE].empty()) {
        std::fprintf(stderr, "session_bench: the library's program could not be run\n");
        return 1;
    }
    return 0;
}
