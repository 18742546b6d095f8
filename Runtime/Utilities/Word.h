#pragma once
// String comparison, parsing and conversion helpers. Case folding here is
// ASCII only: 'A' to 'Z' and nothing else.
#include <cstddef>
#include <string>
#include <vector>
#include "Runtime/Utilities/EngineString.h"

typedef std::vector<EngineString, stl_allocator<EngineString, kMemStringId>> EngineStringList;

// strncmp over the prefix's length is 0.
bool StartsWith(const char* text, const char* prefix);

// Byte-wise, 'A'-'Z' folded to lower case; the difference of the first
// differing folded bytes (as signed chars), 0 when equal.
int CompareStringsIgnoreCase(const char* a, const char* b);
template <class S1, class S2> inline int CompareStringsIgnoreCase(const S1& a, const S2& b)
{
    return CompareStringsIgnoreCase(a.c_str(), b.c_str());
}

// Byte-wise; the difference of the first differing bytes (as signed chars).
int CompareCStrings(const char* a, const char* b);

inline char ToLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

inline char ToUpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c;
}

// The text with 'a'-'z' raised, everything else as it is.
inline std::string UpperCaseCopy(const std::string& text)
{
    std::string copy(text);
    for (auto& c : copy)
        c = ToUpperAscii(c);
    return copy;
}

// Whether the two ranges are equal with 'A'-'Z' folded.
bool EqualsIgnoreCaseAscii(const char* a, size_t aLength, const char* b, size_t bLength);

EngineString IntToDecimalString(int value);
// atol; a null text gives 0.
int ParseLong(const char* text);

// Optional sign, decimal digits, optionally '.' and more digits, accumulated
// in double precision. The characters used (a lone '.' included) go to
// *usedCount when asked.
float ParseFloatPrefix(const char* text, int* usedCount = nullptr);

// Each pair of lower-case hex digits gives one byte, high digit first.
// Returns false when a character is not '0'-'9' or 'a'-'f' (that digit then
// counts as 0).
bool DecodeHexDigits(const char* text, size_t byteCount, unsigned char* output);
// The reverse: two lower-case hex digits a byte, high digit first.
std::string EncodeHexDigits(const void* bytes, size_t byteCount);

EngineString ConcatCStrings(const char* a, const char* b);

template <class S> inline void LowerCaseAsciiInPlace(S& text)
{
    for (auto& c : text)
        c = ToLowerAscii(c);
}

// The pieces between separators, empty pieces dropped.
EngineStringList SplitString(const char* text, size_t length, char separator);
