// SPDX-License-Identifier: MIT
// The pen: attribute bytes to renditions through the colour map, and the rendition changes
// built from the description's sequences (and, where the environment announces direct
// colour, the one sequence the description cannot give).
#include "terminal/pen.h"

#include "terminal/text_attribute.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace conhue {

namespace {

// The environment's words for a terminal that shows any RGB colour.
bool announces_direct_colour(const char *colorterm) {
    return colorterm != nullptr &&
           (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

enum class Layer { FOREGROUND, BACKGROUND };

// The direct-colour form (SGR 38;2;r;g;b, 48;2;r;g;b) that terminals which show any RGB colour
// read. The one sequence not taken from the terminal's description: the descriptions people
// use say 256 colours and their setaf and setab know only the palette, while whether the
// terminal reads this form is a convention of the environment (COLORTERM), not of terminfo.
std::string direct_colour_form(Layer layer, int rgb) {
    constexpr int CHANNEL = 0xFF;
    return std::string("\033[") + (layer == Layer::FOREGROUND ? "38" : "48") + ";2;" +
           std::to_string((rgb >> 16) & CHANNEL) + ";" + std::to_string((rgb >> 8) & CHANNEL) +
           ";" + std::to_string(rgb & CHANNEL) + "m";
}

// The numbers given so far to palette colours (and to the few direct values as small), by
// value, or -1: the pen is set up at every reset, and most colours are these.
constexpr int LOOKED_UP_VALUES = 256;
using SmallValueNumbers = std::array<int16_t, LOOKED_UP_VALUES>;

// The number the pen gives a terminal colour not numbered yet, or a large one.
int16_t new_colour_number(Pen &pen, SmallValueNumbers &small, int value) {
    const bool is_small = value >= 0 && value < LOOKED_UP_VALUES;
    if (!is_small) {
        const auto found = std::find(pen.colours.begin(), pen.colours.end(), value);
        if (found != pen.colours.end())
            return static_cast<int16_t>(found - pen.colours.begin());
    }
    pen.colours.push_back(value);
    const int16_t number = static_cast<int16_t>(pen.colours.size() - 1);
    if (is_small)
        small[static_cast<size_t>(value)] = number;
    return number;
}

// The number the pen gives a terminal colour, numbering it when new.
inline int16_t colour_number(Pen &pen, SmallValueNumbers &small, int value) {
    if (value >= 0 && value < LOOKED_UP_VALUES && small[static_cast<size_t>(value)] >= 0)
        return small[static_cast<size_t>(value)];
    return new_colour_number(pen, small, value);
}

// The bytes that make colour `number` the foreground or the background, worked out once.
const std::string &colour_sequence(Pen &pen, Layer layer, int16_t number) {
    std::vector<std::string> &sequences =
        layer == Layer::FOREGROUND ? pen.foreground : pen.background;
    const size_t slot = static_cast<size_t>(number);
    std::string &sequence = sequences[slot];
    if (sequence.empty()) {
        const int value = pen.colours[slot];
        if (pen.rgb_from_environment)
            sequence = direct_colour_form(layer, value);
        else
            sequence = expand_capability(
                layer == Layer::FOREGROUND ? pen.caps->setaf : pen.caps->setab, value);
    }
    return sequence;
}

// Where the parameters of a rendition sequence start: the sequence ends in 'm' after a run
// of digits and ';' that follows a prefix of its own. 0 when it has no such form.
size_t parameters_start(const std::string &sequence) {
    if (sequence.size() < 2 || sequence.back() != 'm')
        return 0;
    size_t start = sequence.size() - 1;
    while (start > 0 && (std::isdigit(static_cast<unsigned char>(sequence[start - 1])) != 0 ||
                         sequence[start - 1] == ';'))
        --start;
    return start == sequence.size() - 1 ? 0 : start;
}

// Writes the pieces of a rendition change one after the other, neighbours with the same
// prefix as one sequence with their parameters joined by ';'. Streamed: a sequence's final
// byte is written only once it is known that no neighbour joins it, so nothing is gathered
// and nothing allocated.
void write_joined(const std::string *const *pieces, size_t count, PenOutput output, void *context) {
    const std::string *open = nullptr; // written but its final byte
    size_t open_start = 0;
    auto close_open = [&] {
        if (open != nullptr)
            output(context, &open->back(), 1);
        open = nullptr;
    };
    for (size_t i = 0; i < count; ++i) {
        const std::string *piece = pieces[i];
        if (piece->empty())
            continue;
        const size_t start = parameters_start(*piece);
        if (start != 0 && open != nullptr && open_start == start &&
            open->compare(0, start, *piece, 0, start) == 0) {
            output(context, ";", 1);
            output(context, piece->data() + start, piece->size() - start - 1);
            continue;
        }
        close_open();
        if (start == 0) {
            output(context, piece->data(), piece->size());
            continue;
        }
        output(context, piece->data(), piece->size() - 1);
        open = piece;
        open_start = start;
    }
    close_open();
}

void append_to_string(void *context, const char *bytes, size_t length) {
    static_cast<std::string *>(context)->append(bytes, length);
}

} // namespace

ColourScheme colour_scheme_for(const TerminalCaps &caps, const char *colorterm) {
    ColourScheme scheme;
    scheme.colours = caps.colors;
    scheme.direct = caps.colors > 0 && caps.rgb;
    scheme.rgb_minimum = caps.rgb_minimum;
    scheme.can_blink = !caps.blink.empty();
    if (!scheme.direct && caps.colors >= FULL_PALETTE && announces_direct_colour(colorterm)) {
        scheme.direct = true;
        scheme.rgb_minimum = 0; // the direct-colour form has no palette indices
        scheme.rgb_from_environment = true;
    }
    return scheme;
}

void pen_set_up(Pen &pen, const TerminalCaps &caps, const ColourScheme &scheme) {
    pen.caps = &caps;
    pen.rgb_from_environment = scheme.rgb_from_environment;
    pen.colours.clear();
    SmallValueNumbers small;
    small.fill(-1);
    for (int value = 0; value < ATTRIBUTE_VALUES; ++value) {
        const uint8_t attribute = static_cast<uint8_t>(value);
        const TerminalColours colours = map_attribute(attribute, scheme);
        Rendition &rendition = pen.attributes[attribute];
        rendition = RESET_RENDITION;
        rendition.modes =
            static_cast<uint8_t>((colours.bold ? MODE_BOLD : 0) | (colours.blink ? MODE_BLINK : 0));
        if (scheme.colours > 0) {
            rendition.foreground = colour_number(pen, small, colours.foreground);
            rendition.background = colour_number(pen, small, colours.background);
        } else if ((attribute & ATTRIBUTE_BACKGROUND) != 0) {
            rendition.modes |= MODE_REVERSE; // no colours: a coloured background as reverse video
        }
    }
    pen.foreground.assign(pen.colours.size(), std::string());
    pen.background.assign(pen.colours.size(), std::string());
}

void pen_work_out_colours(Pen &pen) {
    for (size_t number = 0; number < pen.colours.size(); ++number) {
        colour_sequence(pen, Layer::FOREGROUND, static_cast<int16_t>(number));
        colour_sequence(pen, Layer::BACKGROUND, static_cast<int16_t>(number));
    }
}

void pen_change_out(Pen &pen, Rendition &current, const Rendition &wanted, bool only_background,
                    PenOutput output, void *context) {
    const TerminalCaps &caps = *pen.caps;
    Rendition next = current;
    const uint8_t modes_that_matter =
        only_background ? MODE_REVERSE : (MODE_BOLD | MODE_BLINK | MODE_REVERSE);
    const uint8_t wanted_modes = wanted.modes & modes_that_matter;
    const bool foreground_matters = !only_background;
    // Only the reset turns a mode off or gives back the terminal's own colours, and it takes
    // the colours with it.
    const bool back_to_terminal_colours =
        (foreground_matters && wanted.foreground == TERMINAL_COLOUR &&
         next.foreground != TERMINAL_COLOUR) ||
        (wanted.background == TERMINAL_COLOUR && next.background != TERMINAL_COLOUR);
    // At most: the reset, three modes, two colours.
    const std::string *pieces[6] = {};
    size_t count = 0;
    if (!next.known || (next.modes & modes_that_matter & ~wanted_modes) != 0 ||
        back_to_terminal_colours) {
        pieces[count++] = &caps.sgr0;
        next = RESET_RENDITION;
    }
    const std::pair<uint8_t, const std::string *> modes[] = {
        {MODE_BOLD, &caps.bold}, {MODE_BLINK, &caps.blink}, {MODE_REVERSE, &caps.rev}};
    for (const auto &[mode, sequence] : modes) {
        if ((wanted_modes & mode) != 0 && (next.modes & mode) == 0) {
            pieces[count++] = sequence;
            next.modes |= mode;
        }
    }
    if (foreground_matters && wanted.foreground != next.foreground) {
        pieces[count++] = &colour_sequence(pen, Layer::FOREGROUND, wanted.foreground);
        next.foreground = wanted.foreground;
    }
    if (wanted.background != next.background) {
        pieces[count++] = &colour_sequence(pen, Layer::BACKGROUND, wanted.background);
        next.background = wanted.background;
    }
    current = next;
    write_joined(pieces, count, output, context);
}

std::string pen_change(Pen &pen, Rendition &current, const Rendition &wanted,
                       bool only_background) {
    std::string out;
    pen_change_out(pen, current, wanted, only_background, append_to_string, &out);
    return out;
}

} // namespace conhue
