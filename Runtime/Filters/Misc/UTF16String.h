#pragma once
// 16-bit text for layout, the GUI and the font calls: its own copy made from
// UTF-8 or from units, or a view that borrows a managed string's characters.
#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/UTF8.h"

typedef struct _MonoString MonoString;

class UTF16String
{
  public:
    UTF16String() = default;
    explicit UTF16String(const char* utf8);
    UTF16String(const char* utf8, size_t length);
    UTF16String(const UTF16String& other);
    UTF16String& operator=(const UTF16String& other);
    ~UTF16String();

    // An owned copy of the units.
    void CopyString(const UTF16Unit* units, int length);
    // A view of the units (a managed string's characters); nothing is freed.
    void BorrowString(const UTF16Unit* units, int length);
    // A new managed string, null for an empty text.
    MonoString* GetScriptingString() const;

    const UTF16Unit* text = nullptr;
    int length = 0;
    bool ownsData = false;

    bool operator==(const UTF16String& other) const;
    bool operator!=(const UTF16String& other) const { return !(*this == other); }

  private:
    void Release();
};
