/*
 * Implements the hash table behind the texture lookups. The static calls at the end reach one
 * global table; an update first makes room with GrowIfNeeded and then calls InsertAt, which never
 * resizes. Erasing leaves a deleted marker, and those markers stay in the element count until an
 * insert reuses them or a rebuild drops them. Growing and shrinking both fill a temporary map and
 * swap it in, so pointers to buckets do not survive them.
 */
#include "Runtime/GfxDevice/TextureIdMap.h"
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

// The additions and shifts wrap modulo 2^32. Callers keep only the low bits of the result as a
// bucket index, so the right shifts matter: they bring high bits of the key down into that range.
uint32_t TextureIdHash(uint32_t a)
{
    a = (a + 0x7ED55D16u) + (a << 12);
    a = (a ^ 0xC761C23Cu) ^ (a >> 19);
    a = (a + 0x165667B1u) + (a << 5);
    a = (a + 0xD3A2646Cu) ^ (a << 9);
    a = (a + 0xFD7046C5u) + (a << 3);
    a = (a ^ 0xB55A4F09u) ^ (a >> 16);
    return a;
}

TextureIdMap::TextureIdMap()
{
    ResetToMinimum();
}

TextureIdMap::~TextureIdMap()
{
    RAROD_FREE(kMemSTL, m_Buckets);
}

// Call this while the table is empty: every bucket is overwritten with the new marker, but the
// counts are left alone.
void TextureIdMap::SetEmptyKey(GfxTextureId key)
{
    m_UseEmpty = true;
    m_EmptyKey = key;
    for (uint32_t i = 0; i < m_BucketCount; ++i)
        m_Buckets[i] = Bucket{m_EmptyKey, m_EmptyValue};
}

// Must come before the first Erase. Markers already written are not converted, and IsDeleted
// recognises none until m_UseDeleted is set.
void TextureIdMap::SetDeletedKey(GfxTextureId key)
{
    m_UseDeleted = true;
    m_DeletedKey = key;
}

void TextureIdMap::SetThresholds()
{
    // The products are cut to whole numbers: 32 buckets give 6 for shrinking and 16 for enlarging.
    m_ShrinkThreshold = uint32_t(m_BucketCount * 0.2f);
    m_EnlargeThreshold = uint32_t(m_BucketCount * 0.5f);
}

// Returns the smallest power-of-two multiple of kMinBuckets that reaches the minimum and stays
// less than half full. Exactly half is already too full: 15 entries fit 32 buckets, while 16 give
// 64. A power of two is required, since the probes use count - 1 as a mask.
uint32_t TextureIdMap::BucketsFor(uint32_t entries, uint32_t minimumBuckets)
{
    uint32_t n = kMinBuckets;
    while (n < minimumBuckets || float(n) * 0.5f <= float(entries))
        n *= 2;
    return n;
}

// Drops all entries and returns to 32 buckets filled with the current empty key, so the keys have
// to be set beforehand.
void TextureIdMap::ResetToMinimum()
{
    RAROD_FREE(kMemSTL, m_Buckets);
    m_Buckets = (Bucket*)RAROD_MALLOC_ALIGNED(kMemSTL, sizeof(Bucket) * kMinBuckets, 16);
    m_BucketCount = kMinBuckets;
    for (uint32_t i = 0; i < m_BucketCount; ++i)
        m_Buckets[i] = Bucket{m_EmptyKey, m_EmptyValue};
    m_ElementCount = 0;
    m_DeletedCount = 0;
    SetThresholds();
    m_ConsiderShrink = false;
}

// Copies buckets by position and does not rehash, although the mask changes with the size. It
// therefore suits a table without entries, as in CopyFrom, and leaves the thresholds to the
// caller.
void TextureIdMap::ResizeBuckets(uint32_t count)
{
    Bucket* buckets = (Bucket*)RAROD_MALLOC_ALIGNED(kMemSTL, sizeof(Bucket) * count, 16);
    const uint32_t kept = count < m_BucketCount ? count : m_BucketCount;
    std::memcpy(buckets, m_Buckets, sizeof(Bucket) * kept);
    for (uint32_t i = kept; i < count; ++i)
        buckets[i] = Bucket{m_EmptyKey, m_EmptyValue};
    RAROD_FREE(kMemSTL, m_Buckets);
    m_Buckets = buckets;
    m_BucketCount = count;
}

// Steps of 1, 2, 3 and so on put the probes at offsets 0, 1, 3, 6, 10 from the hash, which reaches
// every bucket when the count is a power of two. The loop has no other limit: it ends at the key
// or at an empty bucket, so the table must never fill up.
TextureIdMap::iterator TextureIdMap::Find(GfxTextureId key)
{
    // With no live entries the search is skipped, even if deleted markers remain.
    if (m_ElementCount == m_DeletedCount)
        return end();
    const uint32_t mask = m_BucketCount - 1;
    uint32_t b = TextureIdHash(uint32_t(key)) & mask;
    for (uint32_t i = 1;; ++i)
    {
        Bucket& bucket = m_Buckets[b];
        if (IsEmpty(bucket))
            return end();
        // A deleted marker does not end the search, because the key may have been placed beyond it
        // while that bucket was in use.
        if (bucket.key == key && !IsDeleted(bucket))
            return &bucket;
        b = (b + i) & mask;
    }
}

TextureIdMap::iterator TextureIdMap::begin()
{
    iterator it = m_Buckets;
    SkipFreeBuckets(it);
    return it;
}

// Moves the iterator to the next live entry, or to end(). It does not move if it already stands on
// one, so a loop must increment first.
void TextureIdMap::SkipFreeBuckets(iterator& it)
{
    while (it != end() && (IsEmpty(*it) || IsDeleted(*it)))
        ++it;
}

// Returns the bucket and true for a new entry, or the existing bucket, value unchanged, and false.
// The caller must have made room beforehand.
std::pair<TextureIdMap::iterator, bool> TextureIdMap::InsertAt(GfxTextureId key, uint32_t value)
{
    const uint32_t mask = m_BucketCount - 1;
    uint32_t b = TextureIdHash(uint32_t(key)) & mask;
    Bucket* firstDeleted = nullptr;
    for (uint32_t i = 1;; ++i)
    {
        Bucket& bucket = m_Buckets[b];
        if (IsEmpty(bucket))
        {
            // Reusing a deleted bucket is put off until an empty one proves the key absent;
            // writing earlier could enter the key twice. A reused bucket is already in
            // m_ElementCount, so only the deleted count drops. Either way LiveCount rises by one.
            Bucket* target = firstDeleted != nullptr ? firstDeleted : &bucket;
            if (firstDeleted != nullptr)
                --m_DeletedCount;
            else
                ++m_ElementCount;
            *target = Bucket{key, value};
            return {target, true};
        }
        if (IsDeleted(bucket))
        {
            if (firstDeleted == nullptr)
                firstDeleted = &bucket;
        }
        else if (bucket.key == key)
            return {&bucket, false};
        b = (b + i) & mask;
    }
}

// Returns the number of entries removed, 0 or 1. The bucket becomes a marker rather than empty,
// which would cut the probe path to keys placed after it. Shrinking waits for the next
// GrowIfNeeded, so erasing never moves buckets.
uint32_t TextureIdMap::Erase(GfxTextureId key)
{
    iterator it = Find(key);
    if (it == end())
        return 0;
    *it = Bucket{m_DeletedKey, m_DeletedValue};
    ++m_DeletedCount;
    m_ConsiderShrink = true;
    return 1;
}

void TextureIdMap::GrowIfNeeded(uint32_t added, uint32_t minimumBuckets)
{
    if (m_ConsiderShrink)
        ShrinkIfNeeded();
    // Deleted markers count here because they lengthen probes just as live entries do.
    if (m_BucketCount > minimumBuckets && m_ElementCount + added <= m_EnlargeThreshold)
        return;
    // Decides when the bucket count does not exceed the requested minimum: the table may still be
    // large enough with few entries.
    if (BucketsFor(m_ElementCount + added, minimumBuckets) <= m_BucketCount)
        return;
    TextureIdMap rebuilt;
    rebuilt.m_UseEmpty = m_UseEmpty;
    rebuilt.m_EmptyKey = m_EmptyKey;
    rebuilt.m_UseDeleted = m_UseDeleted;
    rebuilt.m_DeletedKey = m_DeletedKey;
    // Sized by live entries alone. With 16 elements in 32 buckets, 10 of them deleted, one more
    // passes the threshold of 16, but 6 + 1 = 7 fit 32 buckets: the rebuild only clears the
    // markers.
    rebuilt.CopyFrom(*this, BucketsFor(LiveCount() + added, minimumBuckets));
    Swap(rebuilt);
}

void TextureIdMap::ShrinkIfNeeded()
{
    const uint32_t live = LiveCount();
    if (live < m_ShrinkThreshold && m_BucketCount > kMinBuckets)
    {
        // Halves until the live entries fill at least a fifth, or the minimum is reached. With 128
        // buckets and 10 live entries: 64 is tried, 10 < 12.8, so the size becomes 32.
        uint32_t size = m_BucketCount / 2;
        while (size > kMinBuckets && float(live) < float(size) * 0.2f)
            size /= 2;
        TextureIdMap rebuilt;
        rebuilt.m_UseEmpty = m_UseEmpty;
        rebuilt.m_EmptyKey = m_EmptyKey;
        rebuilt.m_UseDeleted = m_UseDeleted;
        rebuilt.m_DeletedKey = m_DeletedKey;
        // The keys are set before this call, as CopyFrom fills the new buckets with the empty key
        // and tests against it.
        rebuilt.CopyFrom(*this, size);
        Swap(rebuilt);
    }
    m_ConsiderShrink = false;
}

void TextureIdMap::CopyFrom(const TextureIdMap& source, uint32_t minimumBuckets)
{
    ResetToMinimum();
    const uint32_t n = BucketsFor(source.LiveCount(), minimumBuckets);
    if (n > kMinBuckets)
    {
        ResizeBuckets(n);
        SetThresholds();
    }
    const uint32_t mask = m_BucketCount - 1;
    for (uint32_t s = 0; s < source.m_BucketCount; ++s)
    {
        const Bucket& entry = source.m_Buckets[s];
        if (source.IsEmpty(entry) || source.IsDeleted(entry))
            continue;
        uint32_t b = TextureIdHash(uint32_t(entry.key)) & mask;
        // Keys in the source are unique and the new table has no deleted markers, so the first
        // empty bucket will do without comparing keys.
        for (uint32_t i = 1; !IsEmpty(m_Buckets[b]); ++i)
            b = (b + i) & mask;
        m_Buckets[b] = entry;
        ++m_ElementCount;
    }
}

void TextureIdMap::Swap(TextureIdMap& other)
{
    std::swap(m_DeletedCount, other.m_DeletedCount);
    std::swap(m_UseDeleted, other.m_UseDeleted);
    std::swap(m_UseEmpty, other.m_UseEmpty);
    std::swap(m_DeletedKey, other.m_DeletedKey);
    std::swap(m_DeletedValue, other.m_DeletedValue);
    std::swap(m_EmptyKey, other.m_EmptyKey);
    std::swap(m_EmptyValue, other.m_EmptyValue);
    std::swap(m_Buckets, other.m_Buckets);
    std::swap(m_BucketCount, other.m_BucketCount);
    std::swap(m_ElementCount, other.m_ElementCount);
    // The thresholds are not swapped but derived again from the exchanged bucket counts. After a
    // rebuild the temporary map holds the old array and frees it in its destructor.
    SetThresholds();
    other.SetThresholds();
    m_ConsiderShrink = false;
    other.m_ConsiderShrink = false;
}

// ---------------------------------------------------------------------------
// The global map

namespace
{
TextureIdMap* g_Global = nullptr;

// Freed by the shutdown callbacks, while the allocators that made it still
// take frees back (a static destructor runs after they are released).
void DestroyGlobal()
{
    if (g_Global != nullptr)
        RAROD_DELETE(g_Global, kMemSTL);
    g_Global = nullptr;
}
RegisterRuntimeInitializeAndCleanup s_GlobalMapCallbacks(nullptr, &DestroyGlobal);
} // namespace

void TextureIdMap::InitGlobal()
{
    if (g_Global != nullptr)
        return;
    g_Global = RAROD_NEW(TextureIdMap, kMemSTL);
    // These two identifiers serve as markers and so cannot be used as texture entries.
    g_Global->SetEmptyKey(-1);
    g_Global->SetDeletedKey(-2);
}

TextureIdMap& TextureIdMap::Global()
{
    InitGlobal();
    return *g_Global;
}

uint32_t TextureIdMap::QueryNativeTexture(GfxTextureId id)
{
    TextureIdMap& map = Global();
    iterator it = map.Find(id);
    // An entry stored with the value 0 looks the same as no entry.
    return it == map.end() ? 0 : it->value;
}

void TextureIdMap::UpdateTexture(GfxTextureId id, uint32_t glName)
{
    TextureIdMap& map = Global();
    // Has to come before InsertAt, since a rebuild would invalidate the returned bucket. It also
    // carries out a shrink left pending by an earlier removal.
    map.GrowIfNeeded(1, 0);
    std::pair<iterator, bool> at = map.InsertAt(id, glName);
    if (!at.second)
        at.first->value = glName;
}

bool TextureIdMap::RemoveTexture(GfxTextureId id)
{
    return Global().Erase(id) != 0;
}
