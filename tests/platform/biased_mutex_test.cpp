// SPDX-License-Identifier: MIT
// The screen's lock biased to its busiest thread: it keeps every other thread out while the
// owner holds it without a locked instruction, it goes to the thread that takes it most and
// to no thread that declines it, it is dropped when another thread is as busy, the exit path's
// bounded take gives up on an owner that stays inside, and where the kernel refuses its barrier
// (a seccomp filter here) it is a plain mutex that still keeps every thread out. And the
// kernel's barrier is registered before the program runs.
#include "platform/biased_mutex.h"
#include "platform/process_fence.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <linux/filter.h>
#include <linux/membarrier.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace conhue;
using namespace std::chrono_literals;

namespace {

// What the lock guards in these tests: two counts that its holder moves apart and back
// together. A holder that finds them apart shares the lock with another thread.
struct Guarded {
    BiasedMutex lock;
    long first GUARDED_BY(lock) = 0;
    long second GUARDED_BY(lock) = 0;
    std::atomic<int> overlaps{0};
};

// One take: the counts apart, a moment for another holder to show, and back together.
void take_and_count(Guarded &g) {
    MutexLock held(g.lock);
    if (g.first != g.second)
        ++g.overlaps;
    ++g.first;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    ++g.second;
}

long total(Guarded &g) {
    MutexLock held(g.lock);
    return g.first == g.second ? g.first : -1;
}

// As the frame thread: the bias declined, a take now and then.
constexpr auto FRAME_INTERVAL = 10ms;

struct Outcome {
    bool busy_thread_biased = false;
    bool dropped = false;
    long total = 0;
    int overlaps = 0;
};

// A busy thread takes the lock `busy_takes` times while a frame-like thread takes it every
// FRAME_INTERVAL and `others` more busy threads take it as often as the first.
Outcome busy_thread_and_frames(long busy_takes, int others) {
    Guarded g;
    std::atomic<bool> busy{true};
    std::atomic<int> frame_takes{0};
    std::thread frames([&] {
        BiasedMutex::decline_bias_on_this_thread();
        while (busy.load()) {
            take_and_count(g);
            ++frame_takes;
            std::this_thread::sleep_for(FRAME_INTERVAL);
        }
    });
    std::vector<std::thread> more;
    for (int i = 0; i < others; ++i)
        more.emplace_back([&] {
            for (long n = 0; n < busy_takes; ++n)
                take_and_count(g);
        });
    Outcome outcome;
    // Long enough for several frames to take the lock from the busy thread.
    const auto until = std::chrono::steady_clock::now() + 20 * FRAME_INTERVAL;
    long taken = 0;
    while (taken < busy_takes || std::chrono::steady_clock::now() < until) {
        take_and_count(g);
        ++taken;
    }
    outcome.busy_thread_biased = g.lock.biased_to_this_thread();
    for (std::thread &thread : more)
        thread.join();
    busy.store(false);
    frames.join();
    outcome.dropped = g.lock.bias_dropped();
    outcome.total = total(g) - frame_takes.load() - others * busy_takes - taken;
    outcome.overlaps = g.overlaps.load();
    return outcome;
}

// Whether this kernel offers the barrier the bias needs.
bool kernel_offers_the_barrier() {
    const long commands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    return commands >= 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0;
}

// Before anything of the test has asked for it: registered as the library was loaded, while
// the process had one thread. Fails when only the frame thread registers, which the kernel
// makes wait some 20 ms with a second thread running, while a program draws on the plain lock.
TEST(ProcessFence, IsRegisteredAsTheLibraryLoads) {
    if (!kernel_offers_the_barrier())
        GTEST_SKIP() << "the kernel has no private expedited barrier";
    EXPECT_TRUE(process_fence_ready());
}

class BiasedMutexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!process_fence_set_up())
            GTEST_SKIP() << "the kernel refuses its process-wide barrier here: no bias to test";
    }
};

constexpr long BUSY_TAKES = 200000;

TEST_F(BiasedMutexTest, GoesToTheBusyThreadAndKeepsTheFramesOut) {
    const Outcome outcome = busy_thread_and_frames(BUSY_TAKES, 0);
    EXPECT_TRUE(outcome.busy_thread_biased) << "the busy thread never got the bias";
    EXPECT_FALSE(outcome.dropped) << "a take per frame dropped the bias";
    EXPECT_EQ(outcome.total, 0) << "takes lost, or the counts left apart";
    EXPECT_EQ(outcome.overlaps, 0) << "two threads held the lock at once";
}

TEST_F(BiasedMutexTest, ASecondBusyThreadDropsItForGood) {
    const Outcome outcome = busy_thread_and_frames(BUSY_TAKES, 1);
    EXPECT_TRUE(outcome.dropped) << "every take of the second thread revoked the bias";
    EXPECT_FALSE(outcome.busy_thread_biased);
    EXPECT_EQ(outcome.total, 0);
    EXPECT_EQ(outcome.overlaps, 0);
}

TEST_F(BiasedMutexTest, AThreadThatDeclinesNeverGetsIt) {
    Guarded g;
    std::thread declining([&] {
        BiasedMutex::decline_bias_on_this_thread();
        for (int n = 0; n < 1000; ++n)
            take_and_count(g);
        EXPECT_FALSE(g.lock.biased_to_this_thread());
    });
    declining.join();
    for (int n = 0; n < 1000; ++n)
        take_and_count(g);
    EXPECT_TRUE(g.lock.biased_to_this_thread()) << "the thread that does not decline";
}

// The exit path's take: bounded while the owner stays inside, and through once it leaves.
TEST_F(BiasedMutexTest, ABoundedTakeGivesUpWhileTheOwnerStaysInside) {
    Guarded g;
    for (int n = 0; n < 1000; ++n)
        take_and_count(g);
    ASSERT_TRUE(g.lock.biased_to_this_thread());
    g.lock.lock();
    std::atomic<bool> taken{true};
    std::thread exiting([&] {
        const auto before = std::chrono::steady_clock::now();
        const bool got = g.lock.try_lock_for(50);
        if (got)
            g.lock.unlock();
        taken.store(got);
        EXPECT_LT(std::chrono::steady_clock::now() - before, 2s) << "waited without bound";
    });
    exiting.join();
    EXPECT_FALSE(taken.load()) << "taken while the owner was inside";
    g.lock.unlock();
    std::thread after([&] {
        const bool got = g.lock.try_lock_for(1000);
        if (got)
            g.lock.unlock();
        taken.store(got);
    });
    after.join();
    EXPECT_TRUE(taken.load()) << "not taken once the owner had left";
}

// Makes every membarrier call of this process fail with EPERM, as a sandbox's filter does.
bool refuse_the_kernels_barrier() {
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_membarrier, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                                 filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The child's findings, as its exit status.
enum FallbackStatus {
    FELL_BACK = 0,
    NO_FILTER = 10,
    FENCE_READY = 11,
    BIASED = 12,
    COUNTS_WRONG = 13,
};

TEST(BiasedMutexFallback, WhereTheKernelRefusesItsBarrierTheLockIsAPlainMutex) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        process_fence_reset_in_child();
        if (!refuse_the_kernels_barrier())
            _exit(NO_FILTER);
        if (process_fence_set_up())
            _exit(FENCE_READY);
        const Outcome outcome = busy_thread_and_frames(BUSY_TAKES, 0);
        if (outcome.busy_thread_biased)
            _exit(BIASED);
        _exit(outcome.total == 0 && outcome.overlaps == 0 ? FELL_BACK : COUNTS_WRONG);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == NO_FILTER)
        GTEST_SKIP() << "no seccomp filter can be set here";
    EXPECT_NE(WEXITSTATUS(status), FENCE_READY) << "the fence said ready under the filter";
    EXPECT_NE(WEXITSTATUS(status), BIASED) << "biased without the kernel's barrier";
    EXPECT_EQ(WEXITSTATUS(status), FELL_BACK);
}

} // namespace
