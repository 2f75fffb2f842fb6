// SPDX-License-Identifier: MIT
// The key reader on a made-up clock: when bytes arrive decides what they are (Esc alone, a
// split sequence), and sequences and control strings too long to hold are swallowed whole.
#include "terminal/key_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <string>
#include <vector>

using namespace conhue;

namespace {

const KeyTable &test_table() {
    static const KeyTable table =
        build_key_table(key_bindings([](const std::string &) { return std::string(); }));
    return table;
}

struct Arrival {
    long at_ms;
    std::string bytes;
};

// A period in which the program does not read keys (it is drawing, or computing).
struct Busy {
    long from_ms = LONG_MAX;
    long until_ms = LONG_MAX;
};

// Runs the reader as the session does while the program waits for keys: it looks at the
// terminal whenever bytes arrive, the reader's wait runs out or something else wakes it (at
// each of `wakes`: a resize or a repaint, a look that may find nothing), and reads what has
// arrived as far as the reader has room. Gives each key as "<char> <scan> @<ms>".
std::vector<std::string> read_keys(const std::vector<Arrival> &arrivals, Busy busy = {},
                                   const std::vector<long> &wakes = {}) {
    KeyReader reader(test_table());
    std::vector<std::string> keys;
    std::string queued; // arrived, not yet read: the terminal's own queue
    size_t next_arrival = 0;
    long now = 0;
    auto arrive_until = [&](long ms) {
        for (; next_arrival < arrivals.size() && arrivals[next_arrival].at_ms <= ms; ++next_arrival)
            queued += arrivals[next_arrival].bytes;
    };
    for (;;) {
        const KeyReader::Next next = reader.next(now);
        if (next.what == KeyReader::Next::KEY) {
            keys.push_back(std::to_string(next.key.character) + " " +
                           std::to_string(next.key.scan) + " @" + std::to_string(now));
            continue;
        }
        arrive_until(now);
        if (queued.empty()) {
            const bool waiting = next.what == KeyReader::Next::WAIT;
            if (!waiting && next_arrival == arrivals.size())
                return keys;
            long wake = waiting ? now + next.wait_ms : LONG_MAX;
            if (next_arrival < arrivals.size())
                wake = std::min(wake, arrivals[next_arrival].at_ms);
            for (long woken : wakes)
                if (woken > now)
                    wake = std::min(wake, woken);
            if (wake > busy.from_ms && wake < busy.until_ms)
                wake = busy.until_ms;
            now = std::max(now, wake);
            arrive_until(now);
        }
        const size_t taken = std::min(queued.size(), reader.room());
        reader.push(reinterpret_cast<const unsigned char *>(queued.data()), taken, now);
        queued.erase(0, taken);
    }
}

// The keys alone, without their times.
std::vector<std::string> without_times(std::vector<std::string> keys) {
    for (std::string &key : keys)
        key.erase(key.find(" @"));
    return keys;
}

const std::string ESC = "\033";
const std::string TYPED_AFTER = "12 xy";
const std::vector<std::string> TYPED_AFTER_KEYS = {"49 2", "50 3", "32 57", "120 45", "121 21"};

// A control sequence of `size` bytes in all: ESC [, parameter bytes, a final byte.
std::string control_sequence_of(size_t size) {
    return ESC + "[" + std::string(size - 3, '1') + "A";
}

class KeyReaderTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
    void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

TEST_F(KeyReaderTest, EscapeTiming) {
    struct Row {
        const char *what;
        std::vector<Arrival> arrivals;
        std::vector<std::string> keys;
        Busy busy = {};
        std::vector<long> wakes = {};
    };
    const Row rows[] = {
        {"Esc alone answers when the delay runs out", {{0, ESC}}, {"27 1 @50"}},
        {"Esc, then x after the delay", {{0, ESC}, {80, "x"}}, {"27 1 @50", "120 45 @80"}},
        {"Esc Esc is two keys at once", {{0, ESC + ESC}}, {"27 1 @0", "27 1 @50"}},
        {"a sequence split across reads", {{0, ESC + "[1;5"}, {30, "A"}}, {"224 141 @30"}},
        {"split right after the ESC", {{0, ESC}, {49, "OA"}}, {"224 72 @49"}},
        {"the delay counts from the last bytes",
         {{0, ESC + "["}, {40, "1;5"}, {80, "A"}},
         {"224 141 @80"}},
        {"a rest after the delay is typed", {{0, ESC + "[1;5"}, {60, "A"}}, {"65 30 @60"}},
        {"a character split across reads", {{0, "\xc3"}, {20, "\xa9"}}, {"130 0 @20"}},
        // What is waiting when a busy program looks again belongs to the key before it.
        {"rest waiting while the program was busy",
         {{0, ESC}, {10, "[A"}},
         {"224 72 @200"},
         {1, 200}},
        {"Esc alone after the program was busy", {{0, ESC}}, {"27 1 @200"}, {1, 200}},
        // A look that finds nothing (a resize or repaint woke the reader) leaves the delay
        // counting from the Esc: what is left of it is waited, not the whole delay again.
        {"a look that finds nothing", {{0, ESC}}, {"27 1 @50"}, {}, {20}},
        {"a look every 10 ms", {{0, ESC}}, {"27 1 @50"}, {}, {10, 20, 30, 40}},
        {"the rest after a look that found nothing",
         {{0, ESC}, {30, "[A"}},
         {"224 72 @30"},
         {},
         {20}},
        // A control sequence longer than the buffer is swallowed to its final byte.
        {"control sequence longer than the buffer",
         {{0, ESC + "[" + std::string(10000, '8') + "m" + "x"}},
         {"120 45 @0"}},
        {"its rest split across reads",
         {{0, control_sequence_of(5000)}, {10, "x"}},
         {"120 45 @10"}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(read_keys(row.arrivals, row.busy, row.wakes), row.keys) << row.what;
}

// A control sequence that fills the buffer exactly ends in it; one byte more and it is cut
// there, its rest swallowed. Either way what is typed after it arrives whole.
TEST_F(KeyReaderTest, ControlSequencesAroundTheBufferSize) {
    for (size_t size : {KeyReader::BUFFER_SIZE - 1, KeyReader::BUFFER_SIZE,
                        KeyReader::BUFFER_SIZE + 1, 2 * KeyReader::BUFFER_SIZE}) {
        EXPECT_EQ(without_times(read_keys({{0, control_sequence_of(size) + TYPED_AFTER}})),
                  TYPED_AFTER_KEYS)
            << size << " bytes";
        EXPECT_EQ(without_times(read_keys({{0, control_sequence_of(size)}, {5, TYPED_AFTER}})),
                  TYPED_AFTER_KEYS)
            << size << " bytes, then the keys in a read of their own";
    }
}

// Control strings (a terminal's reply to a query, a pasted clipboard) are no key, whole or
// split across reads anywhere, however long: the keys around them arrive, nothing else.
TEST_F(KeyReaderTest, ControlStringsAreNoKey) {
    const std::string ST = ESC + "\\";
    const std::string long_payload(3 * KeyReader::BUFFER_SIZE, '8');
    const struct {
        const char *what;
        std::string string;
    } rows[] = {
        {"OSC ended by BEL", ESC + "]11;rgb:0000/0000/0000\a"},
        {"OSC ended by ST", ESC + "]11;rgb:2828/2828/2828" + ST},
        {"OSC 52 clipboard", ESC + "]52;c;MjgyODI4\a"},
        {"DCS", ESC + "P1$r0;1m" + ST},
        {"DCS: BEL is payload", ESC + "Pq\a82" + ST},
        {"APC", ESC + "_Ga=q;OK" + ST},
        {"PM", ESC + "^private 2" + ST},
        {"SOS", ESC + "Xstring 8" + ST},
        {"OSC longer than the buffer", ESC + "]52;c;" + long_payload + "\a"},
        {"DCS longer than the buffer", ESC + "P" + long_payload + ST},
    };
    const std::vector<std::string> around = {"52 5", "53 6"}; // '4' before it, '5' after
    for (const auto &row : rows) {
        const std::string &string = row.string;
        EXPECT_EQ(without_times(read_keys({{0, "4" + string + "5"}})), around) << row.what;
        // In two reads, split at every byte (every 100th of a long one), and byte by byte;
        // the pieces come well within the escape delay.
        const size_t step = string.size() > 100 ? 97 : 1;
        for (size_t split = 1; split < string.size(); split += step) {
            const std::vector<Arrival> two_reads = {{0, "4" + string.substr(0, split)},
                                                    {5, string.substr(split) + "5"}};
            EXPECT_EQ(without_times(read_keys(two_reads)), around)
                << row.what << ", split after " << split;
        }
        std::vector<Arrival> byte_by_byte = {{0, "4"}};
        for (char byte : string + "5")
            byte_by_byte.push_back({byte_by_byte.back().at_ms + 1, std::string(1, byte)});
        EXPECT_EQ(without_times(read_keys(byte_by_byte)), around) << row.what << ", byte by byte";
    }
}

// An introducer that nothing follows in time is an Alt combination, as typed; a string that
// never ends gives way to the next key that sends an ESC, so that Esc always answers.
TEST_F(KeyReaderTest, ControlStringEdges) {
    const struct {
        const char *what;
        std::vector<Arrival> arrivals;
        std::vector<std::string> keys;
    } rows[] = {
        {"Alt+Shift+P alone", {{0, ESC + "P"}}, {"0 25 @50"}},
        {"Alt+Shift+X alone", {{0, ESC + "X"}}, {"0 45 @50"}},
        {"ESC ] alone is no key", {{0, ESC + "]"}, {100, "2"}}, {"50 3 @100"}},
        {"an unended string, then Down",
         {{0, ESC + "]11;rgb:"}, {100, ESC + "[B"}},
         {"224 80 @100"}},
        {"an unended string, then Esc", {{0, ESC + "P1$r"}, {100, ESC}}, {"27 1 @150"}},
        {"ST split across reads", {{0, ESC + "]0;x" + ESC}, {10, "\\2"}}, {"50 3 @10"}},
        {"typing goes on after ST", {{0, ESC + "_x" + ESC + "\\"}, {100, "8"}}, {"56 9 @100"}},
    };
    for (const auto &row : rows)
        EXPECT_EQ(read_keys(row.arrivals), row.keys) << row.what;
}

// The reader holds no more than its buffer, and what it cannot take now waits in the
// terminal's queue: a burst larger than the buffer loses no key.
TEST_F(KeyReaderTest, ABurstLargerThanTheBufferLosesNothing) {
    std::string burst;
    for (size_t i = 0; burst.size() < 3 * KeyReader::BUFFER_SIZE; ++i)
        burst += i % 2 == 0 ? ESC + "[B" : "8";
    const std::vector<std::string> keys = without_times(read_keys({{0, burst}}));
    ASSERT_EQ(keys.size(), 2 * (burst.size() / 4));
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(keys[i], i % 2 == 0 ? "224 80" : "56 9") << "key " << i;
}

} // namespace
