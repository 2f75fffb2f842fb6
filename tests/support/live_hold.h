/* SPDX-License-Identifier: MIT */
/* For the programs that tests run through LiveRun (live_run.h): where the test holds the
 * program, it blocks reading the descriptor named by LIVE_BLOCK_FD until the test writes one
 * byte there (LiveRun::release). Without the variable it goes on at once. */
#ifndef CONHUE_TESTS_LIVE_HOLD_H
#define CONHUE_TESTS_LIVE_HOLD_H

#include <stdlib.h>
#include <unistd.h>

/* Ends the program with `failed_status` when the test's end of the pipe is gone. */
static void live_block_until_released(int failed_status) {
    const char *fd_text = getenv("LIVE_BLOCK_FD");
    char released = 0;
    if (fd_text != NULL && read(atoi(fd_text), &released, 1) != 1)
        exit(failed_status);
}

#endif
