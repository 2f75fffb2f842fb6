// SPDX-License-Identifier: MIT
// The keys in what a terminal sends, one at a time: holds the bytes not yet decoded, when
// they came, and what a sequence too long to hold (or a control string of any length)
// leaves open. No I/O and no clock of its own: the caller reads the terminal and says what
// time it is, so that the escape timing can be tested with a made-up clock.
#pragma once

#include "terminal/key_decoder.h"

#include <cstddef>
#include <memory>
#include <utility>

namespace conhue {

class KeyReader {
  public:
    // Bytes held for decoding. A burst larger than this waits in the terminal's own queue;
    // a control sequence longer than this is cut here and its rest swallowed as it comes.
    static constexpr size_t BUFFER_SIZE = 4096;
    // Esc alone must answer quickly; the bytes of one escape sequence still arrive well
    // within this from a terminal (also when split across reads).
    static constexpr long ESCAPE_DELAY_MS = 50;

    // Copies share the table.
    explicit KeyReader(KeyTable table = {})
        : table_(std::make_shared<const KeyTable>(std::move(table))) {}

    // How many bytes push takes now: never none after next() has answered WAIT or EMPTY.
    size_t room() const { return BUFFER_SIZE - held(); }

    // What one look at the terminal at `now_ms` found: the bytes that had arrived (at most
    // room()), or none. A look that finds nothing counts too: a key whose rest may still
    // come is decided without it only once a look at or after its escape delay found
    // nothing, so that bytes already waiting belong to the key they follow however long
    // the program was busy.
    void push(const unsigned char *bytes, size_t length, long now_ms);

    struct Next {
        enum What {
            KEY,   // a keystroke
            WAIT,  // part of a key: look again within wait_ms, what is left of the escape
                   // delay since its last bytes came (0: look without waiting)
            EMPTY, // nothing held that could still become a key
        };
        What what;
        KeyStroke key;    // for KEY
        long wait_ms = 0; // for WAIT
    };
    // The next keystroke, if what has come decides one; input that is no key is dropped.
    Next next(long now_ms);

  private:
    size_t held() const { return end_ - start_; }
    void drop(size_t count);
    Next wait(long now_ms) const;

    std::shared_ptr<const KeyTable> table_;
    unsigned char buffer_[BUFFER_SIZE];
    size_t start_ = 0;
    size_t end_ = 0;
    long last_arrival_ms_ = 0; // when the last bytes came
    long last_look_ms_ = 0;    // when the terminal was last looked at
    OpenSequence open_;        // a sequence whose rest is still to be swallowed
};

} // namespace conhue
