// SPDX-License-Identifier: MIT
// Figures for the built designer on a pseudo-terminal, next to what the terminal needs at
// least and to a plain curses program showing the same screen:
// - bytes the terminal receives per key, for a full cycle of Down and of 8, against the limit
//   computed from the designer's screens before and after each key (run against the fake);
// - write() calls and ioctl calls per key, counted by strace;
// - peak resident set, from wait4;
// - instructions from start to the first frame, counted by callgrind.
// It prints figures and judges nothing; it fails only when it cannot run at all.
#include "bench/designer_on_fake.h"
#include "bench/presentation_limit.h"
#include "bench/pty_child.h"
#include "bench/terminal_description.h"

#include "terminal/colour_map.h"
#include "terminal/glyph_map.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace conhue;

namespace {

// Replays the same key sequence twice, once against the fake to collect the screens and once on a
// pseudo-terminal to count what is really sent. The screens on the fake feed two things: the
// cheapest update per key, and a file from which the plain program draws the designer's first
// screen. Every run on a pseudo-terminal starts a fresh child, waits for its output to settle and
// then lets it end or gives it up. The key kinds are addressed by index throughout, so the table
// of kinds, the frames and the per-kind figures share one order. main runs the byte counts first,
// then prints memory, system calls and instructions.
const unsigned short TERMINAL_COLS = 80;
const unsigned short TERMINAL_ROWS = 25;
const char *const TERMINAL_TYPES[] = {"tmux-256color", "xterm-256color"};
const char COUNTED_TERMINAL_TYPE[] = "xterm-256color"; // for system calls and instructions
// Colour count handed to map_attribute for the plain program's screen file; that one file serves
// both terminal types.
const int TERMINAL_COLOURS = 256;
// Also the divisor for every per-key mean, so a change here alters the number of keys sent, the
// frames expected and the averages together.
const int CYCLE = 16; // keys round the 16 colours
const char EIGHT[] = "8";
const char ESC[] = "\x1b";
const char ANY_KEY[] = "x";
const Milliseconds EXIT_WAIT{3000};
// Used for the run under callgrind, where the program executes far more slowly than on its own.
const Milliseconds SLOW_EXIT_WAIT{30000};

// A key as the fake takes it. The bytes for a real terminal depend on its description and come
// from bytes_of, which goes by the position in KEY_KINDS.
struct KeyKind {
    const char *label;
    FakeKey on_fake;
};
const KeyKind KEY_KINDS[] = {{"Down", DOWN_KEY}, {"8", EIGHT_KEY}};
// Must equal the number of entries in KEY_KINDS: it sizes the figures and bounds the loops over
// kinds.
const int KIND_COUNT = 2;

// The keys every run sends after the first screen: a cycle of each kind in turn.
std::vector<FakeKey> keys_on_fake() {
    // Gives 16 Down keys followed by 16 of 8, the order in which measure_designer sends them too,
    // so that frames and measured answers match key for key.
    std::vector<FakeKey> keys;
    for (const KeyKind &kind : KEY_KINDS)
        keys.insert(keys.end(), CYCLE, kind.on_fake);
    return keys;
}

// Index 0 is Down, whose sequence is the terminal's own kcud1; any other index sends the plain
// digit.
std::string bytes_of(const TerminalDescription &t, int kind) {
    return kind == 0 ? t.kcud1 : std::string(EIGHT);
}

// input_ahead is input already waiting when the program starts; left empty, the caller sends the
// keys later.
PtySetup pty_setup(const char *terminal_type, const std::string &input_ahead = "") {
    return {terminal_type, TERMINAL_COLS, TERMINAL_ROWS, input_ahead};
}

// Per key kind: the mean bytes per key over its cycle.
struct KindFigures {
    double bytes[KIND_COUNT] = {};
};

// Needs frames[0] as the first screen and then one frame per key, 33 in all; main checks that
// count before calling. The terminal state is carried from one update to the next, because what an
// update costs depends on what the one before left behind.
KindFigures limit_figures(const TerminalDescription &t, const std::vector<ScreenCopy> &frames) {
    KindFigures figures;
    TerminalState state;
    // The null previous screen marks the first drawing. Its size is dropped, so the first screen
    // does not count towards the keys.
    cheapest_update(t, state, nullptr, frames[0]); // only for the state it leaves
    for (int kind = 0; kind < KIND_COUNT; ++kind) {
        std::size_t total = 0;
        for (int k = 0; k < CYCLE; ++k) {
            // Skips the first screen and the cycles before this one. The first 8 key has kind 1
            // and k 0, so its frame is 17 and it is compared with frame 16, the screen after the
            // last Down.
            const int frame = 1 + kind * CYCLE + k;
            total += cheapest_update(t, state, &frames[frame - 1], frames[frame]).size();
        }
        figures.bytes[kind] = static_cast<double>(total) / CYCLE;
    }
    return figures;
}

// The result of one designer run. When ok is false the byte means may rest on a partial cycle, and
// the table prints a dash and the reason in their place.
struct TerminalRun {
    bool ok = false;
    std::string why; // when not ok
    std::size_t first_screen = 0;
    KindFigures per_key;
    Ending ending;
};

// Sends each key only once the answer to the one before has settled, as a person typing
// would; the bytes of each answer are added to `total`.
bool send_keys(PtyChild &child, const std::string &key, int count, std::size_t *total) {
    for (int k = 0; k < count; ++k) {
        // Looks at the state the previous answer left before sending more, so a child that has
        // ended or never falls quiet gets no further key.
        if (child.output_ended || child.never_settled || !send_bytes(child, key))
            return false;
        const std::size_t got = read_until_settled(child, KEY_OUTPUT_WAIT).size();
        if (total != nullptr)
            *total += got;
    }
    // The answer to the last key has no later pass of the loop to check it, so it is checked here.
    return !child.output_ended && !child.never_settled;
}

// Both cycles go to one process, so the second starts from the screen the first left, just as on
// the fake. The memory peak therefore covers the first screen, both cycles and the exit.
TerminalRun measure_designer(const std::vector<std::string> &argv, const TerminalDescription &t) {
    TerminalRun run;
    PtyChild child;
    if (!start_on_pty(child, argv, pty_setup(t.name.c_str()))) {
        run.why = "cannot be started";
        return run;
    }
    run.first_screen = read_until_settled(child, FIRST_OUTPUT_WAIT).size();
    run.ok = run.first_screen > 0;
    // A failed kind stops the loop; the following kind would otherwise start from a screen that no
    // frame describes.
    for (int kind = 0; kind < KIND_COUNT && run.ok; ++kind) {
        std::size_t total = 0;
        run.ok = send_keys(child, bytes_of(t, kind), CYCLE, &total);
        run.per_key.bytes[kind] = static_cast<double>(total) / CYCLE;
    }
    // The order of the tests matters: a child that drew nothing is named as such first, and only
    // what remains is put down to ending early.
    if (!run.ok)
        run.why = run.first_screen == 0 ? "drew nothing"
                  : child.never_settled ? "never stopped writing"
                                        : "ended before all keys were sent";
    // Sent after a failed cycle as well, so that a child still running gets the chance to end by
    // itself before finish_child's wait runs out.
    if (!child.output_ended)
        send_bytes(child, ESC);
    run.ending = finish_child(child, EXIT_WAIT);
    return run;
}

// The exit status has a meaning only after a normal exit, hence WIFEXITED before WEXITSTATUS. A
// child that had to be stopped does not count, whatever its status.
bool ended_well(const Ending &ending) {
    return ending.by_itself && WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 0;
}

// Runs a program that shows one screen and ends on a key; its resident set, or -1.
long plain_program_rss(const std::vector<std::string> &argv, const char *terminal_type) {
    PtyChild child;
    if (!start_on_pty(child, argv, pty_setup(terminal_type)))
        return -1;
    // Waits for the screen before sending the key, so the peak includes the drawing.
    const bool drew = !read_until_settled(child, FIRST_OUTPUT_WAIT).empty();
    if (drew && !child.output_ended)
        send_bytes(child, ANY_KEY);
    const Ending ending = finish_child(child, EXIT_WAIT);
    return drew && ended_well(ending) ? ending.peak_rss_kib : -1;
}

// The first screen for the plain program, in the form it reads (see plain_curses_screen.cpp):
// one colour pair per attribute on the screen.
bool write_screen_file(const ScreenCopy &screen, const std::string &path) {
    // Kept sorted by attribute, so pair numbers follow attribute order: a screen using only 0x07
    // and 0x1E gives them pairs 1 and 2.
    std::map<int, int> pair_of_attr;
    // Collects the distinct attributes with a placeholder of 0, since the header needs their
    // number before the pairs are numbered; a repeated attribute changes nothing.
    for (const ScreenCell &cell : screen.cells)
        pair_of_attr.emplace(cell.attr, 0);
    std::ostringstream text;
    text << screen.cols << ' ' << screen.rows << ' ' << pair_of_attr.size() << '\n';
    // Counting starts at 1 because curses keeps pair 0 for the terminal's default colours.
    int next_pair = 1;
    for (auto &entry : pair_of_attr) {
        entry.second = next_pair++;
        const TerminalColours c =
            map_attribute(static_cast<uint8_t>(entry.first), TERMINAL_COLOURS);
        text << c.foreground << ' ' << c.background << ' ' << c.bold << ' ' << c.blink << '\n';
    }
    std::string out = text.str();
    // After the text lines comes a binary part of three bytes per cell: the character's low byte,
    // its high byte and the pair number. U+2554 in pair 2 becomes 0x54, 0x25, 0x02.
    for (const ScreenCell &cell : screen.cells) {
        const char32_t shown = glyph_unicode(cell.glyph);
        out += static_cast<char>(shown & 0xFF);
        out += static_cast<char>((shown >> 8) & 0xFF);
        out += static_cast<char>(pair_of_attr[cell.attr]);
    }
    // Binary mode, because a cell byte may happen to equal a line end and must stay as it is.
    std::ofstream file(path, std::ios::binary);
    file << out;
    return static_cast<bool>(file);
}

// A file that cannot be opened gives an empty string. Both callers then find no figures in it and
// report the run as not measured.
std::string file_text(const std::string &path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool tool_exists(const char *name) {
    // The name goes into the shell command as it stands, so it must be a plain program name. Only
    // the exit status is used; what the shell prints is discarded.
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// --- system calls -----------------------------------------------------------------------

// The calls column of `strace -c` for each system call.
std::map<std::string, long> strace_counts(const std::string &summary) {
    // A row such as "60.00 0.000012 3 4 write" stores 4 under "write". The errors column is
    // present only in some rows, so the name is taken from the end and the count from the fourth
    // field. Headings and rulers fail the test on the first field.
    std::map<std::string, long> counts;
    std::istringstream lines(summary);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        std::string word;
        while (fields >> word)
            f.push_back(word);
        // percent, seconds, usecs/call, calls, [errors,] name
        if (f.size() >= 5 && f[0].find_first_not_of("0123456789.") == std::string::npos)
            counts[f.back()] = std::atol(f[3].c_str());
    }
    return counts;
}

// write() and ioctl calls of one run with `count` keys of `kind` (none: only Esc).
bool traced_run(const std::string &designer, const TerminalDescription &t, int kind, int count,
                std::map<std::string, long> *counts) {
    const std::string summary = temporary_path("bench-strace");
    if (summary.empty())
        return false;
    PtyChild child;
    // The -o option sends the table to a file instead of standard error, so it stays apart from
    // what the designer writes. Tracing only the two calls of interest leaves little else in the
    // table.
    const std::vector<std::string> argv = {
        "strace", "-f", "-c", "-o", summary, "-e", "trace=write,ioctl", designer};
    bool ok = start_on_pty(child, argv, pty_setup(t.name.c_str()));
    ok = ok && !read_until_settled(child, FIRST_OUTPUT_WAIT).empty();
    ok = ok && send_keys(child, bytes_of(t, kind), count, nullptr);
    // Esc goes out even if an earlier step failed, because strace writes its table when the traced
    // program ends.
    if (child.pid > 0 && !child.output_ended)
        send_bytes(child, ESC);
    if (child.pid > 0)
        ok = finish_child(child, EXIT_WAIT).by_itself && ok;
    *counts = strace_counts(file_text(summary));
    unlink(summary.c_str());
    // A table without any write means the count was not obtained, as a designer that drew its
    // screen must have written.
    return ok && counts->count("write") > 0;
}

void print_system_calls(const std::string &designer, const TerminalDescription &t) {
    std::printf("\nsystem calls per key (strace -f -c: a run with %d keys less a run with none,"
                " / %d; %s)\n",
                CYCLE, CYCLE, t.name.c_str());
    if (!tool_exists("strace")) {
        std::printf("  strace is not installed: not measured\n");
        return;
    }
    // The run without keys holds the cost of start, first screen and exit. Subtracting it leaves
    // the keys alone: 40 writes with keys and 8 without give 32 / 16 = 2.00 per key.
    std::map<std::string, long> none;
    if (!traced_run(designer, t, 0, 0, &none)) {
        std::printf("  the designer did not run to its end under strace: not measured\n");
        return;
    }
    std::printf("  %-6s %12s %12s\n", "key", "write()", "ioctl");
    for (int kind = 0; kind < KIND_COUNT; ++kind) {
        std::map<std::string, long> with_keys;
        if (!traced_run(designer, t, kind, CYCLE, &with_keys)) {
            std::printf("  %-6s the run did not complete\n", KEY_KINDS[kind].label);
            continue;
        }
        // A call missing from a table reads as 0 through operator[], so a run without a single
        // ioctl needs no special case.
        std::printf("  %-6s %12.2f %12.2f\n", KEY_KINDS[kind].label,
                    static_cast<double>(with_keys["write"] - none["write"]) / CYCLE,
                    static_cast<double>(with_keys["ioctl"] - none["ioctl"]) / CYCLE);
    }
}

// --- instructions -----------------------------------------------------------------------

// Total instructions of one run under callgrind, with `queued` waiting on the terminal from
// the start; -1 if it did not run to its end.
long long instructions(const std::vector<std::string> &program, const char *terminal_type,
                       const std::string &queued) {
    const std::string out = temporary_path("bench-callgrind");
    if (out.empty())
        return -1;
    std::vector<std::string> argv = {"valgrind", "--tool=callgrind", "-q",
                                     "--callgrind-out-file=" + out};
    // The program and its arguments must come last, after valgrind's own options.
    argv.insert(argv.end(), program.begin(), program.end());
    PtyChild child;
    long long total = -1;
    if (start_on_pty(child, argv, pty_setup(terminal_type, queued))) {
        // No key is sent here. The queued one is what makes the program leave after its first
        // frame, so waiting for a key does not depend on the bench's timing.
        const bool drew = !read_until_settled(child, SLOW_FIRST_OUTPUT_WAIT).empty();
        const Ending ending = finish_child(child, SLOW_EXIT_WAIT);
        std::istringstream lines(file_text(out));
        std::string line;
        // The lines are read only if the program drew and ended with status 0; otherwise the total
        // stays -1. If both kinds of line are present, the later one counts.
        while (drew && ended_well(ending) && std::getline(lines, line))
            if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0)
                total = std::atoll(line.substr(line.find(':') + 1).c_str());
    }
    unlink(out.c_str());
    return total;
}

void print_instructions(const std::string &designer, const std::vector<std::string> &plain) {
    std::printf("\ninstructions, whole process (callgrind Ir; %s, %ux%u): start, first frame, "
                "one key already queued (designer: Esc), exit\n",
                COUNTED_TERMINAL_TYPE, TERMINAL_COLS, TERMINAL_ROWS);
    if (!tool_exists("valgrind")) {
        std::printf("  valgrind is not installed: not measured\n");
        return;
    }
    const long long ours = instructions({designer}, COUNTED_TERMINAL_TYPE, ESC);
    const long long theirs = instructions(plain, COUNTED_TERMINAL_TYPE, ANY_KEY);
    // Failure arrives as -1, and anything not above 0 is shown in words, so it cannot be mistaken
    // for a figure.
    const auto shown = [](long long count) {
        return count > 0 ? std::to_string(count) : std::string("not measured");
    };
    std::printf("  designer %s   plain curses program %s", shown(ours).c_str(),
                shown(theirs).c_str());
    if (ours > 0 && theirs > 0)
        std::printf("   ratio %.2f", static_cast<double>(ours) / static_cast<double>(theirs));
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv) {
    const std::string designer = argc > 1 ? argv[1] : DESIGNER_PATH;
    const std::string plain_program = argc > 2 ? argv[2] : PLAIN_CURSES_SCREEN_PATH;

    const std::vector<ScreenCopy> frames = designer_frames(keys_on_fake());
    // One screen is expected for each wait: the first plus one per key, 1 + 32 = 33. limit_figures
    // indexes the frames without checking, so any other number has to stop the program here.
    if (frames.size() != keys_on_fake().size() + 1) {
        std::fprintf(stderr, "terminal_bench: the designer waited %zu times on the fake, not %zu\n",
                     frames.size(), keys_on_fake().size() + 1);
        return 1;
    }
    const std::string screen_file = temporary_path("bench-screen");
    // Written once from the first screen and reused by each run of the plain program, for memory
    // and for instructions.
    if (screen_file.empty() || !write_screen_file(frames[0], screen_file)) {
        std::fprintf(stderr, "terminal_bench: cannot write the screen for the plain program\n");
        return 1;
    }
    const std::vector<std::string> plain = {plain_program, screen_file};

    std::printf("\ndesigner on a pseudo-terminal (%ux%u, C.UTF-8): bytes the terminal receives "
                "per key, mean of a cycle of %d after the first screen\n",
                TERMINAL_COLS, TERMINAL_ROWS, CYCLE);
    std::printf("  %-15s %-5s %9s %9s %7s\n", "terminal", "key", "measured", "limit", "ratio");
    // Both maps are filled under the same key, so the memory table can look up the plain program's
    // figure for each run. A terminal type without a description enters neither.
    std::map<std::string, TerminalRun> runs;
    std::map<std::string, long> plain_rss;
    bool any_ran = false;
    for (const char *type : TERMINAL_TYPES) {
        TerminalDescription t;
        if (!describe_terminal(type, &t)) {
            std::printf("  %-15s no terminfo description: not measured\n", type);
            continue;
        }
        const KindFigures limit = limit_figures(t, frames);
        // The reference stays valid while later types are added, since inserting into a std::map
        // does not move its entries.
        TerminalRun &run = runs[type] = measure_designer({designer}, t);
        plain_rss[type] = plain_program_rss(plain, type);
        for (int kind = 0; kind < KIND_COUNT; ++kind) {
            if (!run.ok) {
                std::printf("  %-15s %-5s %9s %9.1f    (designer %s)\n", type,
                            KEY_KINDS[kind].label, "-", limit.bytes[kind], run.why.c_str());
                continue;
            }
            // A ratio of 1.00 means the designer sent no more than the limit; 30 bytes against a
            // limit of 20 gives 1.50.
            std::printf("  %-15s %-5s %9.1f %9.1f %7.2f\n", type, KEY_KINDS[kind].label,
                        run.per_key.bytes[kind], limit.bytes[kind],
                        run.per_key.bytes[kind] / limit.bytes[kind]);
        }
        any_ran = any_ran || run.ok;
    }
    std::printf("  (limit: the cheapest stream for exactly the visible changes, from the "
                "designer's screens on the fake; first screen measured:");
    for (const auto &entry : runs)
        std::printf(" %s %zu", entry.first.c_str(), entry.second.first_screen);
    std::printf(" bytes)\n");

    std::printf("\npeak resident set (ru_maxrss, KiB): designer after both cycles and Esc; "
                "a plain ncursesw program showing the same first screen, after one key\n");
    std::printf("  %-15s %9s %9s\n", "terminal", "designer", "plain");
    for (const auto &entry : runs) {
        const TerminalRun &run = entry.second;
        // A designer killed for not leaving on Esc still shows its peak, with a note, because its
        // byte counts were complete by then.
        std::printf("  %-15s %9ld %9ld%s\n", entry.first.c_str(),
                    run.ok ? run.ending.peak_rss_kib : -1, plain_rss[entry.first],
                    !run.ok                ? "   (-1: not measured)"
                    : run.ending.by_itself ? ""
                                           : "   (designer killed: no end on Esc)");
    }

    TerminalDescription counted;
    if (describe_terminal(COUNTED_TERMINAL_TYPE, &counted))
        print_system_calls(designer, counted);
    print_instructions(designer, plain);

    // Removed only now, because the instruction count above runs the plain program on it once
    // more.
    unlink(screen_file.c_str());
    // One terminal type that worked is enough for success; missing tools or a failed plain program
    // do not change the exit status.
    if (!any_ran) {
        std::fprintf(stderr, "terminal_bench: the designer could not be run on a terminal\n");
        return 1;
    }
    return 0;
}
