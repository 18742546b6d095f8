#pragma once
// The one-word name handle of game objects and named objects. Common names
// point into a small process-wide pool of constant strings and cost nothing;
// every other name is a private heap copy: a 32-bit header (reference count
// in bits 0-15, memory label in bits 16-31), the characters and a NUL. The
// handle holds the character address with bit 0 set for such a copy.
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class SharedNameString
{
public:
    SharedNameString() : m_Word(0) {}
    ~SharedNameString() { Release(); }
    SharedNameString(const SharedNameString&) = delete;
    SharedNameString& operator=(const SharedNameString&) = delete;

    // Release, then the pooled empty string.
    void SetEmpty();
    // Release, then the pooled copy of text when there is one, else a private copy under label.
    void Assign(const char* text, MemLabelId label);
    // Drops a private copy; the handle is null afterwards.
    void Release();

    // The characters ("" for a null handle).
    const char* c_str() const
    {
        const char* p = reinterpret_cast<const char*>(m_Word & ~uintptr_t(1));
        return p ? p : "";
    }
    bool IsNull() const { return m_Word == 0; }
    bool IsPooled() const { return m_Word != 0 && (m_Word & 1) == 0; }
    bool IsPrivateCopy() const { return (m_Word & 1) != 0; }
    // Header of a private copy (reference count and label), 0 otherwise.
    uint32_t GetHeader() const;

private:
    uintptr_t m_Word;
};

// The pool of common names, made at start-up with "" and "TextMesh".
class CommonStringPool
{
public:
    CommonStringPool();
    ~CommonStringPool();
    // The pooled string equal to text, or null.
    const char* Find(const char* text) const;
    void Add(const char* text);
    size_t GetCount() const { return m_Strings.size(); }
    const char* GetString(size_t i) const { return m_Strings[i]; }

private:
    dynamic_array<char*> m_Strings;
};

void CreateCommonStringPool();
void DestroyCommonStringPool();
// Null before start-up and after shutdown.
CommonStringPool* GetCommonStringPool();
