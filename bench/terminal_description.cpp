// Reads terminfo descriptions. The terminfo header defines a macro for every capability name,
// so it is included here and nowhere else.
#include "bench/terminal_description.h"

#include <curses.h>
#include <term.h>

namespace {

std::string capability(const char *name) {
    const char *value = tigetstr(name);
    // (char *)-1 marks a name that is not a string capability, nullptr an absent one.
    if (value == nullptr || value == reinterpret_cast<const char *>(-1))
        return "";
    return value;
}

} // namespace

bool describe_terminal(const char *name, TerminalDescription *d) {
    int error = 0;
    // Only the description is wanted: -1 is no file descriptor, so nothing is asked of a
    // terminal.
    if (setupterm(name, -1, &error) != OK)
        return false;
    d->name = name;
    d->bce = tigetflag("bce") > 0;
    d->cr = capability("cr");
    d->cud1 = capability("cud1");
    d->cuf1 = capability("cuf1");
    d->cub1 = capability("cub1");
    d->el = capability("el");
    d->bold = capability("bold");
    d->blink = capability("blink");
    d->sgr0 = capability("sgr0");
    d->kcud1 = capability("kcud1");
    d->cup = capability("cup");
    d->hpa = capability("hpa");
    d->vpa = capability("vpa");
    d->cuf = capability("cuf");
    d->cub = capability("cub");
    d->ech = capability("ech");
    d->setaf = capability("setaf");
    d->setab = capability("setab");
    del_curterm(cur_term);
    return true;
}

std::string with_parameters(const std::string &cap, int first, int second) {
    if (cap.empty())
        return "";
    const char *filled = tiparm(cap.c_str(), first, second);
    return filled != nullptr ? filled : "";
}
