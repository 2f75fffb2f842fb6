// SPDX-License-Identifier: MIT
// The library's version, as the build wrote it into the version header.
#include "console/console.h"

extern "C" const char *con_version(void) {
    return CONHUE_VERSION;
}
