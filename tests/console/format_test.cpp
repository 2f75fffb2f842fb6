// SPDX-License-Identifier: MIT
// The printf engine against the C library's snprintf: tables of flags, widths, precisions
// and size modifiers for every conversion, a seeded random sweep, the documented choices
// for what the C library leaves open, and the floating-point exit in a child process.
#include "console/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace conhue;

namespace {

// The helper sink: appends the characters to the std::string passed as context.
void collect(char c, int count, void *context) {
    // The count must not be negative: the cast would turn it into an enormous length.
    static_cast<std::string *>(context)->append(static_cast<size_t>(count), c);
}

// The text and the returned count are kept apart because an engine can get one right and the other
// wrong.
struct Produced {
    std::string text;
    int count;
};

bool operator==(const Produced &a, const Produced &b) {
    return a.text == b.text && a.count == b.count;
}

// Makes control and non-ASCII bytes visible in failure messages. A backslash is escaped as well,
// so a byte 0x01, shown as \x1, cannot be mistaken for literal text. The loop variable is unsigned
// so that byte 0xff shows as \xff and not as a sign-extended number.
std::string printable(const std::string &text) {
    std::ostringstream out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '\\')
            out << c;
        else
            out << "\\x" << std::hex << static_cast<int>(c) << std::dec;
    }
    return out.str();
}

// Uses up args: a caller that needs the arguments again must copy the va_list first.
Produced run_engine(const char *format, va_list args) {
    Produced result;
    result.count = format_stream(collect, &result.text, format, args);
    return result;
}

// Formats twice, because the length is unknown beforehand: the first pass only measures, the
// second fills a buffer of that size. A va_list can be walked only once, so the measuring pass
// gets its own copy.
Produced run_oracle(const char *format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A negative result is an error and not a size, so it must be caught before the buffer is
    // allocated.
    if (length < 0)
        return {"<C library error>", length};
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    vsnprintf(buffer.data(), buffer.size(), format, args);
    // The string is built from the length and not up to the first null character, so a null
    // written by %c stays in the comparison.
    return {std::string(buffer.data(), static_cast<size_t>(length)), length};
}

__attribute__((format(printf, 1, 2))) Produced engine(const char *format, ...) {
    va_list args;
    va_start(args, format);
    Produced result = run_engine(format, args);
    va_end(args);
    return result;
}

// Runs the engine and the C library on the same format and arguments.
__attribute__((format(printf, 1, 2))) ::testing::AssertionResult same(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The copy has to be taken before the engine walks args; afterwards args no longer points at
    // the first argument.
    va_copy(again, args);
    const Produced ours = run_engine(format, args);
    const Produced theirs = run_oracle(format, again);
    va_end(again);
    va_end(args);
    if (ours == theirs)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "format \"" << printable(format) << "\": engine [" << printable(ours.text) << "] "
           << ours.count << ", C library [" << printable(theirs.text) << "] " << theirs.count;
}

// Every combination of these makes the integer table.
const char *const FLAG_SETS[] = {"",   "-",  "+",  " ",  "#",  "0",   "-0",
                                 "+ ", "+0", " 0", "#0", "-#", "-+0", "+ #0"};
const char *const WIDTHS[] = {"", "1", "8", "25"};
// An empty entry means no precision, while "." and ".0" both mean zero. 22 is more than the 20
// digits of the largest 64-bit decimal number, so it forces leading zeros there.
const char *const PRECISIONS[] = {"", ".", ".0", ".1", ".5", ".22"};

// Builds 14 flag sets times 4 widths times 6 precisions, that is 336 formats for each conversion
// letter. With the modifier "hh", for example, "-0", "8", ".5" and 'd' give "<%-08.5hhd>". The
// angle brackets make padding at either end visible in a failure message.
std::vector<std::string> integer_formats(const std::string &modifier, const char *conversions) {
    std::vector<std::string> formats;
    for (const char *flags : FLAG_SETS)
        for (const char *width : WIDTHS)
            for (const char *precision : PRECISIONS)
                for (const char *c = conversions; *c != '\0'; ++c)
                    formats.push_back(std::string("<%") + flags + width + precision + modifier +
                                      *c + ">");
    return formats;
}

// T must be the type the directive reads after the default argument promotions, such as int for
// hh. The formats are built at run time, so the compiler cannot check this. The ASSERT leaves this
// helper at the first disagreement, but the caller goes on with its next modifier.
template <typename T>
void check_integers(const std::string &modifier, const char *conversions,
                    const std::vector<T> &values) {
    for (const std::string &format : integer_formats(modifier, conversions))
        for (T value : values)
            ASSERT_TRUE(same(format.c_str(), value)) << "argument " << +value;
}

const char *const SIGNED_CONVERSIONS = "di";
const char *const UNSIGNED_CONVERSIONS = "ouxX";

TEST(FormatIntegers, SignedWithEveryModifierAgreeWithTheCLibrary) {
    // hh and h read an int and then truncate it, so values out of their range are passed.
    const std::vector<int> small = {0,   1,   -1,    7,     127,    128,   -128,    -129,   255,
                                    256, 300, 32767, 32768, -32769, 70000, INT_MIN, INT_MAX};
    // 300 is 0x12c, so %hhd keeps the low byte 0x2c and prints 44, and 128 prints as -128.
    check_integers<int>("hh", SIGNED_CONVERSIONS, small);
    check_integers<int>("h", SIGNED_CONVERSIONS, small);
    check_integers<int>("", SIGNED_CONVERSIONS, small);
    check_integers<long>("l", SIGNED_CONVERSIONS, {0, 1, -1, 123456789, LONG_MIN, LONG_MAX});
    check_integers<long long>("ll", SIGNED_CONVERSIONS, {0, -1, 42, LLONG_MIN, LLONG_MAX});
    check_integers<intmax_t>("j", SIGNED_CONVERSIONS, {0, -9, INTMAX_MIN, INTMAX_MAX});
    // %zd reads the signed type of the same size as size_t, so SIZE_MAX prints as -1.
    check_integers<size_t>("z", SIGNED_CONVERSIONS, {0, 5, SIZE_MAX});
    check_integers<ptrdiff_t>("t", SIGNED_CONVERSIONS, {0, -5, PTRDIFF_MIN, PTRDIFF_MAX});
}

TEST(FormatIntegers, UnsignedWithEveryModifierAgreeWithTheCLibrary) {
    // 0x11170 has bits above both short sizes: %hx keeps 0x1170 and %hhx keeps 0x70.
    const std::vector<unsigned> small = {0,     1,     7,      8,       0x7f,    0x80,    0xff,
                                         0x100, 0x12c, 0xffff, 0x10000, 0x11170, UINT_MAX};
    check_integers<unsigned>("hh", UNSIGNED_CONVERSIONS, small);
    check_integers<unsigned>("h", UNSIGNED_CONVERSIONS, small);
    check_integers<unsigned>("", UNSIGNED_CONVERSIONS, small);
    check_integers<unsigned long>("l", UNSIGNED_CONVERSIONS, {0, 8, 0xdeadbeef, ULONG_MAX});
    check_integers<unsigned long long>("ll", UNSIGNED_CONVERSIONS, {0, 1, 64, ULLONG_MAX});
    check_integers<uintmax_t>("j", UNSIGNED_CONVERSIONS, {0, 0x1234, UINTMAX_MAX});
    check_integers<size_t>("z", UNSIGNED_CONVERSIONS, {0, 9, SIZE_MAX});
    check_integers<ptrdiff_t>("t", UNSIGNED_CONVERSIONS, {0, 9, PTRDIFF_MAX});
    check_integers<uint64_t>("ll", UNSIGNED_CONVERSIONS, {UINT64_MAX});
}

// The zero flag next to a precision is deliberate here: it must be ignored.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
TEST(FormatIntegers, StarWidthAndPrecisionComeFromTheArguments) {
    // A negative width means left justification, a negative precision means none.
    const int widths[] = {-12, -1, 0, 1, 6, 20};
    // Both negative entries must act as if no precision were given, unlike 0, which prints no
    // digits for the value 0.
    const int precisions[] = {-7, -1, 0, 2, 9};
    const int values[] = {0, 5, -5, 123456, INT_MIN};
    for (int value : values) {
        for (int width : widths) {
            EXPECT_TRUE(same("[%*d]", width, value)) << width << " " << value;
            // A negative width also cancels the zero flag: with -12 the value 5 prints as a 5
            // followed by eleven spaces.
            EXPECT_TRUE(same("[%0*d]", width, value)) << width << " " << value;
            EXPECT_TRUE(same("[%-*x]", width, static_cast<unsigned>(value))) << width;
            for (int precision : precisions) {
                EXPECT_TRUE(same("[%*.*d]", width, precision, value))
                    << width << " " << precision << " " << value;
                // The # flag guarantees octal a leading zero, so value 0 with precision 0 still
                // prints one digit here, where %d prints none.
                EXPECT_TRUE(same("[%#0*.*o]", width, precision, static_cast<unsigned>(value)))
                    << width << " " << precision << " " << value;
            }
        }
        for (int precision : precisions)
            EXPECT_TRUE(same("[%+.*d]", precision, value)) << precision << " " << value;
    }
}
#pragma GCC diagnostic pop

TEST(FormatIntegers, LongLongSpelledWithLOrQReadsALongLong) {
    // The values need all 64 bits, so a spelling read as a plain int would show in the text.
    EXPECT_TRUE(same("%Ld %qd %Lx", LLONG_MIN, LLONG_MAX, 0xfedcba9876543210ULL));
}

// Formats for the string-like conversions: flags that matter or are ignored, widths and
// precisions.
const char *const TEXT_SPECS[] = {"",   "-",   "0",    "-0",    "+ #", "1",    "3",
                                  "12", "-12", "012",  ".",     ".0",  ".2",   ".5",
                                  ".6", ".7",  "10.2", "-10.2", "10.", "-3.9", "010.6"};

TEST(FormatText, StringsAndCharactersAgreeWithTheCLibrary) {
    // With glibc a null string prints as "(null)" only if the precision admits all six characters;
    // .5, .6 and .7 in the table lie around that limit.
    const char *const strings[] = {"", "a", "hello", "hello, wide world", nullptr};
    // %c converts its int to unsigned char, so 0x141 prints as 'A' (0x41), and 0 prints a real
    // null character that counts towards the length.
    const int chars[] = {'a', ' ', 0, 0x7f, 0xff, 0x141};
    for (const char *spec : TEXT_SPECS) {
        const std::string s = std::string("<%") + spec + "s>";
        for (const char *text : strings)
            EXPECT_TRUE(same(s.c_str(), text)) << (text ? text : "null");
        const std::string c = std::string("<%") + spec + "c>";
        for (int ch : chars)
            EXPECT_TRUE(same(c.c_str(), ch)) << ch;
    }
}

TEST(FormatText, PointersAgreeWithTheCLibrary) {
    int object = 0;
    // The address of object changes from run to run, which does no harm because both formatters
    // get the same pointer.
    void *const pointers[] = {nullptr, &object, reinterpret_cast<void *>(1),
                              reinterpret_cast<void *>(UINTPTR_MAX)};
    const char *const specs[] = {"",    "-",     "+",    " ",    "#",     "0",
                                 "20",  "-20",   "020",  "+020", ".0",    ".3",
                                 ".20", "25.18", "-+25", "3",    "+ -10", " 010.4"};
    for (const char *spec : specs) {
        const std::string format = std::string("<%") + spec + "p>";
        for (void *pointer : pointers)
            EXPECT_TRUE(same(format.c_str(), pointer)) << pointer;
    }
}

TEST(FormatText, AsciiWideCharactersAgreeWithTheCLibrary) {
    // The precision of %ls counts bytes in the C library. ASCII characters take one byte each, so
    // here bytes and characters give the same cut.
    const wchar_t *const strings[] = {L"", L"x", L"wide text", nullptr};
    for (const char *spec : TEXT_SPECS) {
        const std::string s = std::string("<%") + spec + "ls>";
        for (const wchar_t *text : strings)
            EXPECT_TRUE(same(s.c_str(), text));
        const std::string c = std::string("<%") + spec + "lc>";
        // The cast gives the argument the type %lc reads from the argument list.
        EXPECT_TRUE(same(c.c_str(), static_cast<wint_t>(L'q')));
        EXPECT_TRUE(same(c.c_str(), static_cast<wint_t>(0)));
    }
}

TEST(FormatText, WideCharactersOutsideAsciiBecomeQuestionMarks) {
    // 0x80 is the first code outside ASCII and so marks the boundary. The expected text is written
    // out because the C library's conversion of these characters depends on the locale.
    const wchar_t mixed[] = {L'a', 0xe9, L'b', 0x20ac, 0x80, L'c', 0};
    EXPECT_EQ(engine("%ls", mixed).text, "a?b??c");
    // The precision counts converted characters: 'a' and the question mark make two, and the width
    // of 5 adds three spaces in front.
    EXPECT_EQ(engine("[%5.2ls]", mixed).text, "[   a?]");
    EXPECT_EQ(engine("%lc%lc%lc", static_cast<wint_t>(0xe9), WEOF, static_cast<wint_t>(L'~')).text,
              "??~");
}

TEST(FormatText, PrecisionStopsReadingAnUnterminatedArray) {
    // Under AddressSanitizer a read past either array fails the test.
    const char narrow[3] = {'a', 'b', 'c'};
    // Neither array has a terminator, so the engine has to test the precision before it looks at
    // the next element; looking first would read one past the end.
    const wchar_t wide[2] = {L'x', L'y'};
    EXPECT_EQ(engine("%.3s|%-4.2ls|", narrow, wide).text, "abc|xy  |");
    EXPECT_TRUE(same("%.3s", narrow));
}

// An empty format and flags before a percent sign are deliberate here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-zero-length"
TEST(FormatPercent, PercentSignsAndLiteralTextAgreeWithTheCLibrary) {
    EXPECT_TRUE(same(""));
    // The last byte, 0xff, is negative where char is signed and still has to pass through
    // unchanged.
    EXPECT_TRUE(same("plain text, no conversions\r\n\t\x01\xff"));
    EXPECT_TRUE(same("%%|100%%|%%%%|%d%%", 50));
    // The C library prints one percent sign whatever precedes it in the directive.
    EXPECT_TRUE(same("[%5%][%-05%]"));
}
#pragma GCC diagnostic pop

TEST(FormatCount, EveryModifierStoresTheCountSoFar) {
    const std::string long_text(300, 'z');
    signed char as_char = 0, lib_char = 0;
    short as_short = 0, lib_short = 0;
    int as_int = 0, lib_int = 0;
    long as_long = 0, lib_long = 0;
    long long as_long_long = 0, lib_long_long = 0;
    intmax_t as_max = 0, lib_max = 0;
    size_t as_size = 0, lib_size = 0;
    ptrdiff_t as_ptrdiff = 0, lib_ptrdiff = 0;
    // The count runs as follows: 300 at %hhn, 301 after the bar at %hn, 306 after %5d at %n, 309
    // after %-3c at %ln and %lln, and 310 after %% at the last three.
    const char *format = "%s%hhn|%hn%5d%n%-3c%ln%lln%%%jn%zn%tn";
    const Produced ours = engine(format, long_text.c_str(), &as_char, &as_short, 42, &as_int, 'q',
                                 &as_long, &as_long_long, &as_max, &as_size, &as_ptrdiff);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
    // A size of 0 makes snprintf store no text, but it still counts and still writes the %n
    // targets. It gets targets of its own so that the two sets can be compared.
    const int theirs =
        snprintf(nullptr, 0, format, long_text.c_str(), &lib_char, &lib_short, 42, &lib_int, 'q',
                 &lib_long, &lib_long_long, &lib_max, &lib_size, &lib_ptrdiff);
#pragma GCC diagnostic pop
    EXPECT_EQ(ours.count, theirs);
    EXPECT_EQ(as_char, lib_char); // 300 truncated to a signed char
    EXPECT_EQ(as_char, 44);
    EXPECT_EQ(as_short, lib_short);
    EXPECT_EQ(as_int, lib_int);
    EXPECT_EQ(as_int, 306);
    EXPECT_EQ(as_long, lib_long);
    EXPECT_EQ(as_long_long, lib_long_long);
    EXPECT_EQ(as_max, lib_max);
    EXPECT_EQ(as_size, lib_size);
    EXPECT_EQ(as_ptrdiff, lib_ptrdiff);
    EXPECT_EQ(as_ptrdiff, 310);
}

// The null target is deliberate here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
TEST(FormatCount, NullTargetIsSkipped) {
    // The null pointer must still be taken from the argument list: if it were left there, %d would
    // read it and not the 7. The expected result is written out because the C library may not be
    // given a null target.
    const Produced ours = engine("ab%ncd%d", static_cast<int *>(nullptr), 7);
    EXPECT_EQ(ours.text, "abcd7");
    EXPECT_EQ(ours.count, 5);
}
#pragma GCC diagnostic pop

// These formats are deliberately malformed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
TEST(FormatUndefined, DirectivePrintsAsItStandsAndConsumesNoArgument) {
    struct Case {
        const char *format;
        const char *expected;
    };
    // Each format is followed by the argument 7 for a %d after the odd directive, so
    // a directive that wrongly took an argument shows up in what the %d prints.
    const Case cases[] = {
        {"%y|%d", "%y|7"},
        {"a%-+5.3yb|%d", "a%-+5.3yb|7"},
        {"%*.*k|%d", "%*.*k|7"},
        {"%hld|%d", "%hld|7"},
        {"%'d|%d", "%'d|7"},
        {"%S%C%m|%d", "%S%C%m|7"},
        {"%d|abc%", "7|abc%"},
        {"%d|%-05", "7|%-05"},
        {"%d|%.*", "7|%.*"},
        {"%d|%ll", "7|%ll"},
        // Outside C the C library takes an argument for this `*`; %% takes none here.
        {"%*%|%d", "%|7"},
    };
    for (const Case &c : cases) {
        // Every format gets exactly one argument. In "%*.*k|%d" the stars come before the letter
        // that turns out to be no conversion, so nothing they consumed may be lost to the %d that
        // follows.
        const Produced ours = engine(c.format, 7);
        EXPECT_EQ(ours.text, c.expected) << c.format;
        // The characters of a directive printed as it stands count as output, so "%y|7" returns 4.
        EXPECT_EQ(ours.count, static_cast<int>(std::string(c.expected).size())) << c.format;
    }
}
#pragma GCC diagnostic pop

TEST(FormatLimits, PrecisionBeyondIntSaturatesInsteadOfOverflowing) {
    // Under UBSan an overflowing parse fails the test; saturated, the string prints whole.
    // The C library refuses these numbers with -1 instead.
    const Produced ours = engine("[%.99999999999s][%.4294967301s]", "abc", "de");
    // For a string the precision is only an upper limit and never pads, so a huge one leaves both
    // texts whole.
    EXPECT_EQ(ours.text, "[abc][de]");
}

// ---- Output past INT_MAX characters -------------------------------------------------------

// What the engine passes on, counted rather than kept: padding comes in one sink call, so an
// output of 2^31 characters takes a handful of calls. Only its ends are kept.
struct Tally {
    // Wider than int so that characters passed on beyond INT_MAX would be counted and not overflow
    // the tally.
    long long count = 0;
    std::string head; // the first ENDS_LENGTH characters
    std::string tail; // the last ENDS_LENGTH characters
};

// The expected heads and tails in the table below have this length and must change along with it.
const size_t ENDS_LENGTH = 8;

void tally(char c, int count, void *context) {
    Tally &t = *static_cast<Tally *>(context);
    t.count += count;
    const size_t n = static_cast<size_t>(count);
    // Takes only as many characters as the head still lacks. The head never grows past
    // ENDS_LENGTH, so the subtraction cannot wrap, and once the head is full this appends nothing.
    t.head.append(std::min(n, ENDS_LENGTH - t.head.size()), c);
    // Of one run at most the last eight characters can matter, so the tail holds sixteen at the
    // most before it is cut from the front. Eight spaces followed by one '+', for example, become
    // seven spaces and the '+'.
    t.tail.append(std::min(n, ENDS_LENGTH), c);
    if (t.tail.size() > ENDS_LENGTH)
        t.tail.erase(0, t.tail.size() - ENDS_LENGTH);
}

// On overflow the result is -1 while the tally still holds what was passed on, so the two are
// checked separately.
struct Tallied {
    int result;
    Tally passed_on;
};

__attribute__((format(printf, 1, 2))) Tallied tallied(const char *format, ...) {
    Tallied t;
    va_list args;
    va_start(args, format);
    t.result = format_stream(tally, &t.passed_on, format, args);
    va_end(args);
    return t;
}

struct OverflowCase {
    const char *what;
    // A function and not a stored argument list, since each case passes arguments of different
    // types. The lambdas capture nothing, which is what lets them convert to this pointer.
    Tallied (*run)();
    int result;
    long long passed_on;
    const char *head;
    const char *tail;
};

// These outputs pass INT_MAX on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-overflow"
// Past INT_MAX the result is -1 and exactly the first INT_MAX characters are passed on; an
// output of exactly INT_MAX characters still fits. A width over INT_MAX, given in the format
// or as INT_MIN for `*` (left-justified, 2^31 wide), overflows rather than being cut down.
TEST(FormatLimits, OutputPastIntMaxGivesMinusOneAfterTheCharactersThatFit) {
    const char *const spaces = "        ";
    // In "a%+2147483647d" the 'a' and the field make INT_MAX + 1 characters, so the final 5 is
    // lost and the tail ends in '+'. Without the 'a' the field fits exactly and ends in "+5". With
    // "%.2147483647d%s" the digits alone fill the limit, so the tail ends in 5 and the 'z' is
    // dropped.
    const OverflowCase cases[] = {
        {"star width INT_MIN after text", [] { return tallied("x%*d", INT_MIN, 1); }, -1, INT_MAX,
         "x1      ", spaces},
        {"star width INT_MIN alone", [] { return tallied("%*d", INT_MIN, 1); }, -1, INT_MAX,
         "1       ", spaces},
        {"format width past INT_MAX", [] { return tallied("%2147483648d", 5); }, -1, INT_MAX,
         spaces, spaces},
        {"width INT_MAX after a character", [] { return tallied("a%+2147483647d", 5); }, -1,
         INT_MAX, "a       ", "       +"},
        {"width INT_MAX with its sign", [] { return tallied("%+2147483647d", 5); }, INT_MAX,
         INT_MAX, spaces, "      +5"},
        {"width INT_MAX with 0x", [] { return tallied("%#*x", INT_MAX, 255u); }, INT_MAX, INT_MAX,
         spaces, "    0xff"},
        {"character after a full field", [] { return tallied("%2147483647c%c", 'q', 'r'); }, -1,
         INT_MAX, spaces, "       q"},
        {"format precision past INT_MAX", [] { return tallied("%.2147483648d", 5); }, -1, INT_MAX,
         "00000000", "00000000"},
        {"precision INT_MAX with a sign", [] { return tallied("%+.*d", INT_MAX, 5); }, -1, INT_MAX,
         "+0000000", "00000000"},
        {"text after precision INT_MAX", [] { return tallied("%.2147483647d%s", 5, "z"); }, -1,
         INT_MAX, "00000000", "00000005"},
    };
    for (const OverflowCase &c : cases) {
        const Tallied t = c.run();
        EXPECT_EQ(t.result, c.result) << c.what;
        EXPECT_EQ(t.passed_on.count, c.passed_on) << c.what;
        EXPECT_EQ(t.passed_on.head, c.head) << c.what;
        EXPECT_EQ(t.passed_on.tail, c.tail) << c.what;
    }
}

TEST(FormatLimits, NoDirectiveAfterTheOverflowIsActedOn) {
    // Neither 0, -1 nor INT_MAX, so a store of any of these through %n would show.
    const int untouched = 12345;
    int count = untouched;
    // The overflowing field stands before %n, so the engine has already passed its limit when it
    // reaches the store.
    const Tallied t = tallied("%*d%n", INT_MIN, 1, &count);
    EXPECT_EQ(t.result, -1);
    EXPECT_EQ(count, untouched);
}
#pragma GCC diagnostic pop

// ---- The seeded random sweep --------------------------------------------------------------

enum class ArgKind {
    // Directives with hh and h use Int or Unsigned as well, because a narrower argument is
    // promoted before a variadic call.
    Int,
    Long,
    LongLong,
    IntMax,
    Size,
    Ptrdiff,
    Unsigned,
    UnsignedLong,
    UnsignedLongLong,
    UnsignedMax,
    String,
    WideString,
    WideChar,
    Pointer,
    None,
};

struct RandomCase {
    std::string format;
    bool star_width;
    bool star_precision;
    // Passed as an argument only when star_width is set; a width written as digits is in the
    // format alone and leaves this at 0. The precision works the same way.
    int width;
    int precision;
    ArgKind kind;
    // Raw material for the argument: same_random casts it to the type that kind names.
    unsigned long long bits;
    // Index into RANDOM_STRINGS or RANDOM_WIDE_STRINGS; the other kinds do not use it.
    int text_index;
};

// random_case draws its index with the literal lengths 5 for this table and 4 for the wide one, so
// those numbers must follow any change in the tables.
const char *const RANDOM_STRINGS[] = {"", "x", "hello", "a somewhat longer string", nullptr};
const wchar_t *const RANDOM_WIDE_STRINGS[] = {L"", L"w", L"wide one", nullptr};

// Passes exactly the arguments the format reads, in the order it reads them: width, precision,
// value. It is a template so that the value reaches the variadic call with its own type.
template <typename T>::testing::AssertionResult same_with_stars(const RandomCase &rc, T value) {
    const char *f = rc.format.c_str();
    if (rc.star_width && rc.star_precision)
        return same(f, rc.width, rc.precision, value);
    if (rc.star_width)
        return same(f, rc.width, value);
    if (rc.star_precision)
        return same(f, rc.precision, value);
    return same(f, value);
}

::testing::AssertionResult same_random(const RandomCase &rc) {
    const unsigned long long b = rc.bits;
    // The type of a variadic argument is fixed at compile time, so each kind chosen at run time
    // needs its own call. The casts keep the low bits: all ones become -1 as an int and UINT_MAX
    // as an unsigned.
    switch (rc.kind) {
    case ArgKind::Int:
        return same_with_stars(rc, static_cast<int>(b));
    case ArgKind::Long:
        return same_with_stars(rc, static_cast<long>(b));
    case ArgKind::LongLong:
        return same_with_stars(rc, static_cast<long long>(b));
    case ArgKind::IntMax:
        return same_with_stars(rc, static_cast<intmax_t>(b));
    case ArgKind::Size:
        return same_with_stars(rc, static_cast<size_t>(b));
    case ArgKind::Ptrdiff:
        return same_with_stars(rc, static_cast<ptrdiff_t>(b));
    case ArgKind::Unsigned:
        return same_with_stars(rc, static_cast<unsigned>(b));
    case ArgKind::UnsignedLong:
        return same_with_stars(rc, static_cast<unsigned long>(b));
    case ArgKind::UnsignedLongLong:
        return same_with_stars(rc, static_cast<unsigned long long>(b));
    case ArgKind::UnsignedMax:
        return same_with_stars(rc, static_cast<uintmax_t>(b));
    case ArgKind::String:
        return same_with_stars(rc, RANDOM_STRINGS[rc.text_index]);
    case ArgKind::WideString:
        return same_with_stars(rc, RANDOM_WIDE_STRINGS[rc.text_index]);
    case ArgKind::WideChar:
        // The remainder is 0 to 0x5e, so the character lies between 0x20 and 0x7e. Outside ASCII
        // the engine prints a question mark and could not be compared with the C library.
        return same_with_stars(rc, static_cast<wint_t>(0x20 + b % 0x5f));
    case ArgKind::Pointer:
        return same_with_stars(rc, reinterpret_cast<void *>(static_cast<uintptr_t>(b)));
    case ArgKind::None:
        break;
    }
    return same(rc.format.c_str());
}

RandomCase random_case(std::mt19937_64 &rng) {
    // Gives 0 to n - 1, so n must not be 0. The standard fixes the output of mt19937_64 but not
    // that of its distributions, so taking the remainder yields the same cases with every library.
    // An added or removed draw changes all the cases after it.
    auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
    RandomCase rc = {};
    rc.format = pick(3) == 0 ? "" : "ab ";
    rc.format += '%';

    struct Conversion {
        char letter;
        // Entry i belongs to entry i of kinds. Unused places at the end are null, and the loop
        // below stops at them.
        const char *modifiers[8];
        ArgKind kinds[8];
    };
    static const Conversion conversions[] = {
        {'d',
         {"", "hh", "h", "l", "ll", "j", "z", "t"},
         {ArgKind::Int, ArgKind::Int, ArgKind::Int, ArgKind::Long, ArgKind::LongLong,
          ArgKind::IntMax, ArgKind::Size, ArgKind::Ptrdiff}},
        {'u',
         {"", "hh", "h", "l", "ll", "j", "z", "t"},
         {ArgKind::Unsigned, ArgKind::Unsigned, ArgKind::Unsigned, ArgKind::UnsignedLong,
          ArgKind::UnsignedLongLong, ArgKind::UnsignedMax, ArgKind::Size, ArgKind::Ptrdiff}},
        {'c', {"", "l"}, {ArgKind::Int, ArgKind::WideChar}},
        {'s', {"", "l"}, {ArgKind::String, ArgKind::WideString}},
        {'p', {""}, {ArgKind::Pointer}},
        {'%', {""}, {ArgKind::None}},
    };
    const Conversion &conversion = conversions[pick(std::size(conversions))];
    size_t modifier_count = 0;
    // The bound is tested first because the rows for 'd' and 'u' fill all eight places and have no
    // null to stop at.
    while (modifier_count < 8 && conversion.modifiers[modifier_count] != nullptr)
        ++modifier_count;
    const size_t which = pick(modifier_count);
    char letter = conversion.letter;
    // One row serves all letters that read the same argument types: 'd' also covers i, and 'u'
    // covers o, x and X.
    if (letter == 'd')
        letter = "di"[pick(2)];
    else if (letter == 'u')
        letter = "ouxX"[pick(4)];

    // A percent sign gets no flags, width or precision: a star there would need an argument, and
    // the engine and the C library differ on whether it takes one.
    if (letter != '%') {
        const size_t flag_count = pick(5);
        for (size_t i = 0; i < flag_count; ++i)
            rc.format += "-+ #0"[pick(5)];
        switch (pick(3)) {
        case 0:
            break;
        case 1:
            // Starts at 1 because a leading 0 would be read as the zero flag and not as a width.
            rc.format += std::to_string(1 + pick(30));
            break;
        default:
            rc.format += '*';
            rc.star_width = true;
            // Gives -30 to 30. The cast comes before the subtraction, which would otherwise wrap
            // in the unsigned size_t.
            rc.width = static_cast<int>(pick(61)) - 30;
        }
        switch (pick(4)) {
        case 0:
            break;
        case 1:
            rc.format += '.';
            rc.format += std::to_string(pick(26));
            break;
        case 2:
            rc.format += pick(2) == 0 ? "." : ".0";
            break;
        default:
            rc.format += ".*";
            rc.star_precision = true;
            // Gives -5 to 25, so some cases have a negative precision, which counts as none.
            rc.precision = static_cast<int>(pick(31)) - 5;
        }
    }
    rc.format += conversion.modifiers[which];
    rc.format += letter;
    // Text after the directive shows whether the engine resumed at the right character.
    if (pick(2) == 0)
        rc.format += " cd";
    rc.kind = conversion.kinds[which];

    // Mostly small or boundary values, where the corner cases live; some raw bits.
    static const unsigned long long specials[] = {0,
                                                  1,
                                                  ~0ULL,
                                                  0x7f,
                                                  0x80,
                                                  0xff,
                                                  0x7fff,
                                                  0x8000,
                                                  0x7fffffff,
                                                  0x80000000,
                                                  0xffffffff,
                                                  0x7fffffffffffffff,
                                                  0x8000000000000000};
    switch (pick(3)) {
    case 0:
        rc.bits = specials[pick(std::size(specials))];
        break;
    case 1:
        // Gives -1000 to 1000; the negative values become large unsigned patterns that turn
        // negative again when cast to a signed kind.
        rc.bits = static_cast<unsigned long long>(static_cast<long long>(pick(2001)) - 1000);
        break;
    default:
        // A shift of 0 to 63 spreads the values over all magnitudes, where unshifted 64-bit
        // numbers would nearly all be huge. The left operand of a shift is evaluated first in
        // C++17, so the order of the two draws is fixed.
        rc.bits = rng() >> pick(64);
    }
    rc.text_index = static_cast<int>(pick(rc.kind == ArgKind::String ? 5 : 4));
    return rc;
}

TEST(FormatRandom, SeededDirectivesAgreeWithTheCLibrary) {
    // A fixed seed makes each run test the same cases, so the case number in a failure message is
    // enough to find it again.
    const unsigned SEED = 20261216;
    const int CASES = 6000;
    std::mt19937_64 rng(SEED);
    for (int i = 0; i < CASES; ++i) {
        const RandomCase rc = random_case(rng);
        ASSERT_TRUE(same_random(rc)) << "case " << i << ": width " << rc.width << ", precision "
                                     << rc.precision << ", argument bits 0x" << std::hex << rc.bits
                                     << std::dec << ", text " << rc.text_index;
    }
}

// ---- Floating point ends the process ------------------------------------------------------

struct ChildResult {
    std::string out;
    std::string err;
    int status;
};

// Reads until every write end of the pipe is closed, or until an error, so the caller must have
// closed its own write end first.
std::string read_all(int fd) {
    std::string text;
    char buffer[256];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

void write_to_stdout(char c, int count, void *) {
    // Uses write and not stdio, so characters are in the pipe at once and do not depend on a flush
    // at exit. Status 98 keeps a failed write apart from the expected 1 and from ENGINE_RETURNED.
    for (int i = 0; i < count; ++i)
        if (write(STDOUT_FILENO, &c, 1) != 1)
            _exit(98);
}

void mark_exit_handlers() {
    // The write below leaves out the terminating null, which would otherwise end up in the
    // captured text.
    const char marker[] = "[exit handlers ran]";
    if (write(STDOUT_FILENO, marker, sizeof marker - 1) < 0)
        _exit(98);
}

// Differs from the expected status 1, so an engine that comes back from a floating-point directive
// fails the status check.
const int ENGINE_RETURNED = 99;

void stream_to_stdout(const char *format, ...) {
    va_list args;
    va_start(args, format);
    format_stream(write_to_stdout, nullptr, format, args);
    va_end(args);
}

// Runs the engine in a child whose sink writes each character to stdout, capturing the
// child's stdout and stderr and its exit status.
ChildResult run_in_child(const char *format, double value) {
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        return {"", "pipe failed", -1};
    // The child inherits a copy of any unflushed stdio data, and its exit would flush that copy
    // into the captured pipe.
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        // Once the standard descriptors refer to the pipes, the originals are surplus; closing
        // them leaves the child's stdout and stderr as its only write ends.
        close(out_pipe[0]);
        close(err_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[1]);
        // Registered in the child only. exit runs the handler and _exit does not, so the marker in
        // the output tells which way the process ended.
        atexit(mark_exit_handlers);
        stream_to_stdout(format, value, 7);
        _exit(ENGINE_RETURNED);
    }
    // Without this the parent would itself hold the pipes open for writing, and read_all would
    // never see the end of the data.
    close(out_pipe[1]);
    close(err_pipe[1]);
    ChildResult result;
    result.out = read_all(out_pipe[0]);
    result.err = read_all(err_pipe[0]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    // Waits only after both pipes are read: a child blocked on a full pipe would never end if the
    // parent waited first.
    waitpid(pid, &status, 0);
    // The exit status has a meaning only for a normal exit; a child killed by a signal gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(FormatFloatingPoint, EndsTheProcessWithTheMessageAndStatusOne) {
    // Each format has literal text on both sides of the floating-point directive and a %d at the
    // end, so any output after the exit point would show in the captured text.
    const char *const formats[] = {"abc%fdef%d", "abc%edef%d", "abc%Edef%d",
                                   "abc%gdef%d", "abc%Gdef%d", "abc%Fdef%d",
                                   "abc%adef%d", "abc%Adef%d", "abc%-+#0 12.4Lfdef%d"};
    for (const char *format : formats) {
        const ChildResult child = run_in_child(format, 1.5);
        EXPECT_EQ(child.status, 1) << format;
        EXPECT_EQ(child.err, "\r\nprintf : floating point formats not linked\r\n") << format;
        // What came before reached the sink; nothing after; exit handlers ran (exit, not
        // _exit), which the terminal stand-in relies on.
        EXPECT_EQ(child.out, "abc[exit handlers ran]") << format;
    }
}

} // namespace
