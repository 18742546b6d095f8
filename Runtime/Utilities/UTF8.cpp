/*
 * Decodes UTF-8 one sequence at a time into UTF-16. The lead byte gives the sequence length, the
 * bytes are checked against the well-formed ranges, then they are summed, rebased and written as
 * one unit or a surrogate pair. The array version supplies the buffer and trims it to the count
 * produced.
 */
#include "Runtime/Utilities/UTF8.h"

namespace
{
// Trailing bytes after each lead byte; 4 and 5 stand for the obsolete five-
// and six-byte forms, which are never legal.
int TrailingBytes(unsigned char lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

// Subtracting the entry for the sequence's length removes the lead and continuation marker bits in
// one step, after the bytes are summed with 6-bit shifts. C2 80 sums to 0x3100, and taking off
// 0x3080 leaves U+0080.
const uint32_t kOffsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};
const uint32_t kReplacement = 0xFFFD;
const uint32_t kMaxBmp = 0xFFFF;
const uint32_t kMaxUtf16 = 0x10FFFF;

bool IsLegalSequence(const unsigned char* s, int length)
{
    if (length < 1 || length > 4)
        return false;
    // The second byte is left out of this loop because its range depends on the lead: E0 and F0
    // exclude overlong forms, ED surrogates, F4 values above U+10FFFF.
    for (int i = 2; i < length; ++i)
        if (s[i] < 0x80 || s[i] > 0xBF)
            return false;
    if (length >= 2)
    {
        unsigned char a = s[1];
        if (a > 0xBF)
            return false;
        switch (s[0])
        {
        case 0xE0:
            if (a < 0xA0)
                return false;
            break;
        case 0xED:
            if (a > 0x9F)
                return false;
            break;
        case 0xF0:
            if (a < 0x90)
                return false;
            break;
        case 0xF4:
            if (a > 0x8F)
                return false;
            break;
        default:
            if (a < 0x80)
                return false;
        }
    }
    // Stray continuation bytes and the overlong leads C0 and C1 fail here.
    if (s[0] >= 0x80 && s[0] < 0xC2)
        return false;
    return s[0] <= 0xF4;
}
} // namespace

bool ConvertUtf8ToUtf16(const char* utf8, size_t length, UTF16Unit* output, size_t* outCount)
{
    const unsigned char* source = reinterpret_cast<const unsigned char*>(utf8);
    const unsigned char* sourceEnd = source + length;
    UTF16Unit* target = output;
    UTF16Unit* targetEnd = output + length;

    while (source < sourceEnd)
    {
        int extra = TrailingBytes(*source);
        // Must come before the legality check, which reads extra + 1 bytes.
        if (extra >= sourceEnd - source)
            break; // incomplete at the end: stop here
        if (!IsLegalSequence(source, extra + 1))
        {
            *outCount = 0;
            return false;
        }
        uint32_t ch = 0;
        for (int i = 0; i <= extra; ++i)
        {
            ch += *source++;
            if (i < extra)
                ch <<= 6;
        }
        ch -= kOffsets[extra];

        if (target >= targetEnd)
            break;
        if (ch <= kMaxBmp)
            *target++ = UTF16Unit((ch >= 0xD800 && ch <= 0xDFFF) ? kReplacement : ch);
        else if (ch > kMaxUtf16)
            *target++ = UTF16Unit(kReplacement);
        else
        {
            if (target + 1 >= targetEnd)
                break;
            // U+1F600 becomes 0xF600 here; its high ten bits give D83D and its low ten bits DE00.
            ch -= 0x10000;
            *target++ = UTF16Unit((ch >> 10) + 0xD800);
            *target++ = UTF16Unit((ch & 0x3FF) + 0xDC00);
        }
    }
    *outCount = static_cast<size_t>(target - output);
    return true;
}

bool AssignUtf8ToUtf16Array(const char* utf8, size_t length, dynamic_array<UTF16Unit>& output)
{
    // One unit per byte is enough, since a four-byte sequence yields only two units.
    output.resize_uninitialized(length);
    size_t count = 0;
    bool ok = ConvertUtf8ToUtf16(utf8, length, output.data(), &count);
    output.resize_uninitialized(count);
    return ok;
}
