// SPDX-License-Identifier: MIT
// The tmux driver: a private tmux server per session, commands run without a shell,
// and the parser for captured cells.
#include "tests/support/tmux_driver.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs a tmux client process for each operation and turns what it prints into rows of text, styled
// cells, a cursor position or an exit status. The constructor makes a temporary folder, writes the
// configuration there and starts a detached session; the methods that talk to tmux then go through
// tmux(), which adds the session's socket and hands the argument list to run(). Captures with
// colours pass through parse_captured_cells(), which uses apply_sgr() to keep a running style. The
// waits repeat such queries through wait_until() until a condition holds or time runs out. A
// session whose folder could not be made has an empty socket_, which turns every tmux() call into
// a plain failure.
extern char **environ;

namespace {

// The pause between two checks in wait_until(); the time the check itself takes comes on top of
// it.
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(20);

// The environment of the tmux client: ours, without a surrounding tmux (which would make
// it refuse to nest), without what the host's terminal says of its colours (COLORTERM: a pane
// gets it only from the test's options, so that the host changes no colour a test reads) and
// with a UTF-8 locale so that captures keep their characters.
std::vector<std::string> client_environment() {
    std::vector<std::string> env;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        // rfind(x, 0) == 0 tests for a prefix. The "=" belongs to it, so that a longer name such
        // as TMUX_TMPDIR is not dropped along with TMUX.
        if (variable.rfind("TMUX=", 0) == 0 || variable.rfind("TMUX_PANE=", 0) == 0 ||
            variable.rfind("LC_ALL=", 0) == 0 || variable.rfind("COLORTERM=", 0) == 0)
            continue;
        env.push_back(variable);
    }
    // The inherited LC_ALL was left out above, so this is the only entry of that name and no
    // duplicate can win over it.
    env.push_back("LC_ALL=C.UTF-8");
    return env;
}

// Runs a program with arguments (no shell), standard input from /dev/null, its standard
// output returned; the result is whether it exited with status 0.
bool run(const std::vector<std::string> &argv, std::string *output, std::string *errors) {
    // O_CLOEXEC keeps the pipe's own two descriptors out of the executed program; only the copies
    // dup2 makes on 1 and 2 survive there. A write end left open in the child would delay the end
    // of input that the read loop waits for.
    int out_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    // Standard error shares the pipe with standard output, so a failing command's message ends up
    // in the same collected text.
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDERR_FILENO);

    // These are pointers into the strings of argv, and envp below points into env. Both must stay
    // unchanged until the spawn call has returned. argv needs at least one entry, as args[0] names
    // the program.
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    const std::vector<std::string> env = client_environment();
    std::vector<char *> envp;
    for (const std::string &entry : env)
        envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);

    pid_t pid = 0;
    // The error number is the return value, not errno, which is why strerror() gets `spawned`
    // further down.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Our write end has to go before reading: while it is open, read() never reports the end of
    // input. After a failed spawn this was the last one, so the loop ends at once.
    close(out_pipe[1]);
    std::string collected;
    char buffer[4096];
    ssize_t got;
    // Reads to the end before waitpid(): a child that fills the pipe blocks until somebody reads,
    // and waiting for it first would hang both. A read interrupted by a signal is tried again.
    while ((got = read(out_pipe[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0)
            collected.append(buffer, static_cast<size_t>(got));
    }
    close(out_pipe[0]);
    if (spawned != 0) {
        if (errors != nullptr)
            *errors = std::string("cannot run ") + argv[0] + ": " + std::strerror(spawned);
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal counts as failed, like one with a non-zero status.
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (output != nullptr)
        *output = collected;
    if (!ok && errors != nullptr)
        *errors = collected;
    return ok;
}

// Puts a value in double quotes for tmux's configuration, with a backslash before the characters
// that stay special inside them: a$b becomes "a\$b", so tmux expands no variable.
std::string quoted_for_config(const std::string &value) {
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\' || c == '$')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Drops spaces and newlines from the end only; tabs and leading blanks stay.
std::string trim_right(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n'))
        text.pop_back();
    return text;
}

// Applies one SGR sequence's parameters to the current cell style.
void apply_sgr(const std::string &parameters, TmuxCell &style) {
    std::vector<int> values;
    size_t start = 0;
    // The <= makes an empty parameter string give one empty field, read as 0: a bare ESC[m is a
    // reset. For "1;31" the fields are 1 and 31, then start is 5, past the size of 4, and the loop
    // ends.
    while (start <= parameters.size()) {
        size_t end = parameters.find(';', start);
        if (end == std::string::npos)
            end = parameters.size();
        const std::string field = parameters.substr(start, end - start);
        // Sub-parameters (4:3 for curly underlines) are styles this driver ignores.
        values.push_back(field.empty() || field.find(':') != std::string::npos
                             ? (field.empty() ? 0 : -1)
                             : std::atoi(field.c_str()));
        start = end + 1;
    }
    for (size_t i = 0; i < values.size(); ++i) {
        const int v = values[i];
        // Reads the colour after a 38 or 48 and moves i past its parameters. With 38;5;196 the
        // palette index is 196 and i advances by 2; otherwise the 5 would next be taken for blink.
        // 38;2;255;128;0 gives 0xFF8000 and advances by 4.
        auto extended = [&](TmuxColour &colour) {
            if (i + 2 < values.size() && values[i + 1] == 5) {
                colour = TmuxColour::palette(values[i + 2]);
                i += 2;
            } else if (i + 4 < values.size() && values[i + 1] == 2) {
                colour = {TmuxColour::RGB,
                          (values[i + 2] << 16) | (values[i + 3] << 8) | values[i + 4]};
                i += 4;
            }
        };
        if (v == 0) {
            style = TmuxCell{};
        } else if (v == 1) {
            style.bold = true;
        } else if (v == 5) {
            style.blink = true;
        } else if (v == 7) {
            style.reverse = true;
        } else if (v == 22) {
            style.bold = false;
        } else if (v == 25) {
            style.blink = false;
        } else if (v == 27) {
            style.reverse = false;
        } else if (v >= 30 && v <= 37) {
            style.foreground = TmuxColour::palette(v - 30);
        } else if (v == 38) {
            extended(style.foreground);
        } else if (v == 39) {
            style.foreground = TmuxColour{};
        } else if (v >= 40 && v <= 47) {
            style.background = TmuxColour::palette(v - 40);
        } else if (v == 48) {
            extended(style.background);
        } else if (v == 49) {
            style.background = TmuxColour{};
        } else if (v >= 90 && v <= 97) {
            // The bright colours follow the eight basic ones in the palette: 91 becomes 91 - 90 +
            // 8 = 9.
            style.foreground = TmuxColour::palette(v - 90 + 8);
        } else if (v >= 100 && v <= 107) {
            style.background = TmuxColour::palette(v - 100 + 8);
        }
    }
}

// The length of a UTF-8 character from its first byte. A byte that cannot begin one counts as 1,
// so the parser always moves forward.
size_t utf8_length(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

} // namespace

std::vector<std::vector<TmuxCell>> parse_captured_cells(const std::string &captured, int cols,
                                                        int rows) {
    // Every cell starts as an erased blank; only those the capture holds a character for are
    // overwritten.
    std::vector<std::vector<TmuxCell>> grid(static_cast<size_t>(rows),
                                            std::vector<TmuxCell>(static_cast<size_t>(cols)));
    TmuxCell style; // carries over from line to line, as the capture writes only changes
    int row = 0;
    int col = 0;
    size_t i = 0;
    while (i < captured.size() && row < rows) {
        const unsigned char c = static_cast<unsigned char>(captured[i]);
        if (c == '\033' && i + 1 < captured.size() && captured[i + 1] == '[') {
            size_t end = i + 2;
            // An escape sequence ends at its first byte from 0x40 to 0x7E. Only those ending in
            // 'm' alter the style; others are skipped and take up no column. An unfinished one
            // puts i past the end, which stops the outer loop.
            while (end < captured.size() && !(captured[end] >= 0x40 && captured[end] <= 0x7E))
                ++end;
            if (end < captured.size() && captured[end] == 'm')
                apply_sgr(captured.substr(i + 2, end - i - 2), style);
            i = end + 1;
            continue;
        }
        if (c == '\n') {
            ++row;
            col = 0;
            ++i;
            continue;
        }
        // The limit keeps a character cut off at the end of the text from reaching beyond it.
        const size_t length = std::min(utf8_length(c), captured.size() - i);
        if (col < cols) {
            TmuxCell &cell = grid[static_cast<size_t>(row)][static_cast<size_t>(col)];
            // The copy also brings the style's blank text and its erased flag, so both are set
            // after it.
            cell = style;
            cell.text = captured.substr(i, length);
            cell.erased = false;
        }
        ++col;
        i += length;
    }
    return grid;
}

TmuxSession::TmuxSession(const TmuxOptions &options) : cols_(options.cols), rows_(options.rows) {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tmux-driver-XXXXXX";
    // mkdtemp() replaces the X's in place, so pattern holds the real path afterwards. On failure
    // folder_ and socket_ stay empty, and the destructor then has nothing to undo.
    if (mkdtemp(pattern.data()) == nullptr) {
        error_ = "cannot make a temporary folder";
        return;
    }
    folder_ = pattern;
    socket_ = folder_ + "/socket";

    // The server's settings come from a file of our own, never the user's.
    const std::string config = folder_ + "/tmux.conf";
    {
        std::ofstream out(config);
        // remain-on-exit keeps the pane, and with it the last screen and the exit status, once the
        // command ends. With the status line off, the window's full height belongs to the pane, so
        // the rows asked for are the rows captured.
        out << "set -g default-terminal " << quoted_for_config(options.term) << "\n"
            << "set -g remain-on-exit on\n"
            << "set -g history-limit 0\n"
            << "set -g status off\n"
            << "set -g default-shell /bin/sh\n";
    }
    std::vector<std::string> arguments = {"-f",          config,
                                          "new-session", "-d",
                                          "-s",          target_,
                                          "-x",          std::to_string(options.cols),
                                          "-y",          std::to_string(options.rows)};
    for (const auto &[name, value] : options.env) {
        arguments.push_back("-e");
        arguments.push_back(name + "=" + value);
    }
    arguments.push_back(options.command);
    // True means that tmux accepted the session, not that the command has drawn anything yet;
    // tests wait for that separately.
    started_ = tmux(arguments);
}

TmuxSession::~TmuxSession() {
    // The server is stopped before its files are removed, and the files before the folder, as
    // rmdir() takes only an empty one. The results of unlink() are ignored, so a socket already
    // gone does no harm.
    if (!socket_.empty())
        tmux({"kill-server"});
    if (!folder_.empty()) {
        unlink((folder_ + "/tmux.conf").c_str());
        unlink(socket_.c_str());
        rmdir(folder_.c_str());
    }
}

bool TmuxSession::tmux(const std::vector<std::string> &arguments, std::string *output) {
    if (socket_.empty())
        return false;
    std::vector<std::string> argv = {"tmux", "-u", "-S", socket_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string errors;
    const bool ok = run(argv, output, &errors);
    // error_ holds the latest failure; a later success does not clear it.
    if (!ok)
        error_ = "tmux " + (arguments.empty() ? std::string() : arguments[0]) + ": " + errors;
    return ok;
}

bool TmuxSession::send_keys(const std::vector<std::string> &keys) {
    std::vector<std::string> arguments = {"send-keys", "-t", target_};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    return tmux(arguments);
}

bool TmuxSession::send_text(const std::string &text) {
    // With -l, tmux looks up no key names: "Enter" arrives as five letters, where send_keys()
    // would press the key.
    return tmux({"send-keys", "-t", target_, "-l", text});
}

std::vector<std::string> TmuxSession::capture_text() {
    std::string output;
    tmux({"capture-pane", "-p", "-t", target_}, &output);
    std::vector<std::string> lines;
    size_t start = 0;
    // Empty rows in between are kept, so a line's index is its row in the pane. The final newline
    // adds no extra row.
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        lines.push_back(trim_right(output.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

std::vector<std::vector<TmuxCell>> TmuxSession::capture_cells() {
    std::string output;
    // -e writes the colours and attributes as SGR sequences, and -N keeps trailing spaces, which
    // may carry a background colour. cols_ and rows_ must match the pane's size for the grid to
    // fit.
    tmux({"capture-pane", "-p", "-e", "-N", "-t", target_}, &output);
    return parse_captured_cells(output, cols_, rows_);
}

TmuxCursor TmuxSession::cursor() {
    std::string output;
    tmux({"display-message", "-p", "-t", target_, "#{cursor_x} #{cursor_y} #{cursor_flag}"},
         &output);
    TmuxCursor cursor;
    int visible = 1;
    // "12 3 0" gives column 12, row 3, hidden. Without all three numbers the cursor counts as
    // visible.
    if (std::sscanf(output.c_str(), "%d %d %d", &cursor.col, &cursor.row, &visible) == 3)
        cursor.visible = visible != 0;
    return cursor;
}

std::string TmuxSession::display(const std::string &format) {
    std::string output;
    tmux({"display-message", "-p", "-t", target_, format}, &output);
    return trim_right(output);
}

bool TmuxSession::pane_dead() {
    std::string output;
    // A failed query counts as "not dead", so a waiting caller asks again.
    return tmux({"display-message", "-p", "-t", target_, "#{pane_dead}"}, &output) &&
           trim_right(output) == "1";
}

int TmuxSession::pane_dead_status() {
    const std::string status = display("#{pane_dead_status}");
    if (!status.empty())
        return std::atoi(status.c_str());
    // Ended by a signal: tmux gives the signal instead of a status.
    const std::string signal_number = display("#{pane_dead_signal}");
    // Signal 9 gives 128 + 9 = 137. When tmux reports neither a status nor a signal the result is
    // -1, which wait_for_exit() takes as a reason to keep polling.
    return signal_number.empty() ? -1 : 128 + std::atoi(signal_number.c_str());
}

int TmuxSession::pane_pid() {
    std::string output;
    tmux({"display-message", "-p", "-t", target_, "#{pane_pid}"}, &output);
    return std::atoi(output.c_str());
}

bool TmuxSession::wait_until(const std::function<bool()> &ready,
                             std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The condition is checked before the clock, so it runs at least once even with a zero
        // timeout, and once more after the last sleep. A slow check is not interrupted and can
        // overrun the deadline.
        if (ready())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}

bool TmuxSession::shows(const std::string &needle) {
    // Captures the pane afresh and searches row by row, so text wrapped over two rows is not
    // found. Rows have lost their trailing blanks: "Ready " does not match a row that ends in
    // "Ready".
    for (const std::string &line : capture_text())
        if (line.find(needle) != std::string::npos)
            return true;
    return false;
}

bool TmuxSession::shows_line(const std::string &line) {
    const std::vector<std::string> lines = capture_text();
    // The whole row must be equal, leading blanks included.
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool TmuxSession::wait_for_text(const std::string &needle, std::chrono::milliseconds timeout) {
    return wait_until([&] { return shows(needle); }, timeout);
}

bool TmuxSession::wait_for_exit(int &status, std::chrono::milliseconds timeout) {
    // tmux marks the pane dead when its output ends and learns the status when it reaps the
    // child. Now and then its server misses the child's SIGCHLD and leaves a zombie whose
    // status it never learns; another SIGCHLD makes it reap.
    return wait_until(
        [&] {
            if (!pane_dead())
                return false;
            // Written as soon as the pane is dead, so after a timeout it may hold -1; it has
            // meaning only when the function returns true.
            status = pane_dead_status();
            if (status != -1)
                return true;
            const int server = std::atoi(display("#{pid}").c_str());
            // The check for a positive number matters: atoi() gives 0 for text without a number,
            // and kill(0, ...) would signal the test's own process group.
            if (server > 0)
                kill(server, SIGCHLD);
            return false;
        },
        timeout);
}

bool TmuxSession::resize(int cols, int rows) {
    if (!tmux({"resize-window", "-t", target_, "-x", std::to_string(cols), "-y",
               std::to_string(rows)}))
        return false;
    // Updated only once tmux has accepted the size, because capture_cells() lays out its grid by
    // these two.
    cols_ = cols;
    rows_ = rows;
    return true;
}
