// SPDX-License-Identifier: MIT
// The C library's layout the capture of standard output reads (platform/stdio_buffer.h): where
// a stream's buffer starts, and that the first byte a stream is given after each flush is put
// there. No public interface gives either; this fails the day the C library changes them, when
// the capture would no longer see a line written out at once, and a console call's text could
// come before it.
#include "platform/stdio_buffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdio_ext.h>

using namespace conhue;

namespace {

constexpr char MARK = '\xFF';

TEST(StdioBuffer, TheFirstByteAfterEachFlushIsAtTheBuffersStart) {
    // A buffer of the program's own, line-buffered as stdout on a terminal is (as large as the
    // C library makes one: a small one is written past, straight out).
    FILE *stream = std::fopen("/dev/null", "w");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stdio_buffer_start(stream), nullptr) << "no buffer before the first output";
    char buffer[BUFSIZ];
    ASSERT_EQ(std::setvbuf(stream, buffer, _IOLBF, sizeof buffer), 0);
    std::fputs("ab", stream);
    EXPECT_EQ(stdio_buffer_start(stream), buffer);
    EXPECT_EQ(buffer[0], 'a');
    std::fputs("\n", stream);
    EXPECT_EQ(__fpending(stream), 0u) << "a line is written out at once";
    buffer[0] = MARK;
    std::fputs("c", stream);
    EXPECT_EQ(buffer[0], 'c');
    std::fclose(stream);

    // The C library's own buffer, fully buffered as a redirected stdout is.
    FILE *own = std::fopen("/dev/null", "w");
    ASSERT_NE(own, nullptr);
    std::fputc('x', own);
    char *const start = stdio_buffer_start(own);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(*start, 'x');
    std::fflush(own);
    *start = MARK;
    std::fputc('y', own);
    EXPECT_EQ(stdio_buffer_start(own), start);
    EXPECT_EQ(*start, 'y');
    std::fclose(own);
}

} // namespace
