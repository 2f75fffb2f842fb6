// SPDX-License-Identifier: MIT
/* The console's printf engine: parses conversion directives and streams their output,
 * in order, to a sink. No dynamic memory and no call into the C library's
 * printf family; for a format valid in C the output agrees byte for byte with the GNU C
 * library for every conversion it supports (the format fuzz target checks it).
 *
 * Choices where the standard leaves the behaviour open, and where they part from the C
 * library:
 * - An unknown conversion character (for example `%y`, `%'d`, `%hld`) or a format ending
 *   inside a directive (`"abc%"`, `"%5"`) prints the directive exactly as it
 *   stands, from the percent sign up to and including the offending character, and
 *   consumes no argument, not even for a `*` it contains.
 * - `%lc` and `%ls` narrow each wide character: 0 to 127 pass through unchanged, anything
 *   else (including WEOF) becomes '?'. A precision of `%ls` counts these narrowed bytes.
 * - `%s` and `%ls` of a null pointer print "(null)", or nothing when a precision below 6
 *   is given; `%p` of a null pointer prints "(nil)", padded to the width like a string.
 * - `%p` of any other pointer prints like `%#lx`, honouring the `+`, space, `0` flags and a
 *   precision, as the GNU C library does.
 * - `%n` with a null pointer stores nothing instead of writing through it.
 * - `L` and `q` with an integer conversion read a long long, the argument the caller can
 *   be expected to have passed; with `c` and `s` they are ignored.
 * - When the total would not fit in an int, the result is -1, as the C library's printf
 *   gives. The first INT_MAX characters are produced and formatting stops there, so no
 *   later directive (`%n` included) is acted on and `%n` never sees a count past INT_MAX.
 * - A width or precision written in the format saturates just past INT_MAX rather than
 *   overflowing. The C library refuses such a number with -1. Here a width or a number's
 *   precision that large overflows the total, so the result is -1 as well; one that adds
 *   nothing (a string's or a character's precision, any number before `%%`) is passed over
 *   and the output printed.
 * - `%%` prints one percent sign whatever flags, width or precision come before it, as the
 *   C library does, but a `*` among them takes no argument here, where the C library takes
 *   one: `%%` takes no argument in C, and `*` before it is outside C.
 * - A floating-point conversion (`e E f F g G a A`) writes a fixed message to standard
 *   error and calls exit(1): the floating-point formatter is not part of the console, and
 *   exit (not _exit) lets the exit handlers give the terminal back and show the message.
 *   What the sink has received before that is left to the caller; nothing is flushed. */
#include "console/format.h"

#include <errno.h>
#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>
#include <wchar.h>

namespace conhue {

namespace {

const char FLOATING_POINT_MESSAGE[] = "\r\nprintf : floating point formats not linked\r\n";
const int FLOATING_POINT_EXIT_STATUS = 1;

const char NULL_STRING_TEXT[] = "(null)";
// A precision below the length of the null-string text prints nothing rather than a
// truncated "(nu".
const int NULL_STRING_LENGTH = sizeof NULL_STRING_TEXT - 1;
const char NULL_POINTER_TEXT[] = "(nil)";

// The replacement for a wide character that has no single-byte form here.
const char UNREPRESENTABLE_WIDE_CHAR = '?';
const wint_t LAST_ASCII = 127;

const long long NO_PRECISION = -1;
// Any larger width or precision gives the same output, up to the point the total overflows.
const long long FIELD_LIMIT = static_cast<long long>(INT_MAX) + 1;
const int DECIMAL = 10;
const int OCTAL = 8;
const int HEXADECIMAL = 16;

// Room for the digits of the largest integer in the smallest base (octal).
const int MAX_DIGITS = (sizeof(uintmax_t) * CHAR_BIT + 2) / 3;

enum Length {
    LENGTH_DEFAULT,
    LENGTH_CHAR,      // hh
    LENGTH_SHORT,     // h
    LENGTH_LONG,      // l
    LENGTH_LONG_LONG, // ll, and L or q with an integer conversion
    LENGTH_MAX,       // j
    LENGTH_SIZE,      // z
    LENGTH_PTRDIFF,   // t
};

// One parsed conversion directive.
struct Spec {
    bool left;  // -
    bool plus;  // +
    bool space; // ' '
    bool alt;   // #
    bool zero;  // 0
    bool width_from_argument;
    bool precision_from_argument;
    long long width;     // up to FIELD_LIMIT: `%*d` with INT_MIN asks for 2^31
    long long precision; // NO_PRECISION when absent
    Length length;
    char conversion; // '\0' when the format ended inside the directive
};

struct Output {
    FormatSink sink;
    void *context;
    int produced;
    bool overflowed; // a character did not fit in the count; nothing more is produced
};

// Passes on as many of the `count` copies as the count can still hold.
void put_repeated(Output *out, char c, long long count) {
    if (out->overflowed || count <= 0)
        return;
    const int room = INT_MAX - out->produced;
    if (count > room) {
        out->overflowed = true;
        count = room;
    }
    if (count == 0)
        return;
    out->sink(c, static_cast<int>(count), out->context);
    out->produced += static_cast<int>(count);
}

void put(Output *out, char c) {
    put_repeated(out, c, 1);
}

void put_text(Output *out, const char *text, long long count) {
    for (long long i = 0; i < count && !out->overflowed; ++i)
        put(out, text[i]);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a run of decimal digits, saturating at FIELD_LIMIT.
long long parse_number(const char **cursor) {
    long long value = 0;
    while (is_digit(**cursor)) {
        value = value * DECIMAL + (**cursor - '0');
        if (value > FIELD_LIMIT)
            value = FIELD_LIMIT;
        ++*cursor;
    }
    return value;
}

// Parses the directive after a percent sign up to and including the conversion
// character; consumes no argument. Leaves `*cursor` after the conversion character, or on
// the terminating NUL when the format ends first.
Spec parse_spec(const char **cursor) {
    Spec spec = {};
    spec.precision = NO_PRECISION;
    const char *p = *cursor;
    for (;; ++p) {
        if (*p == '-')
            spec.left = true;
        else if (*p == '+')
            spec.plus = true;
        else if (*p == ' ')
            spec.space = true;
        else if (*p == '#')
            spec.alt = true;
        else if (*p == '0')
            spec.zero = true;
        else
            break;
    }
    if (*p == '*') {
        spec.width_from_argument = true;
        ++p;
    } else {
        spec.width = parse_number(&p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            spec.precision_from_argument = true;
            ++p;
        } else {
            spec.precision = parse_number(&p);
        }
    }
    switch (*p) {
    case 'h':
        ++p;
        spec.length = LENGTH_SHORT;
        if (*p == 'h') {
            ++p;
            spec.length = LENGTH_CHAR;
        }
        break;
    case 'l':
        ++p;
        spec.length = LENGTH_LONG;
        if (*p == 'l') {
            ++p;
            spec.length = LENGTH_LONG_LONG;
        }
        break;
    case 'L':
    case 'q':
        ++p;
        spec.length = LENGTH_LONG_LONG;
        break;
    case 'j':
        ++p;
        spec.length = LENGTH_MAX;
        break;
    case 'z':
        ++p;
        spec.length = LENGTH_SIZE;
        break;
    case 't':
        ++p;
        spec.length = LENGTH_PTRDIFF;
        break;
    default:
        break;
    }
    spec.conversion = *p;
    if (*p != '\0')
        ++p;
    *cursor = p;
    return spec;
}

bool is_floating_point(char conversion) {
    switch (conversion) {
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        return true;
    default:
        return false;
    }
}

bool is_supported(char conversion) {
    switch (conversion) {
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
    case 'c':
    case 's':
    case 'p':
    case 'n':
    case '%':
        return true;
    default:
        return false;
    }
}

[[noreturn]] void end_on_floating_point() {
    const char *rest = FLOATING_POINT_MESSAGE;
    size_t left = sizeof FLOATING_POINT_MESSAGE - 1;
    while (left > 0) {
        const ssize_t written = write(STDERR_FILENO, rest, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        rest += written;
        left -= static_cast<size_t>(written);
    }
    exit(FLOATING_POINT_EXIT_STATUS);
}

// Takes `*` widths and precisions from the arguments, in the order the format names them.
void take_star_arguments(Spec *spec, va_list *args) {
    if (spec->width_from_argument) {
        const int width = va_arg(*args, int);
        spec->width = width;
        if (width < 0) {
            spec->left = true;
            // Negated in long long so that INT_MIN gives 2^31 instead of overflowing.
            spec->width = -spec->width;
        }
    }
    if (spec->precision_from_argument) {
        const int precision = va_arg(*args, int);
        spec->precision = precision < 0 ? NO_PRECISION : precision;
    }
}

intmax_t take_signed(const Spec &spec, va_list *args) {
    switch (spec.length) {
    case LENGTH_CHAR:
        return static_cast<signed char>(va_arg(*args, int));
    case LENGTH_SHORT:
        return static_cast<short>(va_arg(*args, int));
    case LENGTH_LONG:
        return va_arg(*args, long);
    case LENGTH_LONG_LONG:
        return va_arg(*args, long long);
    case LENGTH_MAX:
        return va_arg(*args, intmax_t);
    case LENGTH_SIZE:
        return static_cast<ssize_t>(va_arg(*args, size_t));
    case LENGTH_PTRDIFF:
        return va_arg(*args, ptrdiff_t);
    case LENGTH_DEFAULT:
        break;
    }
    return va_arg(*args, int);
}

uintmax_t take_unsigned(const Spec &spec, va_list *args) {
    switch (spec.length) {
    case LENGTH_CHAR:
        return static_cast<unsigned char>(va_arg(*args, unsigned));
    case LENGTH_SHORT:
        return static_cast<unsigned short>(va_arg(*args, unsigned));
    case LENGTH_LONG:
        return va_arg(*args, unsigned long);
    case LENGTH_LONG_LONG:
        return va_arg(*args, unsigned long long);
    case LENGTH_MAX:
        return va_arg(*args, uintmax_t);
    case LENGTH_SIZE:
        return va_arg(*args, size_t);
    case LENGTH_PTRDIFF:
        return static_cast<size_t>(va_arg(*args, ptrdiff_t));
    case LENGTH_DEFAULT:
        break;
    }
    return va_arg(*args, unsigned);
}

// A number's parts in output order: padding, prefix (sign and/or 0x), zeros, digits.
void put_number(Output *out, const Spec &spec, uintmax_t magnitude, const char *prefix, int base,
                bool upper_case) {
    const char *digit_set = upper_case ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[MAX_DIGITS];
    int digit_count = 0;
    // A precision of 0 prints no digits at all for the value 0.
    if (magnitude != 0 || spec.precision != 0) {
        do {
            digits[digit_count++] = digit_set[magnitude % static_cast<unsigned>(base)];
            magnitude /= static_cast<unsigned>(base);
        } while (magnitude != 0);
    }
    long long zeros = spec.precision > digit_count ? spec.precision - digit_count : 0;
    // The alternative octal form guarantees a leading zero, adding one only if needed.
    const bool starts_with_zero = zeros > 0 || (digit_count > 0 && digits[digit_count - 1] == '0');
    if (spec.alt && base == OCTAL && !starts_with_zero)
        zeros = 1;

    long long prefix_length = 0;
    while (prefix[prefix_length] != '\0')
        ++prefix_length;
    const long long body = prefix_length + zeros + digit_count;
    long long padding = spec.width > body ? spec.width - body : 0;
    // A precision or left justification turns zero padding off.
    if (spec.zero && !spec.left && spec.precision == NO_PRECISION) {
        zeros += padding;
        padding = 0;
    }

    if (!spec.left)
        put_repeated(out, ' ', padding);
    put_text(out, prefix, prefix_length);
    put_repeated(out, '0', zeros);
    while (digit_count > 0)
        put(out, digits[--digit_count]);
    if (spec.left)
        put_repeated(out, ' ', padding);
}

const char *sign_prefix(const Spec &spec, bool negative) {
    if (negative)
        return "-";
    if (spec.plus)
        return "+";
    if (spec.space)
        return " ";
    return "";
}

void put_signed(Output *out, const Spec &spec, va_list *args) {
    const intmax_t value = take_signed(spec, args);
    const bool negative = value < 0;
    // Negated in unsigned arithmetic so that the most negative value cannot overflow.
    const uintmax_t magnitude =
        negative ? 0u - static_cast<uintmax_t>(value) : static_cast<uintmax_t>(value);
    put_number(out, spec, magnitude, sign_prefix(spec, negative), DECIMAL, false);
}

void put_unsigned(Output *out, const Spec &spec, va_list *args) {
    const uintmax_t value = take_unsigned(spec, args);
    const char *prefix = "";
    int base = DECIMAL;
    if (spec.conversion == 'o') {
        base = OCTAL;
    } else if (spec.conversion == 'x' || spec.conversion == 'X') {
        base = HEXADECIMAL;
        if (spec.alt && value != 0)
            prefix = spec.conversion == 'x' ? "0x" : "0X";
    }
    put_number(out, spec, value, prefix, base, spec.conversion == 'X');
}

// Spaces before or after a field of `length` characters, to fill the width.
void put_padded_start(Output *out, const Spec &spec, long long length) {
    if (!spec.left && spec.width > length)
        put_repeated(out, ' ', spec.width - length);
}

void put_padded_end(Output *out, const Spec &spec, long long length) {
    if (spec.left && spec.width > length)
        put_repeated(out, ' ', spec.width - length);
}

void put_string(Output *out, const Spec &spec, const char *text, long long length) {
    put_padded_start(out, spec, length);
    put_text(out, text, length);
    put_padded_end(out, spec, length);
}

char narrow(wint_t wide) {
    return wide <= LAST_ASCII ? static_cast<char>(wide) : UNREPRESENTABLE_WIDE_CHAR;
}

bool is_wide(const Spec &spec) {
    return spec.length == LENGTH_LONG || spec.length == LENGTH_LONG_LONG;
}

void put_char(Output *out, const Spec &spec, va_list *args) {
    const char c =
        is_wide(spec) ? narrow(va_arg(*args, wint_t)) : static_cast<char>(va_arg(*args, int));
    put_string(out, spec, &c, 1);
}

void put_null_string(Output *out, const Spec &spec) {
    const bool fits = spec.precision == NO_PRECISION || spec.precision >= NULL_STRING_LENGTH;
    put_string(out, spec, NULL_STRING_TEXT, fits ? NULL_STRING_LENGTH : 0);
}

// Never reads past `precision` characters, so an unterminated array is safe with one.
long long bounded_length(const char *text, long long precision) {
    long long length = 0;
    while ((precision == NO_PRECISION || length < precision) && text[length] != '\0')
        ++length;
    return length;
}

long long bounded_wide_length(const wchar_t *text, long long precision) {
    long long length = 0;
    while ((precision == NO_PRECISION || length < precision) && text[length] != L'\0')
        ++length;
    return length;
}

void put_string_argument(Output *out, const Spec &spec, va_list *args) {
    if (is_wide(spec)) {
        const wchar_t *text = va_arg(*args, const wchar_t *);
        if (text == nullptr) {
            put_null_string(out, spec);
            return;
        }
        const long long length = bounded_wide_length(text, spec.precision);
        put_padded_start(out, spec, length);
        for (long long i = 0; i < length && !out->overflowed; ++i)
            put(out, narrow(static_cast<wint_t>(text[i])));
        put_padded_end(out, spec, length);
        return;
    }
    const char *text = va_arg(*args, const char *);
    if (text == nullptr) {
        put_null_string(out, spec);
        return;
    }
    put_string(out, spec, text, bounded_length(text, spec.precision));
}

void put_pointer(Output *out, const Spec &spec, va_list *args) {
    const void *pointer = va_arg(*args, void *);
    if (pointer == nullptr) {
        Spec as_string = spec;
        as_string.precision = NO_PRECISION;
        put_string(out, as_string, NULL_POINTER_TEXT, sizeof NULL_POINTER_TEXT - 1);
        return;
    }
    const char *prefix = spec.plus ? "+0x" : spec.space ? " 0x" : "0x";
    put_number(out, spec, reinterpret_cast<uintptr_t>(pointer), prefix, HEXADECIMAL, false);
}

void store_count(const Spec &spec, va_list *args, int count) {
    switch (spec.length) {
    case LENGTH_CHAR:
        if (signed char *target = va_arg(*args, signed char *))
            *target = static_cast<signed char>(count);
        return;
    case LENGTH_SHORT:
        if (short *target = va_arg(*args, short *))
            *target = static_cast<short>(count);
        return;
    case LENGTH_LONG:
        if (long *target = va_arg(*args, long *))
            *target = static_cast<long>(count);
        return;
    case LENGTH_LONG_LONG:
        if (long long *target = va_arg(*args, long long *))
            *target = count;
        return;
    case LENGTH_MAX:
        if (intmax_t *target = va_arg(*args, intmax_t *))
            *target = count;
        return;
    case LENGTH_SIZE:
        if (size_t *target = va_arg(*args, size_t *))
            *target = static_cast<size_t>(count);
        return;
    case LENGTH_PTRDIFF:
        if (ptrdiff_t *target = va_arg(*args, ptrdiff_t *))
            *target = static_cast<ptrdiff_t>(count);
        return;
    case LENGTH_DEFAULT:
        break;
    }
    if (int *target = va_arg(*args, int *))
        *target = count;
}

void put_conversion(Output *out, Spec spec, va_list *args) {
    if (spec.conversion == '%') {
        // A single percent sign whatever precedes it, and no argument even for a `*`.
        put(out, '%');
        return;
    }
    take_star_arguments(&spec, args);
    switch (spec.conversion) {
    case 'd':
    case 'i':
        put_signed(out, spec, args);
        break;
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        put_unsigned(out, spec, args);
        break;
    case 'c':
        put_char(out, spec, args);
        break;
    case 's':
        put_string_argument(out, spec, args);
        break;
    case 'p':
        put_pointer(out, spec, args);
        break;
    case 'n':
        store_count(spec, args, out->produced);
        break;
    default:
        break;
    }
}

} // namespace

int format_stream(FormatSink sink, void *context, const char *format, va_list args) {
    Output out = {sink, context, 0, false};
    va_list remaining;
    va_copy(remaining, args);
    const char *p = format;
    while (*p != '\0' && !out.overflowed) {
        if (*p != '%') {
            put(&out, *p++);
            continue;
        }
        const char *spec_start = p++;
        const Spec spec = parse_spec(&p);
        if (is_floating_point(spec.conversion))
            end_on_floating_point();
        if (is_supported(spec.conversion))
            put_conversion(&out, spec, &remaining);
        else
            put_text(&out, spec_start, p - spec_start);
    }
    va_end(remaining);
    return out.overflowed ? -1 : out.produced;
}

} // namespace conhue
