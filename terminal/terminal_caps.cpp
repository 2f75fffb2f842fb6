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

// The capabilities read into TerminalCaps, by name. Parameterised strings keep their padding
// notes until they are expanded; plain ones lose them here.
struct StringCapability {
    const char *name;
    std::string TerminalCaps::*member;
    bool parameterised;
};
constexpr bool PARAMETERISED = true;
constexpr bool PLAIN = false;
constexpr StringCapability STRING_CAPABILITIES[] = {
    {"cup", &TerminalCaps::cup, PARAMETERISED},
    {"hpa", &TerminalCaps::hpa, PARAMETERISED},
    {"vpa", &TerminalCaps::vpa, PARAMETERISED},
    {"cuf", &TerminalCaps::cuf, PARAMETERISED},
    {"cub", &TerminalCaps::cub, PARAMETERISED},
    {"ech", &TerminalCaps::ech, PARAMETERISED},
    {"ich", &TerminalCaps::ich, PARAMETERISED},
    {"setaf", &TerminalCaps::setaf, PARAMETERISED},
    {"setab", &TerminalCaps::setab, PARAMETERISED},
    {"csr", &TerminalCaps::csr, PARAMETERISED},
    {"indn", &TerminalCaps::indn, PARAMETERISED},
    {"rin", &TerminalCaps::rin, PARAMETERISED},
    {"dl", &TerminalCaps::dl, PARAMETERISED},
    {"il", &TerminalCaps::il, PARAMETERISED},
    {"clear", &TerminalCaps::clear, PLAIN},
    {"el", &TerminalCaps::el, PLAIN},
    {"cr", &TerminalCaps::cr, PLAIN},
    {"cud1", &TerminalCaps::cud1, PLAIN},
    {"cub1", &TerminalCaps::cub1, PLAIN},
    {"cuf1", &TerminalCaps::cuf1, PLAIN},
    {"home", &TerminalCaps::home, PLAIN},
    {"sgr0", &TerminalCaps::sgr0, PLAIN},
    {"bold", &TerminalCaps::bold, PLAIN},
    {"blink", &TerminalCaps::blink, PLAIN},
    {"rev", &TerminalCaps::rev, PLAIN},
    {"civis", &TerminalCaps::civis, PLAIN},
    {"cnorm", &TerminalCaps::cnorm, PLAIN},
    {"cvvis", &TerminalCaps::cvvis, PLAIN},
    {"smcup", &TerminalCaps::smcup, PLAIN},
    {"rmcup", &TerminalCaps::rmcup, PLAIN},
    {"smkx", &TerminalCaps::smkx, PLAIN},
    {"rmkx", &TerminalCaps::rmkx, PLAIN},
    {"smam", &TerminalCaps::smam, PLAIN},
    {"rmam", &TerminalCaps::rmam, PLAIN},
    {"bel", &TerminalCaps::bel, PLAIN},
    {"smir", &TerminalCaps::smir, PLAIN},
    {"rmir", &TerminalCaps::rmir, PLAIN},
    {"ich1", &TerminalCaps::ich1, PLAIN},
    {"ind", &TerminalCaps::ind, PLAIN},
    {"ri", &TerminalCaps::ri, PLAIN},
    {"dl1", &TerminalCaps::dl1, PLAIN},
    {"il1", &TerminalCaps::il1, PLAIN},
};

struct FlagCapability {
    const char *name;
    bool TerminalCaps::*member;
};
constexpr FlagCapability FLAG_CAPABILITIES[] = {
    {"bce", &TerminalCaps::bce}, {"am", &TerminalCaps::am}, {"xenl", &TerminalCaps::xenl}};

} // namespace

CapsLoad load_terminal_caps(const char *term, int fd, TerminalCaps &caps) {
    TERMINAL *previous = cur_term;
    int status = 0;
    if (setupterm(term, fd, &status) != SETUP_SUCCEEDED || status != DESCRIPTION_FOUND)
        return CapsLoad::UNKNOWN_TERMINAL;
    if (previous != nullptr && previous != cur_term)
        del_curterm(previous);

    caps = TerminalCaps{};
    for (const StringCapability &capability : STRING_CAPABILITIES)
        caps.*capability.member = capability.parameterised ? raw_capability(capability.name)
                                                           : string_capability(capability.name);
    if (caps.cup.empty())
        return CapsLoad::CANNOT_ADDRESS_CURSOR;
    for (const FlagCapability &capability : FLAG_CAPABILITIES)
        caps.*capability.member = flag_capability(capability.name);
    caps.colors = caps.setaf.empty() || caps.setab.empty() ? 0 : number_capability("colors");
    if (caps.colors > 0 && (announces_rgb() || caps.colors == DIRECT_COLOURS)) {
        const int foreground_minimum = rgb_minimum(caps.setaf);
        const int background_minimum = rgb_minimum(caps.setab);
        caps.rgb = foreground_minimum >= 0 && background_minimum >= 0;
        caps.rgb_minimum = caps.rgb ? std::max(foreground_minimum, background_minimum) : 0;
    }
    return CapsLoad::LOADED;
}

CapsLoad try_terminal_caps(const char *term, int fd) {
    TERMINAL *const previous = cur_term;
    int status = 0;
    const bool found =
        setupterm(term, fd, &status) == SETUP_SUCCEEDED && status == DESCRIPTION_FOUND;
    const bool addresses_cursor = found && !raw_capability("cup").empty();
    // setupterm hands back the current description itself when it is the one asked for.
    TERMINAL *const tried = set_curterm(previous);
    if (tried != nullptr && tried != previous)
        del_curterm(tried);
    if (!found)
        return CapsLoad::UNKNOWN_TERMINAL;
    return addresses_cursor ? CapsLoad::LOADED : CapsLoad::CANNOT_ADDRESS_CURSOR;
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
