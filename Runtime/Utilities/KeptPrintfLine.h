#pragma once
// A printf format with the arguments of one call, kept past that call so the
// same call can be made again later: strings are copied (to the precision
// the format reads). Formats it does not read (a conversion printf has no
// rule for, a numbered argument no conversion takes) and a %n, which writes
// into the caller's variable at the call, are not kept.
#include <cstdarg>
#include <string>
#include <vector>

// Each kind of argument printf reads: its name, its type (as promoted), the
// member it is kept in and its type in the later call (libffi's name).
#define KEPT_PRINTF_KINDS(X)                                                                                           \
    X(kInt, int, i, sint)                                                                                              \
    X(kUnsigned, unsigned, u, uint)                                                                                    \
    X(kLong, long, l, slong)                                                                                           \
    X(kUnsignedLong, unsigned long, ul, ulong)                                                                         \
    X(kLongLong, long long, ll, sint64)                                                                                \
    X(kUnsignedLongLong, unsigned long long, ull, uint64)                                                              \
    X(kDouble, double, d, double)                                                                                      \
    X(kLongDouble, long double, ld, longdouble)                                                                        \
    X(kPointer, const void*, p, pointer)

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
#define KEPT_PRINTF_KIND(kind, type, member, call) kind,
            KEPT_PRINTF_KINDS(KEPT_PRINTF_KIND)
#undef KEPT_PRINTF_KIND
            kString,     // read as kPointer, its characters kept
            kWideString, // the same, of wide characters
        };
        Kind kind = kInt;
        union
        {
#define KEPT_PRINTF_MEMBER(kind, type, member, call) type member;
            KEPT_PRINTF_KINDS(KEPT_PRINTF_MEMBER)
#undef KEPT_PRINTF_MEMBER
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
