// SPDX-License-Identifier: MIT
// Fuzzes the console's printf engine against the C library's snprintf. The input is read as
// a grammar: literal text and directives, each directive valid C (flags, a width and a
// precision written or taken from `*`, a size modifier that fits the conversion) with an
// argument of the type it reads. Two kinds of directive outside C follow the engine's own
// rules instead: an unknown conversion, and a format ending inside a directive, print as
// they stand and take no argument; the C library is given them with the percent sign
// doubled, which prints the same text.
//
// Every directive is checked in a call of its own, in its place in the output: the call
// starts with padding as wide as everything before it (so that %n sees the whole count) and
// ends with a `|%d` of a sentinel, so a directive that takes one argument too many or too
// few prints the wrong number. Outside what is checked here the engine deliberately differs
// from the C library: floating point ends the process, a wide character past ASCII prints
// as '?', `*` before `%%` takes no argument, a number past INT_MAX written in a format
// saturates, and %n with a null pointer stores nothing.
#include "console/format.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <sys/types.h>
#include <vector>

namespace {

using conhue::format_stream;

// Fields up to this wide keep every run fast; the limits past INT_MAX have tests of their own.
const int FIELD_LIMIT = 300;
const int DIRECTIVE_LIMIT = 16;
const size_t LITERAL_LIMIT = 8;
const size_t STRING_LIMIT = 40;
const wchar_t LAST_ASCII = 127;

// After each directive: the sentinel its `|%d` prints, and spare arguments that a directive
// taking too many would read instead.
const int SENTINEL = 424242;
const int SPARE = -1;

// Characters no directive starts, continues or ends with: after a percent sign they make an
// unknown conversion.
const char UNKNOWN_CONVERSIONS[] =
    "bkmrvwyBCDHIKMNORSTUVWYZ!\"$&'(),/:;<=>?@[\\]^_`{|}~\t\x01\x7f\x80\xff";
const char FLAGS[] = "-+ #0";

struct Produced {
    std::string text;
    int count;
};

void collect(char c, int count, void *context) {
    static_cast<std::string *>(context)->append(static_cast<size_t>(count), c);
}

Produced engine_output(const char *format, ...) {
    Produced result;
    va_list args;
    va_start(args, format);
    result.count = format_stream(collect, &result.text, format, args);
    va_end(args);
    return result;
}

Produced library_output(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    Produced result{"", length};
    if (length >= 0) {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        vsnprintf(buffer.data(), buffer.size(), format, args);
        result.text.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(args);
    return result;
}

typedef Produced (*Formatter)(const char *format, ...);

enum class Kind { SIGNED, UNSIGNED, CHAR, STRING, POINTER, COUNT, PERCENT, UNKNOWN, UNFINISHED };

// One directive and the literal text before it, as each side is given it.
struct Piece {
    Kind kind = Kind::PERCENT;
    std::string engine_format;
    std::string library_format;
    bool star_width = false;
    bool star_precision = false;
    int width = 0;
    int precision = -1; // the precision in effect, -1 for none
    std::string length;
    char conversion = '%';
    int before = 0; // characters produced by the pieces before this one
};

std::string printable(const std::string &text) {
    std::string out;
    char hex[8];
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

[[noreturn]] void mismatch(const Piece &piece, const Produced &ours, const Produced &theirs,
                           const char *what) {
    fprintf(stderr,
            "format engine differs from the C library (%s)\n  format  \"%s\"\n"
            "  engine  [%s] %d\n  library [%s] %d\n",
            what, printable(piece.engine_format).c_str(), printable(ours.text).c_str(), ours.count,
            printable(theirs.text).c_str(), theirs.count);
    abort();
}

void expect_same(const Piece &piece, const Produced &ours, const Produced &theirs) {
    if (ours.count != theirs.count || ours.text != theirs.text)
        mismatch(piece, ours, theirs, "output");
}

// Runs one side on a piece whose directive reads `value` after its `*` arguments.
template <typename T>
Produced run(Formatter side, const Piece &piece, const std::string &format, T value) {
    const char *f = format.c_str();
    const int before = piece.before;
    if (piece.star_width && piece.star_precision)
        return side(f, before, "", piece.width, piece.precision, value, SENTINEL, SPARE, SPARE);
    if (piece.star_width)
        return side(f, before, "", piece.width, value, SENTINEL, SPARE, SPARE);
    if (piece.star_precision)
        return side(f, before, "", piece.precision, value, SENTINEL, SPARE, SPARE);
    return side(f, before, "", value, SENTINEL, SPARE, SPARE);
}

template <typename T> Produced check_value(const Piece &piece, T value) {
    const Produced ours = run(engine_output, piece, piece.engine_format, value);
    const Produced theirs = run(library_output, piece, piece.library_format, value);
    expect_same(piece, ours, theirs);
    return theirs;
}

// %n: each side stores into a target of its own, and the two must agree.
template <typename T> Produced check_count(const Piece &piece) {
    T ours_stored = 0;
    T theirs_stored = 0;
    const Produced ours = run(engine_output, piece, piece.engine_format, &ours_stored);
    const Produced theirs = run(library_output, piece, piece.library_format, &theirs_stored);
    expect_same(piece, ours, theirs);
    if (ours_stored != theirs_stored)
        mismatch(piece, ours, theirs, "count stored by %n");
    return theirs;
}

// A directive that takes no argument.
Produced check_plain(const Piece &piece) {
    const Produced ours =
        engine_output(piece.engine_format.c_str(), piece.before, "", SENTINEL, SPARE, SPARE);
    const Produced theirs =
        library_output(piece.library_format.c_str(), piece.before, "", SENTINEL, SPARE, SPARE);
    expect_same(piece, ours, theirs);
    return theirs;
}

// Mostly the values where the corner cases live, sometimes any value at all.
template <typename T> T pick_value(FuzzedDataProvider &input) {
    const unsigned long long boundaries[] = {0,
                                             1,
                                             ~0ULL,
                                             7,
                                             8,
                                             0x7f,
                                             0x80,
                                             0xff,
                                             0x7fff,
                                             0x8000,
                                             0xffff,
                                             0x7fffffff,
                                             0x80000000,
                                             0xffffffff,
                                             0x7fffffffffffffff,
                                             0x8000000000000000};
    if (input.ConsumeBool())
        return static_cast<T>(input.PickValueInArray(boundaries));
    return input.ConsumeIntegral<T>();
}

Produced check_signed(const Piece &piece, FuzzedDataProvider &input) {
    const std::string &l = piece.length;
    if (l == "l")
        return check_value(piece, pick_value<long>(input));
    if (l == "ll" || l == "L" || l == "q")
        return check_value(piece, pick_value<long long>(input));
    if (l == "j")
        return check_value(piece, pick_value<intmax_t>(input));
    if (l == "z")
        return check_value(piece, pick_value<ssize_t>(input));
    if (l == "t")
        return check_value(piece, pick_value<ptrdiff_t>(input));
    // hh and h take an int and convert it, so any int is fair.
    return check_value(piece, pick_value<int>(input));
}

Produced check_unsigned(const Piece &piece, FuzzedDataProvider &input) {
    const std::string &l = piece.length;
    if (l == "l")
        return check_value(piece, pick_value<unsigned long>(input));
    if (l == "ll" || l == "L" || l == "q")
        return check_value(piece, pick_value<unsigned long long>(input));
    if (l == "j")
        return check_value(piece, pick_value<uintmax_t>(input));
    if (l == "z")
        return check_value(piece, pick_value<size_t>(input));
    if (l == "t")
        return check_value(piece, pick_value<ptrdiff_t>(input));
    return check_value(piece, pick_value<unsigned>(input));
}

Produced check_char(const Piece &piece, FuzzedDataProvider &input) {
    if (piece.length == "l")
        return check_value(
            piece, static_cast<wint_t>(input.ConsumeIntegralInRange<wchar_t>(0, LAST_ASCII)));
    return check_value(piece, pick_value<int>(input));
}

Produced check_string(const Piece &piece, FuzzedDataProvider &input) {
    if (input.ConsumeIntegralInRange(0, 9) == 0) {
        if (piece.length == "l")
            return check_value(piece, static_cast<const wchar_t *>(nullptr));
        return check_value(piece, static_cast<const char *>(nullptr));
    }
    const std::string text = input.ConsumeRandomLengthString(STRING_LIMIT);
    if (piece.length == "l") {
        // ASCII only: past it the engine prints '?' where the C library fails in the C locale.
        std::vector<wchar_t> wide;
        for (unsigned char c : text)
            if (c != 0)
                wide.push_back(static_cast<wchar_t>(c & LAST_ASCII));
        wide.push_back(L'\0');
        return check_value(piece, static_cast<const wchar_t *>(wide.data()));
    }
    // With a precision no longer than the text, the array ends where the precision does and
    // has no terminator, so that a read past the precision trips AddressSanitizer.
    const size_t precision = static_cast<size_t>(piece.precision);
    if (piece.precision >= 0 && precision <= text.size()) {
        std::vector<char> exact(text.begin(), text.begin() + static_cast<ptrdiff_t>(precision));
        return check_value(piece, static_cast<const char *>(exact.data()));
    }
    return check_value(piece, text.c_str());
}

Produced check_pointer(const Piece &piece, FuzzedDataProvider &input) {
    return check_value(piece, reinterpret_cast<void *>(pick_value<uintptr_t>(input)));
}

Produced check_count_directive(const Piece &piece) {
    const std::string &l = piece.length;
    if (l == "hh")
        return check_count<signed char>(piece);
    if (l == "h")
        return check_count<short>(piece);
    if (l == "l")
        return check_count<long>(piece);
    if (l == "ll")
        return check_count<long long>(piece);
    if (l == "j")
        return check_count<intmax_t>(piece);
    if (l == "z")
        return check_count<size_t>(piece);
    if (l == "t")
        return check_count<ptrdiff_t>(piece);
    return check_count<int>(piece);
}

template <size_t N>
std::string pick_length(FuzzedDataProvider &input, const char *const (&set)[N]) {
    return input.PickValueInArray(set);
}

// One character of a string constant.
template <size_t N> char pick_char(FuzzedDataProvider &input, const char (&set)[N]) {
    return set[input.ConsumeIntegralInRange<size_t>(0, N - 2)];
}

// The parts of a directive before its size modifier: flags, width, precision.
std::string field_parts(FuzzedDataProvider &input, Piece &piece, bool stars_allowed) {
    std::string parts;
    const int flag_count = input.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < flag_count; ++i)
        parts += pick_char(input, FLAGS);
    switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
        break;
    case 1:
        parts += std::to_string(input.ConsumeIntegralInRange(1, FIELD_LIMIT));
        break;
    default:
        if (stars_allowed) {
            parts += '*';
            piece.star_width = true;
            piece.width = input.ConsumeIntegralInRange(-FIELD_LIMIT, FIELD_LIMIT);
        }
    }
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
        break;
    case 1:
        parts += '.';
        piece.precision = 0;
        break;
    case 2:
        piece.precision = input.ConsumeIntegralInRange(0, FIELD_LIMIT);
        parts += '.' + std::to_string(piece.precision);
        break;
    default:
        if (stars_allowed) {
            parts += ".*";
            piece.star_precision = true;
            // A negative precision counts as none.
            piece.precision = input.ConsumeIntegralInRange(-FIELD_LIMIT / 10, FIELD_LIMIT);
        }
    }
    return parts;
}

// Builds the next piece from the input: literal text, then one directive.
Piece next_piece(FuzzedDataProvider &input, int before) {
    Piece piece;
    piece.before = before;
    std::string literal = input.ConsumeRandomLengthString(LITERAL_LIMIT);
    std::string cleaned;
    for (char c : literal)
        if (c != '%' && c != '\0')
            cleaned += c;

    static const char *const INTEGER_LENGTHS[] = {"",  "hh", "h", "l", "ll",
                                                  "j", "z",  "t", "L", "q"};
    static const char *const COUNT_LENGTHS[] = {"", "hh", "h", "l", "ll", "j", "z", "t"};
    static const char *const TEXT_LENGTHS[] = {"", "l"};
    static const Kind KINDS[] = {Kind::SIGNED,  Kind::UNSIGNED, Kind::CHAR,
                                 Kind::STRING,  Kind::POINTER,  Kind::COUNT,
                                 Kind::PERCENT, Kind::UNKNOWN,  Kind::UNFINISHED};
    piece.kind = input.PickValueInArray(KINDS);

    std::string directive = "%";
    switch (piece.kind) {
    case Kind::SIGNED:
        directive += field_parts(input, piece, true);
        piece.length = pick_length(input, INTEGER_LENGTHS);
        piece.conversion = input.ConsumeBool() ? 'd' : 'i';
        break;
    case Kind::UNSIGNED:
        directive += field_parts(input, piece, true);
        piece.length = pick_length(input, INTEGER_LENGTHS);
        piece.conversion = pick_char(input, "ouxX");
        break;
    case Kind::CHAR:
        directive += field_parts(input, piece, true);
        piece.length = pick_length(input, TEXT_LENGTHS);
        piece.conversion = 'c';
        break;
    case Kind::STRING:
        directive += field_parts(input, piece, true);
        piece.length = pick_length(input, TEXT_LENGTHS);
        piece.conversion = 's';
        break;
    case Kind::POINTER:
        directive += field_parts(input, piece, true);
        piece.conversion = 'p';
        break;
    case Kind::COUNT:
        piece.length = pick_length(input, COUNT_LENGTHS);
        piece.conversion = 'n';
        break;
    case Kind::PERCENT:
        // The C library prints one percent sign whatever flags or written numbers come first.
        directive += field_parts(input, piece, false);
        piece.conversion = '%';
        break;
    case Kind::UNKNOWN:
    case Kind::UNFINISHED: {
        // A `*` here is only text: the engine takes no argument for it.
        Piece ignored;
        directive += field_parts(input, ignored, true);
        piece.length = pick_length(input, INTEGER_LENGTHS);
        if (piece.kind == Kind::UNKNOWN)
            piece.conversion = pick_char(input, UNKNOWN_CONVERSIONS);
        break;
    }
    }
    directive += piece.length;
    if (piece.kind != Kind::UNFINISHED)
        directive += piece.conversion;

    const std::string start = "%*s" + cleaned;
    // The sentinel is left out after a format that ends inside a directive.
    const std::string end = piece.kind == Kind::UNFINISHED ? "" : "|%d";
    piece.engine_format = start + directive + end;
    if (piece.kind == Kind::UNKNOWN || piece.kind == Kind::UNFINISHED)
        piece.library_format = start + "%" + directive + end;
    else
        piece.library_format = piece.engine_format;
    return piece;
}

Produced check_piece(const Piece &piece, FuzzedDataProvider &input) {
    switch (piece.kind) {
    case Kind::SIGNED:
        return check_signed(piece, input);
    case Kind::UNSIGNED:
        return check_unsigned(piece, input);
    case Kind::CHAR:
        return check_char(piece, input);
    case Kind::STRING:
        return check_string(piece, input);
    case Kind::POINTER:
        return check_pointer(piece, input);
    case Kind::COUNT:
        return check_count_directive(piece);
    case Kind::PERCENT:
    case Kind::UNKNOWN:
    case Kind::UNFINISHED:
        break;
    }
    return check_plain(piece);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    const size_t sentinel_length = 1 + std::to_string(SENTINEL).size();
    int before = 0;
    for (int i = 0; i < DIRECTIVE_LIMIT && input.remaining_bytes() > 0; ++i) {
        const Piece piece = next_piece(input, before);
        const Produced produced = check_piece(piece, input);
        // What this piece adds to the output, without the padding and the sentinel.
        const size_t end_length = piece.kind == Kind::UNFINISHED ? 0 : sentinel_length;
        before = produced.count - static_cast<int>(end_length);
    }
    return 0;
}
