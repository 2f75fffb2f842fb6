// SPDX-License-Identifier: MIT
// Reads terminfo descriptions through the stand-in's own reader, so that the bench and the
// program agree on what each capability says.
#include "bench/terminal_description.h"

#include "terminal/terminal_caps.h"

#include <fcntl.h>
#include <unistd.h>

using namespace conhue;

bool describe_terminal(const char *name, TerminalDescription *d) {
    // Only the description is wanted: any open descriptor will do.
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    TerminalCaps caps;
    const CapsLoad loaded = load_terminal_caps(name, nowhere, caps);
    if (nowhere >= 0)
        close(nowhere);
    if (loaded != CapsLoad::LOADED)
        return false;
    d->name = name;
    d->bce = caps.bce;
    d->cr = caps.cr;
    d->cud1 = caps.cud1;
    d->cuf1 = caps.cuf1;
    d->cub1 = caps.cub1;
    d->el = caps.el;
    d->bold = caps.bold;
    d->blink = caps.blink;
    d->sgr0 = caps.sgr0;
    d->kcud1 = key_capability("kcud1");
    d->cup = caps.cup;
    d->hpa = caps.hpa;
    d->vpa = caps.vpa;
    d->cuf = caps.cuf;
    d->cub = caps.cub;
    d->ech = caps.ech;
    d->setaf = caps.setaf;
    d->setab = caps.setab;
    d->csr = caps.csr;
    d->ind = caps.ind;
    d->dl1 = caps.dl1;
    d->il1 = caps.il1;
    return true;
}

std::string with_parameters(const std::string &cap, int first, int second) {
    return expand_capability(cap, first, second);
}
