// SPDX-License-Identifier: MIT
// The keyboard and the session's ends on a pseudo-terminal of the test's own, where the
// test controls exactly which bytes arrive when and can make the terminal go away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
constexpr auto WAIT = std::chrono::seconds(20);

struct Folder {
    std::string path;
    Folder() {
        char pattern[] = "/tmp/pty-test-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~Folder() {
        for (const char *name : {"/keys", "/stderr"})
            unlink((path + name).c_str());
        rmdir(path.c_str());
    }
    std::string keys() const { return path + "/keys"; }
    std::string errors() const { return path + "/stderr"; }
};

std::string file_text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void set_probe_environment(const Folder &folder) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("PROBE_KEYS", folder.keys().c_str(), 1);
    setenv("LSAN_OPTIONS", (std::string("suppressions=") + LSAN_SUPPRESSIONS).c_str(), 1);
    unsetenv("TEXT_MODE");
    unsetenv("COLORTERM"); // the palette form, whatever the host's terminal says
}

// The probe on a new pseudo-terminal of 80 x 25; its standard error goes to a file, so
// that what it writes there can be read after the terminal is gone.
struct PtyProbe {
    int master = -1;
    pid_t pid = -1;

    // locale: the probe's LC_ALL, when not the UTF-8 one of set_probe_environment.
    PtyProbe(const Folder &folder, bool ignore_hang_up, const char *locale = nullptr) {
        struct winsize size {};
        size.ws_col = 80;
        size.ws_row = 25;
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            set_probe_environment(folder);
            if (locale != nullptr)
                setenv("LC_ALL", locale, 1);
            const int errors = open(folder.errors().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(errors, STDERR_FILENO);
            if (ignore_hang_up)
                signal(SIGHUP, SIG_IGN);
            execl(PROBE_PATH, PROBE_PATH, static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~PtyProbe() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0)
            close(master);
    }

    // Reads (and drops) the probe's output until `ready` holds or the time is up, so
    // the probe never blocks on a full terminal.
    template <typename Ready> bool pump_until(Ready ready) {
        const auto deadline = std::chrono::steady_clock::now() + WAIT;
        while (std::chrono::steady_clock::now() < deadline) {
            if (ready())
                return true;
            struct pollfd fd {
                master, POLLIN, 0
            };
            if (master >= 0 && poll(&fd, 1, 20) > 0) {
                char buffer[4096];
                if (read(master, buffer, sizeof buffer) <= 0)
                    std::this_thread::sleep_for(20ms);
            } else if (master < 0) {
                std::this_thread::sleep_for(20ms);
            }
        }
        return ready();
    }

    // Writes all the bytes while reading the probe's output, so that neither side blocks
    // on a full terminal queue. False when the time is up first.
    bool type_while_pumping(const std::string &bytes) {
        size_t written = 0;
        const auto deadline = std::chrono::steady_clock::now() + WAIT;
        while (written < bytes.size() && std::chrono::steady_clock::now() < deadline) {
            struct pollfd fd {
                master, POLLIN | POLLOUT, 0
            };
            if (poll(&fd, 1, 20) <= 0)
                continue;
            if ((fd.revents & POLLIN) != 0) {
                char buffer[4096];
                if (read(master, buffer, sizeof buffer) <= 0)
                    return false;
            }
            if ((fd.revents & POLLOUT) != 0) {
                const ssize_t wrote = write(master, bytes.data() + written,
                                            std::min<size_t>(bytes.size() - written, 512));
                if (wrote > 0)
                    written += static_cast<size_t>(wrote);
            }
        }
        return written == bytes.size();
    }

    void type(const std::string &bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Waits for the probe to end; its wait status in `status`.
    bool ended(int &status) {
        return pump_until([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    }
};

std::vector<std::string> lines_of(const std::string &path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool logged(const Folder &folder, size_t count) {
    return lines_of(folder.keys()).size() >= count;
}

// An escape sequence whose bytes come in separate reads is one key; Esc alone is Esc.
TEST(KeyboardOnPty, SplitEscapeSequencesAreOneKey) {
    struct Split {
        const char *first;
        const char *rest;
        const char *key;
    };
    const Split splits[] = {
        {"\033[1;5", "A", "224 141"}, // Ctrl+Up
        {"\033", "OA", "224 72"},     // Up, cut right after the escape
        {"\033O", "x", "56 72"},      // keypad 8 in application mode
        {"\033[1;", "2B", "50 80"},   // Shift+Down
    };
    Folder folder;
    PtyProbe probe(folder, false);
    ASSERT_GT(probe.pid, 0);
    ASSERT_TRUE(probe.pump_until([&] { return logged(folder, 1); })) << "probe never ready";
    std::vector<std::string> expected = {lines_of(folder.keys())[0]};
    for (const Split &split : splits) {
        probe.type(split.first);
        // A gap well inside the escape delay, long enough to be a separate read.
        std::this_thread::sleep_for(3ms);
        probe.type(split.rest);
        expected.push_back(split.key);
        ASSERT_TRUE(probe.pump_until([&] { return logged(folder, expected.size()); })) << split.key;
    }
    probe.type("\033");
    expected.push_back("27 1");
    int status = 0;
    ASSERT_TRUE(probe.ended(status)) << "Esc alone did not end the probe";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(lines_of(folder.keys()), expected);
}

// Bursts of keys larger than the terminal's input queue, with the kernel's line-editing and
// signal keys among them: every key arrives, in order, as a character (binary mode), and the
// program keeps running.
TEST(KeyboardOnPty, BurstsLoseNoKeyAndEditingAndSignalKeysAreCharacters) {
    struct Key {
        const char *bytes;
        const char *logged;
    };
    const Key group[] = {
        {"\033[B", "224 80"}, {"\177", "8 14"},  // Backspace as DEL
        {"\033[B", "224 80"}, {"\025", "21 22"}, // Ctrl+U
        {"\033[B", "224 80"}, {"\003", "3 46"},  // Ctrl+C
        {"\033[B", "224 80"}, {"\034", "28 43"}, // Ctrl+\ .
        {"\033[B", "224 80"}, {"\032", "26 44"}, // Ctrl+Z
        {"\033[B", "224 80"}, {"\027", "23 17"}, // Ctrl+W
    };
    const size_t burst_bytes = 12 * 1024;
    const int bursts = 2;

    Folder folder;
    PtyProbe probe(folder, false);
    ASSERT_GT(probe.pid, 0);
    ASSERT_TRUE(probe.pump_until([&] { return logged(folder, 1); })) << "probe never ready";
    std::vector<std::string> expected = {lines_of(folder.keys())[0]};
    // The terminal is in binary mode from the first read on; before it, a Ctrl+C typed
    // early would still raise its signal.
    probe.type("\033[B");
    expected.push_back("224 80");
    ASSERT_TRUE(probe.pump_until([&] { return logged(folder, expected.size()); }));
    for (int burst = 0; burst < bursts; ++burst) {
        std::string bytes;
        for (size_t i = 0; bytes.size() < burst_bytes; i = (i + 1) % std::size(group)) {
            bytes += group[i].bytes;
            expected.push_back(group[i].logged);
        }
        ASSERT_TRUE(probe.type_while_pumping(bytes));
    }
    ASSERT_TRUE(probe.pump_until([&] { return logged(folder, expected.size()); }))
        << lines_of(folder.keys()).size() << " of " << expected.size() << " keys logged";
    EXPECT_EQ(waitpid(probe.pid, nullptr, WNOHANG), 0) << "the probe ended by itself";
    probe.type("\033");
    expected.push_back("27 1");
    int status = 0;
    ASSERT_TRUE(probe.ended(status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::vector<std::string> keys = lines_of(folder.keys());
    EXPECT_TRUE(keys == expected) << "keys lost, added or out of order: " << keys.size()
                                  << " logged, " << expected.size() << " sent";
}

// Alt combinations, reports and sequences that name no PC key, and bytes the locale cannot
// decode: each gives its PC key or none, never Esc (which would end the probe), and the
// Down typed after it still arrives.
TEST(KeyboardOnPty, InputThatIsNoKeyIsNotEsc) {
    struct Case {
        const char *what;
        std::string input;
        std::vector<std::string> keys; // as the probe logs them, before the Down
        const char *locale;
    };
    const Case cases[] = {
        {"Alt+x", "\033x", {"0 45"}, nullptr},
        {"Alt+Enter", "\033\r", {"0 28"}, nullptr},
        {"Alt+Space", "\033 ", {}, nullptr},
        {"Ctrl+Alt+F1", "\033[1;7P", {}, nullptr},
        {"Ctrl+Alt+Shift+Up", "\033[1;8A", {}, nullptr},
        {"SGR mouse report", "\033[<0;1;1M", {}, nullptr},
        {"X10 mouse report", "\033[M \xa1!", {}, nullptr},
        {"focus report", "\033[I", {}, nullptr},
        {"paste start", "\033[200~", {}, nullptr},
        {"unknown function key", "\033[25~", {}, nullptr},
        {"0xFF under UTF-8", "\xff", {}, nullptr},
        {"control sequence longer than any buffer",
         "\033[" + std::string(10000, '8') + "m",
         {},
         nullptr},
        {"control sequence exactly as long as the reader's buffer, then keys",
         "\033[" + std::string(4093, '1') + "A12 xy",
         {"49 2", "50 3", "32 57", "120 45", "121 21"},
         nullptr},
        {"colour report (OSC)", "\033]11;rgb:2828/2828/2828\033\\", {}, nullptr},
        {"status report (DCS)", "\033P1$r28m\033\\", {}, nullptr},
        {"e acute under UTF-8", "\xc3\xa9", {"130 0"}, nullptr},
        {"e acute under the C locale", "\xc3\xa9", {}, "C"},
    };
    const std::string down = "\033[B";
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.what);
        Folder folder;
        PtyProbe probe(folder, false, entry.locale);
        ASSERT_GT(probe.pid, 0);
        ASSERT_TRUE(probe.pump_until([&] { return logged(folder, 1); })) << "probe never ready";
        std::vector<std::string> expected = {lines_of(folder.keys())[0]};
        expected.insert(expected.end(), entry.keys.begin(), entry.keys.end());
        expected.push_back("224 80");
        probe.type(entry.input + down);
        int status = 0;
        bool ended = false;
        probe.pump_until([&] {
            ended = ended || waitpid(probe.pid, &status, WNOHANG) == probe.pid;
            return ended || logged(folder, expected.size());
        });
        EXPECT_EQ(lines_of(folder.keys()), expected);
        if (ended) {
            ADD_FAILURE() << "the probe ended, status " << status;
            continue;
        }
        // Esc still ends it.
        probe.type("\033");
        ASSERT_TRUE(probe.ended(status)) << "Esc did not end the probe";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(lines_of(folder.keys()).back(), "27 1");
    }
}

TEST(KeyboardOnPty, HangUpGivesTheTerminalBackAndEndsTheProcess) {
    Folder folder;
    PtyProbe probe(folder, false);
    ASSERT_TRUE(probe.pump_until([&] { return logged(folder, 1); }));
    close(probe.master);
    probe.master = -1;
    int status = 0;
    ASSERT_TRUE(probe.ended(status));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP);
    // Standard error was held while the screen was up and written out on the way out.
    EXPECT_NE(file_text(folder.errors()).find("probe: a line written while the screen is up"),
              std::string::npos);
}

// With the hang-up signal ignored, the terminal going away shows as a failing read: it
// fails once, and the next read ends the process instead of failing for ever.
TEST(KeyboardOnPty, LostInputFailsOnceThenEndsTheProcess) {
    Folder folder;
    PtyProbe probe(folder, true);
    ASSERT_TRUE(probe.pump_until([&] { return logged(folder, 1); }));
    close(probe.master);
    probe.master = -1;
    int status = 0;
    ASSERT_TRUE(probe.ended(status)) << "the probe kept reading a dead terminal";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    const std::vector<std::string> keys = lines_of(folder.keys());
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1], "failed");
    const std::string errors = file_text(folder.errors());
    EXPECT_NE(errors.find("input is gone"), std::string::npos) << errors;
    EXPECT_NE(errors.find("probe: a line written while the screen is up"), std::string::npos);
}

TEST(Session, NotATerminalIsAOneLineErrorBeforeAnythingIsDrawn) {
    Folder folder;
    const std::string out_path = folder.path + "/keys"; // reused: removed by the folder
    const pid_t pid = fork();
    if (pid == 0) {
        setsid(); // no controlling terminal to fall back on
        set_probe_environment(folder);
        unsetenv("PROBE_KEYS");
        const int null_input = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errors = open(folder.errors().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null_input, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(errors, STDERR_FILENO);
        execl(PROBE_PATH, PROBE_PATH, static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(file_text(out_path), "") << "something was drawn";
    const std::string errors = file_text(folder.errors());
    EXPECT_EQ(errors, "platform_probe: standard input and output must be a terminal\n");
}

} // namespace
