// SPDX-License-Identifier: MIT
// Lending the terminal and asking whether it can be taken: each console function is its
// platform service of our own, called once, with its answer passed back unchanged.
#include "console/console.h"
#include "tests/support/fake_platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class TerminalAccess : public ::testing::Test {
  protected:
    void SetUp() override { fake_reset(); }
};

struct LendingCase {
    const char *name;
    int (*call)();
    FakeService service;
};

const LendingCase LENDING_CASES[] = {
    {"release", con_release_terminal, FakeService::platform_release_terminal},
    {"reclaim", con_reclaim_terminal, FakeService::platform_reclaim_terminal},
};

TEST_F(TerminalAccess, LendingCallsItsServiceOnceAndPassesItsAnswerOn) {
    for (const LendingCase &c : LENDING_CASES) {
        SCOPED_TRACE(c.name);
        fake_reset();
        EXPECT_EQ(c.call(), 0);
        fake_refuse_next(c.service, 1);
        EXPECT_EQ(c.call(), -1);
        ASSERT_EQ(fake_calls().size(), 2u); // nothing else: no screen service, no key
        EXPECT_EQ(fake_calls()[0].service, c.service);
        EXPECT_EQ(fake_calls()[1].service, c.service);
    }
}

TEST_F(TerminalAccess, UsableAnswersOneAndLeavesTheReasonAlone) {
    char reason[] = "untouched";
    EXPECT_EQ(con_terminal_usable(reason, sizeof reason), 1);
    EXPECT_STREQ(reason, "untouched");
    ASSERT_EQ(fake_calls().size(), 1u);
    EXPECT_EQ(fake_calls()[0].service, FakeService::platform_terminal_usable);
    EXPECT_TRUE(fake_calls()[0].reason_given);
    EXPECT_EQ(fake_calls()[0].reason_size, static_cast<int>(sizeof reason));
}

TEST_F(TerminalAccess, RefusedGivesTheServiceReasonOrNoneWhenNoneIsAskedFor) {
    const std::string refusal = "unknown terminal type 'nosuch'";
    fake_set_terminal_refusal(refusal);

    char reason[64];
    EXPECT_EQ(con_terminal_usable(reason, sizeof reason), 0);
    EXPECT_EQ(std::string(reason), refusal);

    EXPECT_EQ(con_terminal_usable(nullptr, 0), 0);
    EXPECT_FALSE(fake_calls().back().reason_given);
    EXPECT_EQ(fake_calls().size(), 2u);
}

} // namespace
