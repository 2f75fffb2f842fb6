// SPDX-License-Identifier: MIT
// A driver for end to end tests in a real terminal: runs a command in a pane of a private
// tmux server and reads back what the pane shows, character and colour, cell by cell.
//
// Usage:
//     TmuxOptions options;
//     options.command = "/path/to/program";
//     options.term = "screen";              // TERM inside the pane
//     options.env = {{"TEXT_MODE", "100x30"}};
//     TmuxSession tmux(options);            // the server and a detached session
//     ASSERT_TRUE(tmux.started()) << tmux.error();
//     ASSERT_TRUE(tmux.wait_for_text("Ready", std::chrono::seconds(10)));
//     tmux.send_keys({"Escape"});
//     int status = 0;
//     ASSERT_TRUE(tmux.wait_for_exit(status, std::chrono::seconds(10)));
//
// Every TmuxSession has a server of its own (its own socket in a temporary folder, no
// user configuration), so tests may run in parallel; the destructor always kills the
// server and removes the folder. The pane stays after its command ends
// (remain-on-exit), so the exit status and the last screen can still be read. Waits poll
// with a bound and return false when time runs out; nothing here sleeps blindly.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct TmuxOptions {
    std::string command; // run by the pane's shell (sh -c)
    int cols = 80;
    int rows = 25;
    std::string term = "xterm-256color"; // the pane's TERM
    // Extra pane environment. COLORTERM is never taken from the host: set it here.
    std::vector<std::pair<std::string, std::string>> env;
};

// A colour as the pane reports it.
struct TmuxColour {
    enum Kind { DEFAULT, PALETTE, RGB };
    Kind kind = DEFAULT;
    int value = 0; // PALETTE: 0..255 (the 16 ANSI colours are 0..15); RGB: 0xRRGGBB

    static TmuxColour palette(int index) { return {PALETTE, index}; }
    bool operator==(const TmuxColour &other) const {
        return kind == other.kind && (kind == DEFAULT || value == other.value);
    }
    bool operator!=(const TmuxColour &other) const { return !(*this == other); }
};

// One cell of the pane.
struct TmuxCell {
    std::string text = " "; // the character, UTF-8
    TmuxColour foreground;
    TmuxColour background;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    // Past the end of what the row's capture holds: a cell the terminal erased (or never
    // wrote). tmux keeps no colour it can report for such cells, so only the blank is
    // known; a program that erases with a background colour shows it all the same.
    bool erased = true;
};

// The state of the pane's cursor.
struct TmuxCursor {
    int col = 0;
    int row = 0;
    bool visible = true;
};

class TmuxSession {
  public:
    explicit TmuxSession(const TmuxOptions &options);
    ~TmuxSession();
    TmuxSession(const TmuxSession &) = delete;
    TmuxSession &operator=(const TmuxSession &) = delete;

    bool started() const { return started_; }
    const std::string &error() const { return error_; }

    // Keys by tmux's key names ("Escape", "Up", "S-Up", "F1", "KP8", "C-c", "a").
    bool send_keys(const std::vector<std::string> &keys);
    // Text typed as it stands (no key names).
    bool send_text(const std::string &text);

    // What the pane shows: one string per row, trailing blanks removed.
    std::vector<std::string> capture_text();
    // The pane's cells with their colours and attributes, rows x cols of the pane.
    std::vector<std::vector<TmuxCell>> capture_cells();
    TmuxCursor cursor();

    // A tmux format expanded for the pane ("#{window_bell_flag}", "#{alternate_on}").
    std::string display(const std::string &format);

    // Whether the pane's command has ended, and its exit status (a signal that ended it
    // gives 128 + the signal number; -1 while tmux does not know it yet).
    bool pane_dead();
    int pane_dead_status();
    // The process id of the pane's command (the shell that runs it).
    int pane_pid();

    // Polls `ready` until it holds or the time is up; returns whether it held.
    bool wait_until(const std::function<bool()> &ready, std::chrono::milliseconds timeout);
    // Whether some row shows `needle` now; whether some row is exactly `line` (trailing
    // blanks dropped).
    bool shows(const std::string &needle);
    bool shows_line(const std::string &line);
    // Until some row shows `needle`.
    bool wait_for_text(const std::string &needle, std::chrono::milliseconds timeout);
    // Until the pane's command has ended; its status in `status`.
    bool wait_for_exit(int &status, std::chrono::milliseconds timeout);

    // Changes the pane's size (the command sees a window size change).
    bool resize(int cols, int rows);

    // Runs a tmux command against this server; its standard output in `output`.
    bool tmux(const std::vector<std::string> &arguments, std::string *output = nullptr);

  private:
    std::string folder_;
    std::string socket_;
    std::string target_ = "driven";
    bool started_ = false;
    std::string error_;
    int cols_ = 0;
    int rows_ = 0;
};

// Parses capture-pane -e output (text with SGR escape sequences, one line per row) into
// rows x cols cells; rows or columns the output leaves out are blank default cells.
std::vector<std::vector<TmuxCell>> parse_captured_cells(const std::string &captured, int cols,
                                                        int rows);
