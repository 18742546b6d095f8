/*
 * Covers string comparison and conversion, version packing, UTF-8 decoding and the tick clock,
 * mostly with tables of edge cases. Results are compared exactly, down to the value of a
 * comparison and the number of characters read, because callers can depend on more than a sign or
 * a flag. Where a function fills an output, the test first puts another value there, so a result
 * that was not written is noticed.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Utilities/EngineVersion.h"
#include "Runtime/Utilities/Ticks.h"
#include "Runtime/Utilities/UTF8.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/Tests/FileTestSupport.h"

TEST(StringCompare, IgnoreCaseFoldsOnlyAToZ)
{
    // The result is the difference of the first two bytes that differ after folding to lower case,
    // with the terminator counting as 0: "ABCD" against "abc" gives 'd' - 0, or 100. Bytes are
    // signed, so "\x80" against "a" gives -128 - 97 = -225, and "\xe9" against "\xc9" gives -23 +
    // 55 = 32 because neither is folded.
    struct Case
    {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"ABC", "abc", 0},
        {"Hello World", "hELLO wORLD", 0},
        {"[", "{", '[' - '{'}, // would be equal if every byte had bit 0x20 folded
        {"@", "`", '@' - '`'},
        {"abc", "abd", 'c' - 'd'},
        {"ab", "abc", -'c'},
        {"ABCD", "abc", 'd'},
        {"", "", 0},
        {"a\xe9", "A\xc9", int(static_cast<signed char>('\xe9')) - int(static_cast<signed char>('\xc9'))},
        {"\x80", "a", int(static_cast<signed char>('\x80')) - 'a'}, // signed bytes: negative
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareStringsIgnoreCase(c.a, c.b), c.result) << c.a << " vs " << c.b;
    EXPECT_EQ(CompareStringsIgnoreCase(EngineString("MiXeD"), TempString("mixed")), 0);
}

TEST(StringCompare, CStringsAndPrefixes)
{
    EXPECT_EQ(CompareCStrings("abc", "abc"), 0);
    EXPECT_EQ(CompareCStrings("ABC", "abc"), 'A' - 'a');
    EXPECT_EQ(CompareCStrings("ab", "abc"), -'c');
    EXPECT_LT(CompareCStrings("\xff", "a"), 0); // signed bytes
    EXPECT_TRUE(StartsWith("mainData", "main"));
    EXPECT_TRUE(StartsWith("main", ""));
    EXPECT_FALSE(StartsWith("mai", "main"));
    EXPECT_FALSE(StartsWith("Main", "main"));
    EXPECT_TRUE(EqualsIgnoreCaseAscii("ABC", 3, "abc", 3));
    EXPECT_FALSE(EqualsIgnoreCaseAscii("ABC", 3, "abcd", 4));
}

TEST(StringConvert, NumbersTextAndHex)
{
    // The smallest int is written as a subtraction because 2147483648 does not fit an int before
    // the minus is applied. Its magnitude has no positive int either, so negating it first would
    // overflow.
    EXPECT_EQ(std::string(IntToDecimalString(-2147483647 - 1).c_str()), "-2147483648");
    EXPECT_EQ(std::string(IntToDecimalString(0).c_str()), "0");
    EXPECT_EQ(ParseLong("  42xyz"), 42);
    EXPECT_EQ(ParseLong("-7"), -7);
    EXPECT_EQ(ParseLong("x"), 0);
    EXPECT_EQ(ParseLong(nullptr), 0);
    EXPECT_EQ(std::string(ConcatCStrings("Data/", "level0").c_str()), "Data/level0");

    unsigned char bytes[4] = {1, 1, 1, 1};
    // The number counts output bytes, not digits, so 2 consumes four characters.
    EXPECT_TRUE(DecodeHexDigits("ff00", 2, bytes));
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_TRUE(DecodeHexDigits("0a1b2c3d", 4, bytes));
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{0x0a, 0x1b, 0x2c, 0x3d}));
    EXPECT_FALSE(DecodeHexDigits("FFzz", 2, bytes)); // only lower-case hex
    EXPECT_FALSE(DecodeHexDigits("ab", 3, bytes));   // too short: never reads past the end
    // A failed call still writes the output: the byte decoded before the text ran out is kept and
    // the rest is zeroed.
    EXPECT_EQ(bytes[0], 0xab);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 0);

    EngineString text("MiXeD [Case] 123 \xc9");
    EngineString copy = text;
    LowerCaseAsciiInPlace(text);
    EXPECT_EQ(std::string(text.c_str()), "mixed [case] 123 \xc9");
    EXPECT_EQ(std::string(copy.c_str()), "MiXeD [Case] 123 \xc9"); // the copy is its own
}

TEST(StringConvert, ParseFloatPrefix)
{
    // Parsing stops at the first character that does not fit, so the exponent in "12.5e3" is left
    // unread and "1..2" ends at the second dot. A lone "-" has the value 0 but uses one character,
    // so a nonzero count does not prove that a digit was read.
    struct Case
    {
        const char* text;
        float value;
        int used;
    } cases[] = {
        {"1.5", 1.5f, 3},     {"-2.25xyz", -2.25f, 5}, {"+3", 3.0f, 2},   {"7.", 7.0f, 2},
        {".5", 0.5f, 2},      {"abc", 0.0f, 0},        {"", 0.0f, 0},     {"-", 0.0f, 1},
        {"12.5e3", 12.5f, 4}, {"0.001", 0.001f, 5},    {"1..2", 1.0f, 2},
    };
    for (const Case& c : cases)
    {
        int used = -1;
        EXPECT_FLOAT_EQ(ParseFloatPrefix(c.text, &used), c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
    EXPECT_FLOAT_EQ(ParseFloatPrefix("4.75"), 4.75f);
}

TEST(StaticStrings, NullTextIsReportedNotCopied)
{
    EXPECT_EQ(std::string(StaticStringFromCString("abc").c_str()), "abc");
    const char text[] = "range";
    EXPECT_EQ(std::string(StaticStringFromRange(text, text + 3).c_str()), "ran");
    EXPECT_TRUE(StaticStringFromRange(nullptr, nullptr).empty());

    ReportCapture capture;
    StaticString fromNull = StaticStringFromCString(nullptr);
    StaticString target("kept");
    // The start is null while the end is not, so no valid range exists. The target keeps its old
    // text instead of being emptied.
    StaticStringAssign(target, nullptr, text + 2);
    // Capturing ends before the checks, so their own failure messages do not land in the report.
    std::string report = capture.Stop();
    EXPECT_TRUE(fromNull.empty());
    EXPECT_EQ(std::string(target.c_str()), "kept");
    EXPECT_NE(report.find("basic_string::_S_construct NULL not valid"), std::string::npos) << report;

    StaticStringAssign(target, text, text + 5);
    EXPECT_EQ(std::string(target.c_str()), "range");
}

TEST(EngineVersion, PacksVersionTexts)
{
    // The hex digits read as decimal ones: two for the major number, one each for minor and patch,
    // one for the stage and three for the build. "3.5.7a12" becomes 03, 5, 7, 4, 012. The stage
    // digit is 2 for d, 4 for a, 6 for b and 8 for f and r; p and x give 0. A nonempty text
    // without a stage letter gets 8, so "4.2" packs like a final build.
    struct Case
    {
        const char* text;
        uint32_t packed;
    } cases[] = {
        {"4.2.2f1", 0x04228001u},   {"4", 0x04008000u},          {"4.2.2b3", 0x04226003u},  {"", 0u},
        {"3.5.7a12", 0x03574012u},  {"4.2.2d1", 0x04222001u},    {"4.2.2r5", 0x04228005u},  {"4.2.2x5", 0x04220005u},
        {"4.2.2F123", 0x04228123u}, {"4.2.2f1234", 0x04228123u}, // three build digits at most
        {"4.2", 0x04208000u},       {"4.2.", 0x04208000u},       {"10.1.0f2", 0x10108002u}, {"2.6.1p3", 0x02610003u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseEngineVersionNumber(c.text), c.packed)
            << c.text << std::hex << " got 0x" << ParseEngineVersionNumber(c.text);
    EXPECT_LT(ParseEngineVersionNumber("4.2.2a1"), ParseEngineVersionNumber("4.2.2b1"));
    // The stage digit sits above the build digits, so 0x6009 stays below 0x8001 even though 9 is
    // greater than 1.
    EXPECT_LT(ParseEngineVersionNumber("4.2.2b9"), ParseEngineVersionNumber("4.2.2f1"));
    EXPECT_EQ(ParseEngineVersionNumber(nullptr), 0u);
}

TEST(Utf8ToUtf16, ConvertsLikeTheReferenceConverter)
{
    // A sequence cut off by the end of the text is not an error: the units before it are kept. A
    // bad sequence earlier on fails the call and leaves no units, hence the "z" after most bad
    // inputs, which also ends the hex escape. For the pair, U+1F600 less 0x10000 is 0xF600; its
    // upper ten bits 0x3D give 0xD83D and its lower ten 0x200 give 0xDE00.
    struct Case
    {
        const char* name;
        std::string utf8;
        bool ok;
        std::vector<unsigned short> units;
    } cases[] = {
        {"ascii", "Hi!", true, {'H', 'i', '!'}},
        {"empty", "", true, {}},
        {"two-byte", "\xc3\xa9", true, {0x00E9}},
        {"three-byte", "\xe2\x82\xac", true, {0x20AC}},
        {"four-byte pair", "\xf0\x9f\x98\x80", true, {0xD83D, 0xDE00}},
        {"max code point", "\xf4\x8f\xbf\xbf", true, {0xDBFF, 0xDFFF}},
        {"mixed", "a\xc3\xa9\xe2\x82\xac", true, {'a', 0x00E9, 0x20AC}},
        {"embedded nul", std::string("a\0b", 3), true, {'a', 0, 'b'}},
        {"incomplete at end stops", "ab\xe2\x82", true, {'a', 'b'}},
        {"lone lead at end stops", "a\xc3", true, {'a'}},
        {"invalid lead at end counts as incomplete", "a\xff", true, {'a'}},
        {"lone continuation", "a\x80z", false, {}},
        {"overlong two-byte", "\xc0\xafz", false, {}},
        {"overlong three-byte", "\xe0\x80\xafz", false, {}},
        {"encoded surrogate", "\xed\xa0\x80z", false, {}},
        {"above U+10FFFF", "\xf4\x90\x80\x80z", false, {}},
        {"F5 lead", "\xf5\x80\x80\x80z", false, {}},
        {"five-byte form", "\xf8\x88\x80\x80\x80z", false, {}},
        {"bad continuation", "\xe2\x28\xa1z", false, {}},
        {"invalid after valid", "ok\xc3\x28zz", false, {}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<UTF16Unit> out;
        out.push_back(0x1234); // replaced, not appended to
        bool ok = AssignUtf8ToUtf16Array(c.utf8, out);
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(std::vector<unsigned short>(out.begin(), out.end()), c.units) << c.name;

        // UTF-16 needs at most one unit per UTF-8 byte, as four bytes become two units, so size()
        // units are enough. The extra one at the end is a guard that must keep its 0xAAAA.
        std::vector<UTF16Unit> raw(c.utf8.size() + 1, 0xAAAA);
        size_t count = 99;
        EXPECT_EQ(ConvertUtf8ToUtf16(c.utf8.data(), c.utf8.size(), raw.data(), &count), c.ok) << c.name;
        EXPECT_EQ(count, c.units.size()) << c.name;
        EXPECT_EQ(raw[c.utf8.size()], 0xAAAA) << c.name << ": wrote past the length";
    }
}

TEST(Ticks, MonotonicNanoseconds)
{
    EXPECT_EQ(TicksToNanoseconds(0), 0u);
    EXPECT_EQ(TicksToNanoseconds(123456789012345ull), 123456789012345ull);
    // The largest value must come through unchanged, which rules out scaling that overflows or a
    // detour through double.
    EXPECT_EQ(TicksToNanoseconds(~0ull), ~0ull);
    uint64_t a = CurrentTicks();
    uint64_t b = CurrentTicks();
    // Two reads in a row may return the same tick, so equality is allowed.
    EXPECT_LE(a, b);
    EXPECT_GT(a, 0u);
}
