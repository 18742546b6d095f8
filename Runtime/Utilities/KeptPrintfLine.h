#pragma once
// A printf format with the arguments of one call, kept past that call so the
// same call can be made again later: strings are copied (to the precision
// the format reads). Formats it does not read (a conversion printf has no
// rule for, a numbered argument no conversion takes) and a %n, which writes
// into the caller's variable at the call, are not kept.
#include <cstdarg>
#include <string>
#include <vector>

class KeptPrintfLine
{
public:
    // Reads `args` through a copy; the caller's list is left as it was.
    KeptPrintfLine(const char* format, va_list args);
    bool Kept() const { return m_Kept; }

    // Calls `to(leading, format, arguments...)` with the kept format and
    // arguments, as the first call made it.
    using Target = void (*)(int leading, const char* format, ...);
    void CallWith(Target to, int leading) const;

    struct Argument
    {
        enum Kind
        {
            kInt,
            kUnsigned,
            kLong,
            kUnsignedLong,
            kLongLong,
            kUnsignedLongLong,
            kDouble,
            kLongDouble,
            kPointer,
            kString,
            kWideString,
        };
        Kind kind = kInt;
        union
        {
            int i;
            unsigned u;
            long l;
            unsigned long ul;
            long long ll;
            unsigned long long ull;
            double d;
            long double ld;
            const void* p;
        } value{};
        // A string's characters; a null string stays null.
        bool null = false;
        std::string text;
        std::wstring wide;
    };

private:
    bool m_Kept = false;
    bool m_ReadsErrno = false; // %m prints the error of the call's time
    int m_Errno = 0;
    std::string m_Format;
    std::vector<Argument> m_Arguments;
};
