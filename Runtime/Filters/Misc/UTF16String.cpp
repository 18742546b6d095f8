/*
 * Holds 16-bit text that is either an allocation of its own or a view of units held elsewhere,
 * told apart by ownsData. The UTF-8 and copy constructors and the assignment end in an owned
 * buffer or an empty text, even when the source is a view. BorrowString only stores the pointer,
 * so the lender must outlive the view. Release runs before either kind is replaced.
 */
#include "Runtime/Filters/Misc/UTF16String.h"
#include <cstring>
#include <mono/metadata/object.h>
#include <mono/metadata/appdomain.h>
#include "Runtime/Allocator/MemoryManager.h"

UTF16String::UTF16String(const char* utf8) : UTF16String(utf8, utf8 ? std::strlen(utf8) : 0) {}

UTF16String::UTF16String(const char* utf8, size_t bytes)
{
    if (utf8 == nullptr || bytes == 0)
        return;
    // One unit per byte is always enough: a three-byte sequence becomes one unit and a four-byte
    // one a surrogate pair.
    UTF16Unit* units = static_cast<UTF16Unit*>(RAROD_MALLOC(kMemUTF16String, bytes * sizeof(UTF16Unit)));
    size_t count = 0;
    ConvertUtf8ToUtf16(utf8, bytes, units, &count);
    text = units;
    length = int(count);
    ownsData = true;
}

UTF16String::UTF16String(const UTF16String& other)
{
    CopyString(other.text, other.length);
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    if (this != &other)
        CopyString(other.text, other.length);
    return *this;
}

UTF16String::~UTF16String()
{
    Release();
}

void UTF16String::Release()
{
    if (ownsData)
        RAROD_FREE(kMemUTF16String, const_cast<UTF16Unit*>(text));
    text = nullptr;
    length = 0;
    ownsData = false;
}

void UTF16String::CopyString(const UTF16Unit* units, int count)
{
    UTF16Unit* copy = nullptr;
    if (units != nullptr && count > 0)
    {
        copy = static_cast<UTF16Unit*>(RAROD_MALLOC(kMemUTF16String, size_t(count) * sizeof(UTF16Unit)));
        std::memcpy(copy, units, size_t(count) * sizeof(UTF16Unit));
    }
    // Freed only after the copy is made, so units may point into this object's own buffer.
    Release();
    text = copy;
    length = copy ? count : 0;
    ownsData = copy != nullptr;
}

void UTF16String::BorrowString(const UTF16Unit* units, int count)
{
    Release();
    text = units;
    length = units ? count : 0;
}

MonoString* UTF16String::GetScriptingString() const
{
    if (length == 0)
        return nullptr;
    return mono_string_new_utf16(mono_domain_get(), reinterpret_cast<const mono_unichar2*>(text), length);
}

bool UTF16String::operator==(const UTF16String& other) const
{
    return length == other.length &&
           (length == 0 || std::memcmp(text, other.text, size_t(length) * sizeof(UTF16Unit)) == 0);
}
