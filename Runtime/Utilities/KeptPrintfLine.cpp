/*
 * Turns a printf format and its argument list into a copy that can be printed later. The
 * constructor parses the format to learn the type of each argument, reads the arguments, copies
 * the strings and checks that libffi accepts the call; only then is the line marked as kept.
 * CallWith prepares the same call again and makes it with the stored values. Parsing has to come
 * before reading, because a va_list carries no types and numbered arguments can appear in the
 * format in another order than in the list.
 */
#include "Runtime/Utilities/KeptPrintfLine.h"
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <ffi.h>
#include <sys/types.h>
#include <type_traits>

namespace
{
using Argument = KeptPrintfLine::Argument;
using Kind = Argument::Kind;

// Aliases such as size_t or intmax_t resolve to one of these types, so the compiler settles which
// kind a length modifier means.
template <class T> constexpr Kind IntegerKind()
{
    if constexpr (std::is_same_v<T, int>)
        return Argument::kInt;
    else if constexpr (std::is_same_v<T, unsigned>)
        return Argument::kUnsigned;
    else if constexpr (std::is_same_v<T, long>)
        return Argument::kLong;
    else if constexpr (std::is_same_v<T, unsigned long>)
        return Argument::kUnsignedLong;
    else if constexpr (std::is_same_v<T, long long>)
        return Argument::kLongLong;
    else
    {
        static_assert(std::is_same_v<T, unsigned long long>);
        return Argument::kUnsignedLongLong;
    }
}

// What printf reads for an integer conversion with the length modifier, as
// the C library reads it ("q" and "L" as "ll").
template <bool Signed> bool IntegerKindFor(const char* length, Kind& kind)
{
    using Int = std::conditional_t<Signed, int, unsigned>;
    using Long = std::conditional_t<Signed, long, unsigned long>;
    using LongLong = std::conditional_t<Signed, long long, unsigned long long>;
    using IntMax = std::conditional_t<Signed, intmax_t, uintmax_t>;
    using Size = std::conditional_t<Signed, ssize_t, size_t>;
    using PtrDiff = std::conditional_t<Signed, ptrdiff_t, std::make_unsigned_t<ptrdiff_t>>;
    if (*length == '\0' || !std::strcmp(length, "h") || !std::strcmp(length, "hh"))
        kind = IntegerKind<Int>(); // promoted
    else if (!std::strcmp(length, "l"))
        kind = IntegerKind<Long>();
    else if (!std::strcmp(length, "ll") || !std::strcmp(length, "q") || !std::strcmp(length, "L"))
        kind = IntegerKind<LongLong>();
    else if (!std::strcmp(length, "j"))
        kind = IntegerKind<IntMax>();
    else if (!std::strcmp(length, "z") || !std::strcmp(length, "Z"))
        kind = IntegerKind<Size>();
    else if (!std::strcmp(length, "t"))
        kind = IntegerKind<PtrDiff>();
    else
        return false;
    return true;
}

// False for a conversion with no case here, such as %n, and for an unknown integer length;
// ReadFormat then gives up and the line is not kept.
bool KindFor(char conversion, const char* length, Kind& kind)
{
    const bool wide = !std::strcmp(length, "l");
    switch (conversion)
    {
    case 'd':
    case 'i':
        return IntegerKindFor<true>(length, kind);
    case 'o':
    case 'u':
    case 'x':
    case 'X':
    case 'b':
    case 'B':
        return IntegerKindFor<false>(length, kind);
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        kind = !std::strcmp(length, "L") || !std::strcmp(length, "q") || !std::strcmp(length, "ll")
                   ? Argument::kLongDouble
                   : Argument::kDouble;
        return true;
    case 'c':
        kind = wide ? IntegerKind<std::make_unsigned_t<wint_t>>() : Argument::kInt;
        return true;
    case 'C':
        kind = IntegerKind<std::make_unsigned_t<wint_t>>();
        return true;
    case 's':
        kind = wide ? Argument::kWideString : Argument::kString;
        return true;
    case 'S':
        kind = Argument::kWideString;
        return true;
    case 'p':
        kind = Argument::kPointer;
        return true;
    default:
        return false;
    }
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns 0 and leaves the pointer alone when no digit is there, which is how a bare "." comes out
// as precision 0.
int ReadNumber(const char*& p)
{
    long n = 0;
    while (IsDigit(*p))
    {
        n = n * 10 + (*p++ - '0');
        if (n > 1000000)
            n = 1000000; // past any argument list; refused below
    }
    return int(n);
}

// "N$" at `p`: the argument N, the pointer moved past it; else 0.
int ReadPosition(const char*& p)
{
    // Scans with a second pointer, because digits without a '$' belong to what follows: "2$" gives
    // 2, but in "%5d" the 5 stays to be read as the width.
    const char* q = p;
    const int n = ReadNumber(q);
    if (q == p || *q != '$' || n <= 0)
        return 0;
    p = q + 1;
    return n;
}

ffi_type* FfiType(Kind kind)
{
    static_assert(sizeof(long long) == 8, "kept as a 64-bit integer");
    switch (kind)
    {
#define FFI_TYPE(kind, type, member, call)                                                                             \
    case Argument::kind:                                                                                               \
        return &ffi_type_##call;
        KEPT_PRINTF_KINDS(FFI_TYPE)
#undef FFI_TYPE
    default: // the strings
        return &ffi_type_pointer;
    }
}

// A printf call: the leading int and the format, then the arguments.
bool PrepareCall(ffi_cif& cif, std::vector<ffi_type*>& types, const std::vector<Argument>& arguments)
{
    // The prepared call keeps a pointer into this vector, so the caller owns it and must leave it
    // unchanged until the call is made.
    types = {&ffi_type_sint, &ffi_type_pointer};
    for (const Argument& argument : arguments)
        types.push_back(FfiType(argument.kind));
    // Two arguments are fixed and the rest variadic; libffi needs the split because some platforms
    // pass variadic arguments differently.
    return ffi_prep_cif_var(&cif, FFI_DEFAULT_ABI, 2, unsigned(types.size()), &ffi_type_void, types.data()) == FFI_OK;
}

constexpr int kWhole = -1;
constexpr int kMostArguments = 4096; // as many as the C library numbers

// A string conversion: its argument, and what of it the conversion reads
// (kWhole, or a precision's bytes: a written one, or the number of the
// argument that gives it).
struct StringUse
{
    int argument;
    int precision;
    int precisionArgument;
};

// The kind of each argument, by its number (-1 where no conversion takes
// it), and the string conversions, as printf reads the format.
bool ReadFormat(const char* format, std::vector<int>& kinds, std::vector<StringUse>& strings, bool& readsErrno)
{
    // Notes the kind of one argument. Using an argument twice with the same kind is fine, but
    // "%1$d %1$s" is refused, since one read of the list cannot serve both types.
    auto take = [&](int argument, Kind kind) {
        if (argument > kMostArguments)
            return false;
        if (argument > int(kinds.size()))
            kinds.resize(size_t(argument), -1);
        int& known = kinds[size_t(argument - 1)];
        if (known >= 0 && known != kind)
            return false;
        known = kind;
        return true;
    };
    // Unnumbered widths, precisions and values draw from this one counter in the order printf
    // reads them: "%*.*f" takes 1 as width, 2 as precision and 3 as value.
    int next = 1;
    for (const char* p = format; *p != '\0';)
    {
        if (*p++ != '%')
            continue;
        if (*p == '%')
        {
            ++p;
            continue;
        }
        const int position = ReadPosition(p);
        // strchr also finds the terminating zero, so the end of the format must be tested first.
        while (*p != '\0' && std::strchr("-+ #0'I", *p) != nullptr)
            ++p;
        if (*p == '*')
        {
            ++p;
            const int numbered = ReadPosition(p);
            if (!take(numbered != 0 ? numbered : next++, Argument::kInt))
                return false;
        }
        else
            ReadNumber(p);
        int precision = kWhole, precisionArgument = 0;
        if (*p == '.')
        {
            ++p;
            if (*p == '*')
            {
                ++p;
                const int numbered = ReadPosition(p);
                precisionArgument = numbered != 0 ? numbered : next++;
                if (!take(precisionArgument, Argument::kInt))
                    return false;
            }
            else
                precision = ReadNumber(p);
        }
        char length[3] = {};
        if (*p == 'h' || *p == 'l')
        {
            length[0] = *p++;
            if (*p == length[0])
                length[1] = *p++;
        }
        else if (*p != '\0' && std::strchr("qLjzZt", *p) != nullptr)
            length[0] = *p++;
        const char conversion = *p;
        if (conversion == '\0')
            return false;
        ++p;
        if (conversion == '%')
            continue;
        // Takes no argument: it prints the text for errno, so CallWith has to put the saved value
        // back.
        if (conversion == 'm')
        {
            readsErrno = true;
            continue;
        }
        Kind kind;
        if (!KindFor(conversion, length, kind))
            return false;
        const int argument = position != 0 ? position : next++;
        if (!take(argument, kind))
            return false;
        if (kind == Argument::kString || kind == Argument::kWideString)
            strings.push_back({argument, precision, precisionArgument});
    }
    for (int kind : kinds)
        if (kind < 0)
            return false; // an argument no conversion reads: those after it cannot be found
    return true;
}

// Each string as far as its conversions read it: a precision bounds what is
// read of it, which need not end in a zero.
void CopyStrings(std::vector<Argument>& arguments, const std::vector<StringUse>& strings)
{
    // Conversions may share a string, so the longest reach wins and an unbounded one beats them:
    // "%1$.3s %1$.5s" gives 5, and a further "%1$s" gives -1.
    std::vector<long> reach(arguments.size(), -2); // -2: no string use; -1: whole
    for (const StringUse& use : strings)
    {
        long precision = use.precision;
        // ReadFormat recorded this argument as an int, so this is the member that was read; a
        // negative value means no precision, as in printf.
        if (use.precisionArgument != 0)
            precision = arguments[size_t(use.precisionArgument - 1)].value.i;
        long& r = reach[size_t(use.argument - 1)];
        if (precision < 0 || r == -1)
            r = -1;
        else if (precision > r)
            r = precision;
    }
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        Argument& a = arguments[i];
        if (reach[i] == -2)
            continue;
        a.null = a.value.p == nullptr;
        if (a.null)
            continue;
        if (a.kind == Argument::kString)
        {
            const char* s = static_cast<const char*>(a.value.p);
            // strnlen stops at the bound, so a character array without a zero is not read past its
            // precision.
            a.text.assign(s, reach[i] < 0 ? std::strlen(s) : strnlen(s, size_t(reach[i])));
        }
        else
        {
            const wchar_t* s = static_cast<const wchar_t*>(a.value.p);
            // The precision counts bytes of output and a wide character gives at least one, so
            // this many characters are enough.
            a.wide.assign(s, reach[i] < 0 ? std::wcslen(s) : wcsnlen(s, size_t(reach[i])));
        }
        a.value.p = nullptr; // the caller's; never read again
    }
}
} // namespace

KeptPrintfLine::KeptPrintfLine(const char* format, va_list args)
{
    if (format == nullptr)
        return;
    // Saved before anything here allocates, which could change it.
    m_Errno = errno;
    std::vector<int> kinds;
    std::vector<StringUse> strings;
    if (!ReadFormat(format, kinds, strings, m_ReadsErrno))
        return;

    va_list list;
    va_copy(list, args);
    m_Arguments.resize(kinds.size());
    // Reads in argument order, not format order, as va_arg can only step forward by the type it is
    // given.
    for (size_t i = 0; i < kinds.size(); ++i)
    {
        Argument& a = m_Arguments[i];
        a.kind = Kind(kinds[i]);
        switch (a.kind)
        {
#define READ_ARGUMENT(kind, type, member, call)                                                                        \
    case Argument::kind:                                                                                               \
        a.value.member = va_arg(list, type);                                                                           \
        break;
            KEPT_PRINTF_KINDS(READ_ARGUMENT)
#undef READ_ARGUMENT
        default: // the strings
            a.value.p = va_arg(list, const void*);
            break;
        }
    }
    va_end(list);

    CopyStrings(m_Arguments, strings);

    ffi_cif cif;
    std::vector<ffi_type*> types;
    // Tried here to learn whether libffi accepts the call before the line is marked as kept; the
    // result points into a local vector and is thrown away.
    if (!PrepareCall(cif, types, m_Arguments))
        return;
    m_Format = format;
    m_Kept = true;
}

void KeptPrintfLine::CallWith(Target to, int leading) const
{
    if (!m_Kept)
        return;
    ffi_cif cif;
    std::vector<ffi_type*> types;
    if (!PrepareCall(cif, types, m_Arguments))
        return;
    // A copy, so this const method can point the strings at their text and the line can be called
    // again; it has to live until ffi_call returns.
    std::vector<Argument> arguments(m_Arguments);
    const char* format = m_Format.c_str();
    std::vector<void*> values = {&leading, &format};
    for (Argument& a : arguments)
    {
        if (a.kind == Argument::kString && !a.null)
            a.value.p = a.text.c_str();
        else if (a.kind == Argument::kWideString && !a.null)
            a.value.p = a.wide.c_str();
        // libffi takes the address of a value, and the members of a union share one address, so
        // this suits any kind.
        values.push_back(&a.value);
    }
    // Set last, as the allocations above may change errno.
    if (m_ReadsErrno)
        errno = m_Errno;
    ffi_call(&cif, FFI_FN(to), nullptr, values.data());
}
