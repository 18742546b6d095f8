/*
 * Stores a name in one word that points either at a shared string or at a counted heap block, told
 * apart by the lowest bit. Common strings live in a pool made at start-up and are neither counted
 * nor freed by the handles; other text gets its own block with a 4-byte header in front.
 */
#include "Runtime/Utilities/SharedNameString.h"
#include <atomic>
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
CommonStringPool* g_CommonStringPool = nullptr;
// The empty name for handles set before the pool exists.
const char kEmptyName[1] = {0};

uint32_t* HeaderOf(uintptr_t word)
{
    // Clears the tag bit, then steps back from the text to the header.
    return reinterpret_cast<uint32_t*>((word & ~uintptr_t(1)) - 4);
}
} // namespace

CommonStringPool::CommonStringPool() : m_Strings(kMemString)
{
    // The empty string must come first: SetEmpty takes it by index 0.
    Add("");
    Add("TextMesh");
}

CommonStringPool::~CommonStringPool()
{
    for (char* s : m_Strings)
        RAROD_FREE(kMemStaticString, s);
    m_Strings.clear();
}

const char* CommonStringPool::Find(const char* text) const
{
    // An exact, case-sensitive match; the pool's own pointer is returned, so handles can share it.
    for (const char* s : m_Strings)
        if (strcmp(s, text) == 0)
            return s;
    return nullptr;
}

void CommonStringPool::Add(const char* text)
{
    size_t length = strlen(text);
    char* copy = static_cast<char*>(RAROD_MALLOC(kMemStaticString, length + 1));
    memcpy(copy, text, length + 1);
    m_Strings.push_back(copy);
}

void CreateCommonStringPool()
{
    if (g_CommonStringPool == nullptr)
        g_CommonStringPool = RAROD_NEW(CommonStringPool, kMemString);
}

void DestroyCommonStringPool()
{
    RAROD_DELETE(g_CommonStringPool, kMemString);
    g_CommonStringPool = nullptr;
}

CommonStringPool* GetCommonStringPool()
{
    return g_CommonStringPool;
}

static RegisterRuntimeInitializeAndCleanup s_CommonStringPoolCallbacks(CreateCommonStringPool, DestroyCommonStringPool);

// ---------------------------------------------------------------------------

void SharedNameString::SetEmpty()
{
    Release();
    const char* empty = g_CommonStringPool ? g_CommonStringPool->GetString(0) : kEmptyName;
    m_Word = reinterpret_cast<uintptr_t>(empty);
}

void SharedNameString::Assign(const char* text, MemLabelId label)
{
    Release();
    if (text == nullptr)
        text = "";
    // An empty name is found in the pool too, so the branch below matters only before the pool
    // exists.
    if (g_CommonStringPool != nullptr)
    {
        if (const char* pooled = g_CommonStringPool->Find(text))
        {
            m_Word = reinterpret_cast<uintptr_t>(pooled);
            return;
        }
    }
    else if (*text == 0)
    {
        m_Word = reinterpret_cast<uintptr_t>(kEmptyName);
        return;
    }
    size_t length = strlen(text);
    // Four header bytes, the text and its terminator: "abc" takes 8. The 16-byte alignment puts
    // the text at an even address, leaving the lowest bit free for the tag.
    uint8_t* block = static_cast<uint8_t*>(RAROD_MALLOC_ALIGNED(label, length + 5, 16));
    // Count in the low half, label in the high half: label 5 gives 0x00050001.
    uint32_t header = 1u | (uint32_t(label) << 16);
    memcpy(block, &header, 4);
    memcpy(block + 4, text, length + 1);
    m_Word = reinterpret_cast<uintptr_t>(block + 4) | 1;
}

void SharedNameString::Release()
{
    if (m_Word & 1)
    {
        uint32_t* header = HeaderOf(m_Word);
        // fetch_sub returns the old value, hence the extra subtraction. From 0x00050001 it leaves
        // 0x00050000: the count is zero, and the high half still names the label to free under.
        uint32_t after = std::atomic_ref<uint32_t>(*header).fetch_sub(1, std::memory_order_seq_cst) - 1;
        if ((after & 0xFFFF) == 0)
            RAROD_FREE(MemLabelId(after >> 16), header);
    }
    // With the tag gone, a second release does nothing.
    m_Word = 0;
}

uint32_t SharedNameString::GetHeader() const
{
    return (m_Word & 1) ? *HeaderOf(m_Word) : 0;
}
