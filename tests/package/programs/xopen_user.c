// SPDX-License-Identifier: MIT
/* A user file that asks for its own POSIX level, as many do: compiled with -Werror, it fails
 * if the package's flags define a different one. */
#define _XOPEN_SOURCE 700

#include <conhue/console.h>
#include <conhue/platform.h>

#include <unistd.h>

int main(void) {
    con_printf("process %ld\n", (long)getpid());
    return 0;
}
