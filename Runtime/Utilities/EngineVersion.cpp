/*
 * Walks a version text once from left to right and packs what it finds into four-bit fields. It
 * takes one or two major digits, one digit each for minor and patch, a release letter and up to
 * three build digits; "4.2.2f1" gives 0x04228001.
 */
#include "Runtime/Utilities/EngineVersion.h"

namespace
{
uint32_t DigitValue(char c)
{
    return (c >= '0' && c <= '9') ? uint32_t(c - '0') : 0;
}

uint32_t ReleaseType(char c)
{
    switch (c)
    {
    case 'a':
    case 'A':
        return 4;
    case 'b':
    case 'B':
        return 6;
    case 'd':
    case 'D':
        return 2;
    case 'f':
    case 'F':
    case 'r':
    case 'R':
        return 8;
    default:
        return 0;
    }
}

const uint32_t kFinalRelease = 8;
} // namespace

uint32_t ParseEngineVersionNumber(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return 0;

    const char* p = text;
    uint32_t majorTens = 0;
    uint32_t majorOnes = DigitValue(*p++);
    // A second major digit; a '9' there is not taken as one.
    if (*p >= '0' && *p <= '8')
    {
        majorTens = majorOnes;
        majorOnes = DigitValue(*p++);
    }

    uint32_t minor = 0, patch = 0, release = kFinalRelease, build = 0;
    bool ended = false;
    if (*p == '.' && p[1] != '\0')
    {
        minor = DigitValue(p[1]);
        p += 2;
        if (*p == '.' && p[1] != '\0')
        {
            patch = DigitValue(p[1]);
            p += 2;
        }
        else if (*p == '\0' || *p == '.')
            ended = true;
    }
    else if (*p == '\0' || *p == '.')
        ended = true;

    // For "4.2." the pointer still stands on the last dot; the flag keeps that dot from being read
    // as a release letter, which would give 0 in place of 8.
    if (!ended && *p != '\0')
    {
        release = ReleaseType(*p++);
        for (int i = 0; i < 3 && *p >= '0' && *p <= '9'; ++i, ++p)
            build = build * 10 + uint32_t(*p - '0');
    }

    // Build 123 is split into 1, 2 and 3, so its decimal digits can be read off in hexadecimal.
    return (majorTens << 28) | (majorOnes << 24) | (minor << 20) | (patch << 16) | (release << 12) |
           ((build / 100) << 8) | (((build / 10) % 10) << 4) | (build % 10);
}
