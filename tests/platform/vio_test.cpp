// SPDX-License-Identifier: MIT
// The video services over the screen model, without a terminal: the test is built from the
// services' and the model's sources and is itself the session (platform/session.h), so the
// services run against a screen the test controls and the test sees which of them would
// take the terminal.
#include "console/platform.h"
#include "platform/session.h"
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

using namespace conhue;

namespace {
// Atomic: the drawing threads test calls the services from several threads.
std::atomic<int> present_calls{0};
std::atomic<int> terminal_takes{0}; // calls that would take the terminal

// The process's screen, looked at by the test between service calls.
TextScreen &model() {
    return const_cast<TextScreen &>(screen_without_lock(shared_screen()));
}

bool change_signalled() {
    pollfd signal = {change_signal_fd(), POLLIN, 0};
    const bool raised = poll(&signal, 1, 0) == 1;
    clear_change_signal();
    return raised;
}
} // namespace

// The session's gate (session.h) is never set here: every service reaches these.
namespace conhue {
SharedScreen &session_screen_for_query_slowly() {
    return shared_screen();
}
SharedScreen &session_screen_for_change_slowly() {
    ++terminal_takes;
    return shared_screen();
}
void session_present(bool) {
    ++present_calls;
}
// Nothing is captured here (the capture's hints say so), so these are never reached.
bool capture_output_may_wait_slowly() {
    return false;
}
void session_put_waiting_output_first() {}
} // namespace conhue

namespace {

constexpr UCHAR SENTINEL = 0xAB;

class VioServices : public ::testing::Test {
  protected:
    void SetUp() override {
        // Through a guard, which also leaves the cursor where the cursor queries read it.
        ScreenGuard screen(shared_screen());
        TextScreen &fresh = screen.quiet_change();
        fresh = TextScreen{};
        ASSERT_TRUE(screen_set_text_mode(fresh, 80, 25));
        screen_mark_clean(fresh);
        present_calls = 0;
        terminal_takes = 0;
    }
    // Services only change the model; the terminal is brought up to date elsewhere.
    void TearDown() override { EXPECT_EQ(present_calls, 0); }

    static VIOMODEINFO query(USHORT cb) {
        VIOMODEINFO mode;
        std::memset(&mode, SENTINEL, sizeof mode);
        mode.cb = cb;
        EXPECT_EQ(VioGetMode(&mode, 0), 0) << "cb " << cb;
        return mode;
    }
};

TEST_F(VioServices, GetModeReportsTheTextMode) {
    const VIOMODEINFO mode = query(sizeof(VIOMODEINFO));
    EXPECT_EQ(mode.cb, 34);
    EXPECT_EQ(mode.fbType & VGMT_GRAPHICS, 0);
    EXPECT_EQ(mode.color, 4);
    EXPECT_EQ(mode.col, 80);
    EXPECT_EQ(mode.row, 25);
    EXPECT_EQ(mode.vres, 400) << "a cell of 16 scan lines";
    EXPECT_EQ(mode.hres, 640);
}

TEST_F(VioServices, GetModeFillsNoMoreThanCbBytes) {
    const struct {
        USHORT cb;
        size_t filled; // bytes of the record written, the length field included
    } cases[] = {{3, 3}, {8, 8}, {12, 12}, {14, 14}, {34, 34}, {200, 34}};
    for (const auto &test : cases) {
        const VIOMODEINFO mode = query(test.cb);
        const auto *bytes = reinterpret_cast<const UCHAR *>(&mode);
        const auto *truth = reinterpret_cast<const UCHAR *>(&model().mode);
        EXPECT_EQ(mode.cb, test.cb) << "the length field is the caller's";
        for (size_t i = sizeof mode.cb; i < sizeof mode; ++i) {
            const UCHAR expected = i < test.filled ? truth[i] : SENTINEL;
            EXPECT_EQ(bytes[i], expected) << "cb " << test.cb << ", byte " << i;
        }
    }
}

// A program's start-up asks for the mode, the cursor's place and the cell under it before
// main: answered from the model, so that a program that only prints its usage runs off a
// terminal. Everything that changes what is shown takes the terminal.
TEST_F(VioServices, OnlyServicesThatChangeTheScreenTakeTheTerminal) {
    VIOMODEINFO mode{};
    mode.cb = sizeof mode;
    USHORT row = 0, col = 0;
    UCHAR cells[4] = {};
    USHORT length = sizeof cells;
    arm_change_signal(true);
    change_signalled();
    ASSERT_EQ(VioGetMode(&mode, 0), 0);
    ASSERT_EQ(VioGetCurPos(&row, &col, 0), 0);
    ASSERT_EQ(VioReadCellStr(cells, &length, row, col, 0), 0);
    EXPECT_EQ(terminal_takes, 0) << "a service that only reports took the terminal";
    EXPECT_FALSE(change_signalled()) << "a service that only reports woke the frame thread";

    const UCHAR cell[] = {'x', 0x1E};
    VIOCURSORINFO shape{14, 15, 1, 0};
    VIOMODEINFO wanted{};
    wanted.cb = 8;
    wanted.fbType = 1;
    wanted.color = 4;
    wanted.col = 80;
    wanted.row = 25;
    const struct {
        const char *name;
        std::function<USHORT()> call;
    } changes[] = {
        {"VioWrtCharStrAtt", [&] { return VioWrtCharStrAtt("x", 1, 0, 0, &cell[1], 0); }},
        {"VioWrtNCell", [&] { return VioWrtNCell(cell, 1, 0, 0, 0); }},
        {"VioScrollUp", [&] { return VioScrollUp(0, 0, 24, 79, 1, cell, 0); }},
        {"VioScrollDn", [&] { return VioScrollDn(0, 0, 24, 79, 1, cell, 0); }},
        {"VioSetCurPos", [&] { return VioSetCurPos(1, 1, 0); }},
        {"VioSetCurType", [&] { return VioSetCurType(&shape, 0); }},
        {"VioSetMode", [&] { return VioSetMode(&wanted, 0); }},
    };
    for (const auto &change : changes) {
        terminal_takes = 0;
        EXPECT_EQ(change.call(), 0) << change.name;
        EXPECT_EQ(terminal_takes, 1) << change.name << " did not take the terminal";
        EXPECT_TRUE(change_signalled()) << change.name << " did not wake the frame thread";
    }
    arm_change_signal(false);
}

// A handler that interrupted a service and calls another one must not wait for the screen
// its own thread holds: a change is refused and changes nothing.
TEST_F(VioServices, ServiceCalledWhileItsThreadHoldsTheScreenIsRefused) {
    const UCHAR attribute = 0x1E;
    USHORT row = 0, col = 0;
    {
        ScreenGuard held(shared_screen());
        EXPECT_EQ(VioWrtCharStrAtt("x", 1, 0, 0, &attribute, 0), CONHUE_ERROR_VIO_BUSY);
        // The cursor's place needs no lock: it is answered.
        EXPECT_EQ(VioGetCurPos(&row, &col, 0), 0);
    }
    EXPECT_EQ(screen_cell(model(), 0, 0).glyph, ' ');
    EXPECT_EQ(VioWrtCharStrAtt("x", 1, 0, 0, &attribute, 0), 0);
    EXPECT_EQ(screen_cell(model(), 0, 0).glyph, 'x');
}

TEST_F(VioServices, SetModeSetsATextModeAndResetsTheScreen) {
    const UCHAR cell[] = {'x', 0x1E};
    ASSERT_EQ(VioWrtNCell(cell, 10, 0, 0, 0), 0);
    ASSERT_EQ(VioSetCurPos(5, 5, 0), 0);
    // Only the first 8 bytes count: the rest of a longer record is ignored.
    VIOMODEINFO wanted;
    std::memset(&wanted, SENTINEL, sizeof wanted);
    wanted.cb = 8;
    wanted.fbType = 1;
    wanted.color = 4;
    wanted.col = 132;
    wanted.row = 43;
    ASSERT_EQ(VioSetMode(&wanted, 0), 0);

    const VIOMODEINFO mode = query(sizeof(VIOMODEINFO));
    EXPECT_EQ(mode.col, 132);
    EXPECT_EQ(mode.row, 43);
    EXPECT_EQ(mode.vres, 43 * 16);
    EXPECT_TRUE(model().all_changed);
    UCHAR first[2] = {};
    USHORT length = sizeof first;
    ASSERT_EQ(VioReadCellStr(first, &length, 0, 0, 0), 0);
    EXPECT_EQ(first[0], ' ');
    EXPECT_EQ(first[1], 0x07);
    USHORT row = 99, col = 99;
    ASSERT_EQ(VioGetCurPos(&row, &col, 0), 0);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
}

TEST_F(VioServices, SetModeRefusesWhatTheScreenCannotBe) {
    const struct {
        const char *name;
        USHORT cb;
        UCHAR fbType;
        USHORT col, row;
    } cases[] = {
        {"graphics", 8, 3, 80, 25},         {"graphics_only_bit", 8, 2, 80, 25},
        {"no_columns", 8, 1, 0, 25},        {"no_rows", 8, 1, 80, 0},
        {"too_wide", 8, 1, 256, 25},        {"too_tall", 8, 1, 80, 1000},
        {"record_too_short", 6, 1, 40, 25},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        VIOMODEINFO wanted{};
        wanted.cb = test.cb;
        wanted.fbType = test.fbType;
        wanted.color = 4;
        wanted.col = test.col;
        wanted.row = test.row;
        EXPECT_NE(VioSetMode(&wanted, 0), 0);
        const VIOMODEINFO mode = query(sizeof(VIOMODEINFO));
        EXPECT_EQ(mode.col, 80);
        EXPECT_EQ(mode.row, 25);
        EXPECT_FALSE(model().all_changed);
    }
}

TEST_F(VioServices, WritesReadsAndScrollsReachTheModel) {
    const UCHAR attribute = 0x1E;
    ASSERT_EQ(VioWrtCharStrAtt("Hello", 5, 24, 78, &attribute, 0), 0);
    UCHAR cells[6] = {};
    USHORT length = sizeof cells;
    ASSERT_EQ(VioReadCellStr(cells, &length, 24, 78, 0), 0);
    ASSERT_EQ(length, 4) << "two cells left before the end of the screen";
    EXPECT_EQ(cells[0], 'H');
    EXPECT_EQ(cells[1], attribute);
    EXPECT_EQ(cells[2], 'e');

    const UCHAR blank[] = {' ', 0x70};
    ASSERT_EQ(VioScrollUp(20, 0, 65535, 65535, 1, blank, 0), 0);
    EXPECT_EQ(screen_cell(model(), 23, 78).glyph, 'H');
    EXPECT_EQ(screen_cell(model(), 24, 78).attribute, 0x70);
    ASSERT_EQ(VioScrollDn(20, 0, 24, 79, 255, blank, 0), 0);
    EXPECT_EQ(screen_cell(model(), 23, 78).glyph, ' ');

    const UCHAR star[] = {'*', 0x0C};
    ASSERT_EQ(VioWrtNCell(star, 3, 0, 79, 0), 0);
    EXPECT_EQ(screen_cell(model(), 0, 79).glyph, '*');
    EXPECT_EQ(screen_cell(model(), 1, 1).glyph, '*');
    EXPECT_EQ(screen_cell(model(), 1, 2).glyph, ' ');
    EXPECT_NE(VioWrtNCell(star, 1, 25, 0, 0), 0);
}

TEST_F(VioServices, CursorPositionAndShape) {
    ASSERT_EQ(VioSetCurPos(24, 79, 0), 0);
    EXPECT_NE(VioSetCurPos(25, 0, 0), 0);
    EXPECT_NE(VioSetCurPos(0, 80, 0), 0);
    USHORT row = 0, col = 0;
    ASSERT_EQ(VioGetCurPos(&row, &col, 0), 0);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(col, 79);

    VIOCURSORINFO hidden{0, 0, 0, 0xFFFF};
    ASSERT_EQ(VioSetCurType(&hidden, 0), 0);
    EXPECT_EQ(model().cursor_shape.attr, 0xFFFF);
    VIOCURSORINFO underline{14, 15, 0, 1};
    ASSERT_EQ(VioSetCurType(&underline, 0), 0);
    EXPECT_EQ(model().cursor_shape.yStart, 14);
    EXPECT_EQ(model().cursor_shape.cEnd, 15);
    EXPECT_EQ(model().cursor_shape.attr, 1);
}

TEST_F(VioServices, MissingRecordsAndOtherHandlesAreRefused) {
    const UCHAR cell[] = {'x', 7};
    UCHAR buffer[2];
    USHORT length = 2, row = 0, col = 0;
    VIOMODEINFO mode{};
    mode.cb = sizeof mode;
    VIOCURSORINFO cursor{};
    EXPECT_NE(VioGetMode(nullptr, 0), 0);
    EXPECT_NE(VioSetMode(nullptr, 0), 0);
    EXPECT_NE(VioGetCurPos(nullptr, &col, 0), 0);
    EXPECT_NE(VioReadCellStr(buffer, nullptr, 0, 0, 0), 0);
    EXPECT_NE(VioWrtCharStrAtt("x", 1, 0, 0, nullptr, 0), 0);
    EXPECT_NE(VioWrtNCell(nullptr, 1, 0, 0, 0), 0);
    EXPECT_NE(VioScrollUp(0, 0, 24, 79, 1, nullptr, 0), 0);
    EXPECT_NE(VioScrollDn(0, 0, 24, 79, 1, nullptr, 0), 0);
    EXPECT_NE(VioSetCurType(nullptr, 0), 0);

    const HVIO other = 1;
    EXPECT_NE(VioGetMode(&mode, other), 0);
    EXPECT_NE(VioGetCurPos(&row, &col, other), 0);
    EXPECT_NE(VioSetCurPos(1, 1, other), 0);
    EXPECT_NE(VioReadCellStr(buffer, &length, 0, 0, other), 0);
    EXPECT_NE(VioWrtNCell(cell, 1, 0, 0, other), 0);
    EXPECT_NE(VioSetCurType(&cursor, other), 0);
    EXPECT_EQ(model().cursor_row, 0);
    EXPECT_EQ(screen_cell(model(), 0, 0).glyph, ' ');
}

// The cursor's place is set without the lock, and a guard held meanwhile by another thread
// folds it in and keeps it unless it moves the cursor itself or changes the mode. Fails when a
// guard stores back the place it found, losing a set made while it was held; when a mode change
// leaves a place checked against the old size where the queries read it; or when a set to the
// place the cursor has already wakes the frame thread.
TEST_F(VioServices, CursorSetWithoutTheLockAndAGuardHeldMeanwhile) {
    SharedScreen &shared = shared_screen();
    auto place = [] {
        USHORT row = 0, col = 0;
        EXPECT_EQ(VioGetCurPos(&row, &col, 0), 0);
        return std::make_pair(int{row}, int{col});
    };
    {
        ScreenGuard held(shared);
        EXPECT_EQ(screen_set_cursor_without_lock(shared, 3, 4), 0);
        EXPECT_EQ(screen_set_cursor_without_lock(shared, 25, 0), ERROR_VIO_ROW);
        EXPECT_EQ(screen_set_cursor_without_lock(shared, 0, 80), ERROR_VIO_COL);
    }
    EXPECT_EQ(place(), std::make_pair(3, 4));
    {
        ScreenGuard held(shared);
        EXPECT_EQ(held.model().cursor_row, 3) << "folded into the model when taken";
        EXPECT_EQ(screen_set_cursor_without_lock(shared, 5, 6), 0);
        screen_set_cursor(held.change(), 7, 8); // the holder moves it last
    }
    EXPECT_EQ(place(), std::make_pair(7, 8));
    // The mode change's place, 0,0, is where the holder found the cursor.
    ASSERT_EQ(VioSetCurPos(0, 0, 0), 0);
    {
        ScreenGuard held(shared);
        EXPECT_EQ(screen_set_cursor_without_lock(shared, 24, 79), 0);
        ASSERT_TRUE(screen_set_text_mode(held.change(), 40, 10));
    }
    EXPECT_EQ(place(), std::make_pair(0, 0)) << "a place from before the mode change";
    EXPECT_EQ(VioSetCurPos(9, 39, 0), 0);
    EXPECT_NE(VioSetCurPos(10, 0, 0), 0);
    EXPECT_EQ(place(), std::make_pair(9, 39));

    arm_change_signal(true);
    change_signalled();
    EXPECT_EQ(VioSetCurPos(9, 39, 0), 0);
    EXPECT_FALSE(change_signalled()) << "nothing moved";
    EXPECT_EQ(VioSetCurPos(2, 2, 0), 0);
    EXPECT_TRUE(change_signalled());
    arm_change_signal(false);
}

// Two and four threads draw at once, each on rows of its own, through the services with a
// place (string writes, cell fills) and the cursor's set and query, while another thread takes
// the screen as the frame thread does: the screen at the end holds what each wrote.
TEST_F(VioServices, DrawingThreadsEachOnItsOwnRowsLeaveWhatEachWrote) {
    constexpr int ROWS = 25;
    constexpr int COLS = 80;
    constexpr int ROUNDS = 2000;
    for (const int threads : {2, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " drawing threads");
        SetUp();
        std::atomic<bool> drawing{true};
        std::thread frames([&] {
            while (drawing.load()) {
                ScreenGuard screen(shared_screen());
                screen_mark_clean(screen.quiet_change());
            }
        });
        // Thread t owns rows t, t + threads, ...; its last round leaves its own letter and
        // attribute in every cell of them.
        auto letter = [](int thread, int round) {
            return static_cast<char>('a' + (thread + round) % 26);
        };
        auto attribute = [](int thread) {
            return static_cast<UCHAR>(0x10 * (thread + 1) + thread);
        };
        std::vector<std::thread> drawers;
        for (int t = 0; t < threads; ++t)
            drawers.emplace_back([&, t] {
                for (int round = 0; round < ROUNDS; ++round) {
                    const char glyph = letter(t, round);
                    const UCHAR attr = attribute(t);
                    for (int row = t; row < ROWS; row += threads) {
                        const USHORT col = static_cast<USHORT>(round % COLS);
                        ASSERT_EQ(
                            VioWrtCharStrAtt(&glyph, 1, static_cast<USHORT>(row), col, &attr, 0),
                            0);
                        ASSERT_EQ(VioSetCurPos(static_cast<USHORT>(row), col, 0), 0);
                        USHORT r = 0, c = 0;
                        ASSERT_EQ(VioGetCurPos(&r, &c, 0), 0);
                        ASSERT_LT(r, ROWS);
                        ASSERT_LT(c, COLS);
                        if (round == ROUNDS - 1) {
                            const UCHAR cell[] = {static_cast<UCHAR>(glyph), attr};
                            ASSERT_EQ(VioWrtNCell(cell, COLS, static_cast<USHORT>(row), 0, 0), 0);
                        }
                    }
                }
            });
        for (std::thread &drawer : drawers)
            drawer.join();
        drawing.store(false);
        frames.join();
        for (int row = 0; row < ROWS; ++row) {
            const int t = row % threads;
            for (int col = 0; col < COLS; ++col) {
                const Cell cell = screen_cell(model(), row, col);
                ASSERT_EQ(cell.glyph, static_cast<uint8_t>(letter(t, ROUNDS - 1)))
                    << "row " << row << " col " << col;
                ASSERT_EQ(cell.attribute, attribute(t)) << "row " << row << " col " << col;
            }
        }
    }
}

} // namespace
