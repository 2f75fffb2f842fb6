// SPDX-License-Identifier: MIT
// Fuzzing the key reader and decoder: any input gives the same keys in the same order
// whether it arrives whole or split into reads at points taken from the input itself, and
// nothing is left held once the escape delay has run out.
#include "terminal/key_reader.h"
#include "terminal/keymap.h"
#include "terminal/terminal_caps.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace conhue;

namespace {

// The clock stands still while the input arrives, so that every piece belongs to what came
// before it; it moves on past the escape delay only at the end.
constexpr long ARRIVAL_MS = 1000;
constexpr long AFTER_THE_DELAY_MS = ARRIVAL_MS + KeyReader::ESCAPE_DELAY_MS;
constexpr const char *TERMINAL = "xterm-256color";
constexpr const char *LOCALE = "C.UTF-8";
// Reads of 1 to this many bytes, each length taken from an input byte.
constexpr size_t LONGEST_PIECE = 16;

[[noreturn]] void fail(const char *problem) {
    std::fprintf(stderr, "key_decoder_fuzz: %s\n", problem);
    std::abort();
}

// The key reader for the terminal's description, loaded once; each input reads with a copy.
const KeyReader &fresh_reader() {
    static const KeyReader reader = [] {
        if (std::setlocale(LC_CTYPE, LOCALE) == nullptr)
            fail("no UTF-8 locale");
        const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        TerminalCaps caps;
        const CapsLoad loaded = load_terminal_caps(TERMINAL, nowhere, caps);
        if (nowhere >= 0)
            close(nowhere);
        if (loaded != CapsLoad::LOADED)
            fail("no terminal description");
        return KeyReader(build_key_table(key_bindings(key_capability)));
    }();
    return reader;
}

struct Key {
    uint8_t ch;
    uint8_t scan;
    bool operator==(const Key &other) const { return ch == other.ch && scan == other.scan; }
};

// Takes every key the reader has decided; tells whether it holds the start of one more.
bool take_keys(KeyReader &reader, long now_ms, std::vector<Key> &keys) {
    for (;;) {
        const KeyReader::Next next = reader.next(now_ms);
        if (next.what != KeyReader::Next::KEY)
            return next.what == KeyReader::Next::WAIT;
        keys.push_back({next.key.character, next.key.scan});
    }
}

// The keys of the input handed over in pieces; piece_length(offset) is at least 1.
template <typename PieceLength>
std::vector<Key> keys_of(const uint8_t *data, size_t size, PieceLength piece_length) {
    KeyReader reader = fresh_reader();
    std::vector<Key> keys;
    size_t offset = 0;
    while (offset < size) {
        if (reader.room() == 0)
            fail("no room after the reader had decided what it could");
        const size_t length = std::min({piece_length(offset), size - offset, reader.room()});
        reader.push(data + offset, length, ARRIVAL_MS);
        offset += length;
        take_keys(reader, ARRIVAL_MS, keys);
    }
    reader.push(nullptr, 0, AFTER_THE_DELAY_MS);
    if (take_keys(reader, AFTER_THE_DELAY_MS, keys))
        fail("still waiting after the escape delay");
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::vector<Key> whole = keys_of(data, size, [](size_t) { return SIZE_MAX; });
    size_t piece = 0;
    const std::vector<Key> split = keys_of(data, size, [&](size_t) {
        const uint8_t chooser = data[piece++ % size];
        return 1 + chooser % LONGEST_PIECE;
    });
    if (!(whole == split))
        fail("the input split into reads gave other keys than the input whole");
    return 0;
}
