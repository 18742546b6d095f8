#pragma once
// UTF-8 to UTF-16 after the Unicode reference conversion, lenient mode:
// surrogate code points and values above U+10FFFF become U+FFFD, an illegal
// sequence fails, an incomplete sequence at the end ends the conversion.
#include <cstddef>
#include <cstdint>
#include <string>
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Utilities/dynamic_array.h"

typedef unsigned short UTF16Unit;

// The output must hold at least length units (never more are written). An
// illegal sequence gives false and count 0; otherwise true and the units
// written.
bool ConvertUtf8ToUtf16(const char* utf8, size_t length, UTF16Unit* output, size_t* outCount);

// Sizes the array to the text's byte length, converts, then sizes it to the
// units produced (0 on failure).
bool AssignUtf8ToUtf16Array(const char* utf8, size_t length, dynamic_array<UTF16Unit>& output);
template <class S> inline bool AssignUtf8ToUtf16Array(const S& text, dynamic_array<UTF16Unit>& output)
{
    return AssignUtf8ToUtf16Array(text.data(), text.size(), output);
}

// Appends the code point's UTF-8 bytes (one to four; nothing is checked).
inline void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80)
        out += char(c);
    else if (c < 0x800)
        out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
    else if (c < 0x10000)
        out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    else
        out += {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                char(0x80 | (c & 0x3F))};
}
