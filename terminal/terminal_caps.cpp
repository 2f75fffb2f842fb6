// SPDX-License-Identifier: MIT
// Reading a terminal's terminfo description into TerminalCaps.
#include "terminal/terminal_caps.h"

#include "terminal/terminfo_api.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace conhue {

namespace {

// setupterm's result and the status it reports for a description it found.
constexpr int SETUP_SUCCEEDED = 0;
constexpr int DESCRIPTION_FOUND = 1;

// Strings the library returns for a capability that is absent or not a string.
bool present(const char *value) {
    return value != nullptr && value != reinterpret_cast<const char *>(-1);
}

// Padding notes ("$<5>", "$<2*/>") ask for delays that no terminal emulator needs; they
// are not bytes to send.
std::string without_padding(const char *text) {
    if (std::strchr(text, '$') == nullptr)
        return std::string(text);
    std::string out;
    for (const char *p = text; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char *end = p + 2;
            while (*end != '\0' && *end != '>')
                ++end;
            if (*end == '>') {
                p = end;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

std::string string_capability(const char *name) {
    const char *value = tigetstr(name);
    return present(value) ? without_padding(value) : std::string();
}

// Parameterised strings keep their padding notes until they are expanded.
std::string raw_capability(const char *name) {
    const char *value = tigetstr(name);
    return present(value) ? std::string(value) : std::string();
}

bool flag_capability(const char *name) {
    return tigetflag(name) > 0;
}

int number_capability(const char *name) {
    const int value = tigetnum(name);
    return value > 0 ? value : 0;
}

// The RGB capability comes as a flag, a number (bits per colour) or a string.
bool announces_rgb() {
    return tigetflag("RGB") > 0 || tigetnum("RGB") > 0 || present(tigetstr("RGB"));
}

constexpr int DIRECT_COLOURS = 1 << 24;
// A colour every direct-colour description reads as RGB, its three channels told apart.
constexpr int RGB_PROBE = 0x123456;
constexpr int CHANNEL_BITS = 8;
constexpr int CHANNEL_MASK = 0xFF;

// A sequence's shape, each run of digits as '#', and the numbers of those runs (a number past
// NUMBER_LIMIT, which no channel reaches, stops growing there).
std::string number_shape(const std::string &text, std::vector<long> &numbers) {
    constexpr long NUMBER_LIMIT = 1L << 24;
    std::string shape;
    for (size_t i = 0; i < text.size();) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
            shape += text[i++];
            continue;
        }
        long number = 0;
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0; ++i)
            number = std::min(number * 10 + (text[i] - '0'), NUMBER_LIMIT);
        numbers.push_back(number);
        shape += '#';
    }
    return shape;
}

// Whether `format` sends `value` as its red, green and blue, in the shape it sends the probe.
bool sends_as_rgb(const std::string &format, const std::string &probe_shape, int value) {
    std::vector<long> numbers;
    if (number_shape(expand_capability(format, value), numbers) != probe_shape ||
        numbers.size() < 3)
        return false;
    for (int channel = 0; channel < 3; ++channel)
        if (numbers[numbers.size() - 1 - static_cast<size_t>(channel)] !=
            ((value >> (CHANNEL_BITS * channel)) & CHANNEL_MASK))
            return false;
    return true;
}

// The smallest value `format` sends as RGB: direct-colour descriptions keep the values below
// it (8, 16 or 256) for palette indices. -1 when it does not send the probe as RGB.
int rgb_minimum(const std::string &format) {
    std::vector<long> probe_numbers;
    const std::string probe_shape =
        number_shape(expand_capability(format, RGB_PROBE), probe_numbers);
    if (!sends_as_rgb(format, probe_shape, RGB_PROBE))
        return -1;
    int low = 0;
    int high = RGB_PROBE;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (sends_as_rgb(format, probe_shape, middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

} // namespace

CapsLoad load_terminal_caps(const char *term, int fd, TerminalCaps &caps) {
    TERMINAL *previous = cur_term;
    int status = 0;
    if (setupterm(term, fd, &status) != SETUP_SUCCEEDED || status != DESCRIPTION_FOUND)
        return CapsLoad::UNKNOWN_TERMINAL;
    if (previous != nullptr && previous != cur_term)
        del_curterm(previous);

    caps = TerminalCaps{};
    caps.cup = raw_capability("cup");
    if (caps.cup.empty())
        return CapsLoad::CANNOT_ADDRESS_CURSOR;
    caps.hpa = raw_capability("hpa");
    caps.vpa = raw_capability("vpa");
    caps.cuf = raw_capability("cuf");
    caps.cub = raw_capability("cub");
    caps.ech = raw_capability("ech");
    caps.ich = raw_capability("ich");
    caps.setaf = raw_capability("setaf");
    caps.setab = raw_capability("setab");
    caps.csr = raw_capability("csr");
    caps.indn = raw_capability("indn");
    caps.rin = raw_capability("rin");
    caps.dl = raw_capability("dl");
    caps.il = raw_capability("il");

    caps.clear = string_capability("clear");
    caps.el = string_capability("el");
    caps.cr = string_capability("cr");
    caps.cud1 = string_capability("cud1");
    caps.cub1 = string_capability("cub1");
    caps.cuf1 = string_capability("cuf1");
    caps.home = string_capability("home");
    caps.sgr0 = string_capability("sgr0");
    caps.bold = string_capability("bold");
    caps.blink = string_capability("blink");
    caps.rev = string_capability("rev");
    caps.civis = string_capability("civis");
    caps.cnorm = string_capability("cnorm");
    caps.cvvis = string_capability("cvvis");
    caps.smcup = string_capability("smcup");
    caps.rmcup = string_capability("rmcup");
    caps.smkx = string_capability("smkx");
    caps.rmkx = string_capability("rmkx");
    caps.smam = string_capability("smam");
    caps.rmam = string_capability("rmam");
    caps.bel = string_capability("bel");
    caps.smir = string_capability("smir");
    caps.rmir = string_capability("rmir");
    caps.ich1 = string_capability("ich1");
    caps.ind = string_capability("ind");
    caps.ri = string_capability("ri");
    caps.dl1 = string_capability("dl1");
    caps.il1 = string_capability("il1");

    caps.bce = flag_capability("bce");
    caps.am = flag_capability("am");
    caps.xenl = flag_capability("xenl");
    caps.colors = caps.setaf.empty() || caps.setab.empty() ? 0 : number_capability("colors");
    caps.pairs = number_capability("pairs");
    if (caps.colors > 0 && (announces_rgb() || caps.colors == DIRECT_COLOURS)) {
        const int foreground_minimum = rgb_minimum(caps.setaf);
        const int background_minimum = rgb_minimum(caps.setab);
        caps.rgb = foreground_minimum >= 0 && background_minimum >= 0;
        caps.rgb_minimum = caps.rgb ? std::max(foreground_minimum, background_minimum) : 0;
    }
    return CapsLoad::LOADED;
}

std::string expand_capability(const std::string &format, int p1, int p2) {
    if (format.empty())
        return std::string();
    const char *expanded = tiparm(format.c_str(), p1, p2);
    return expanded != nullptr ? without_padding(expanded) : std::string();
}

std::string key_capability(const std::string &capability) {
    return string_capability(capability.c_str());
}

} // namespace conhue
