/*
 * Compares, parses, formats and splits text byte by byte, without consulting the locale for case
 * folding or for the decimal point. The C-string functions rely on a terminator, while those given
 * a length work within it. Hex encoding and decoding are inverses over lower-case digits.
 */
#include "Runtime/Utilities/Word.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool StartsWith(const char* text, const char* prefix)
{
    // An empty prefix compares zero characters and so matches any text.
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

int CompareStringsIgnoreCase(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        // Signed bytes put 0x80 and above before ASCII: 0xC3 is -61, so against 'a' (97) the
        // result is -158. Ordered data depends on this sign.
        signed char ca = static_cast<signed char>(ToLowerAscii(*a));
        signed char cb = static_cast<signed char>(ToLowerAscii(*b));
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
}

int CompareCStrings(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        signed char ca = static_cast<signed char>(*a);
        signed char cb = static_cast<signed char>(*b);
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
}

bool EqualsIgnoreCaseAscii(const char* a, size_t aLength, const char* b, size_t bLength)
{
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i)
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i]))
            return false;
    return true;
}

EngineString IntToDecimalString(int value)
{
    // The longest int, "-2147483648", takes 11 characters and a terminator.
    char buffer[16];
    snprintf(buffer, sizeof(buffer), "%i", value);
    return EngineString(buffer);
}

int ParseLong(const char* text)
{
    if (text == nullptr)
        return 0;
    return static_cast<int>(atol(text));
}

float ParseFloatPrefix(const char* text, int* usedCount)
{
    // No exponent, leading space or "inf" is understood: "1e5" gives 1 with one character used.
    // "-2.5x" gives -2.5 with four used, and an empty text gives 0 with none used, which is how a
    // caller can tell it from a real zero.
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    double value = 0.0;
    while (*p >= '0' && *p <= '9')
    {
        value = value * 10.0 + (*p - '0');
        ++p;
    }
    if (*p == '.')
    {
        ++p;
        double weight = 0.1;
        while (*p >= '0' && *p <= '9')
        {
            value += (*p - '0') * weight;
            weight *= 0.1;
            ++p;
        }
    }
    if (usedCount != nullptr)
        *usedCount = static_cast<int>(p - text);
    return static_cast<float>(negative ? -value : value);
}

namespace
{
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

std::string EncodeHexDigits(const void* bytes, size_t byteCount)
{
    static const char kHex[] = "0123456789abcdef";
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    std::string out;
    out.reserve(byteCount * 2);
    for (size_t i = 0; i < byteCount; ++i)
    {
        out += kHex[in[i] >> 4];
        out += kHex[in[i] & 15];
    }
    return out;
}

bool DecodeHexDigits(const char* text, size_t byteCount, unsigned char* output)
{
    bool valid = true;
    bool ended = false; // a short text never reads past its terminator
    for (size_t i = 0; i < byteCount; ++i)
    {
        int digits[2] = {0, 0};
        for (int k = 0; k < 2; ++k)
        {
            // Once the terminator is seen, later digits are taken as '\0' without touching the
            // text. They count as 0 and make the result false, yet every output byte is still
            // written: "4" for two bytes gives 0x40, 0x00 and false.
            char c = ended ? '\0' : text[2 * i + k];
            ended = ended || c == '\0';
            int v = HexDigitValue(c);
            if (v < 0)
                valid = false;
            else
                digits[k] = v;
        }
        output[i] = static_cast<unsigned char>((digits[0] << 4) | digits[1]);
    }
    return valid;
}

EngineString ConcatCStrings(const char* a, const char* b)
{
    EngineString result(a);
    result += b;
    return result;
}

EngineStringList SplitString(const char* text, size_t length, char separator)
{
    EngineStringList pieces;
    size_t start = 0;
    // The loop runs one step past the last character so that the end closes the final piece like a
    // separator. The length test comes first, so text[length] is not read. "a,,b" gives "a" and
    // "b".
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || text[i] == separator)
        {
            if (i > start)
                pieces.emplace_back(text + start, i - start);
            start = i + 1;
        }
    }
    return pieces;
}
