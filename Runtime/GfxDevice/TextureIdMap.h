#pragma once
// The process-wide map from engine texture identifiers to GL texture names:
// an open-addressing table (Jenkins' integer hash, triangular probing, at
// most half full, never below 32 buckets). Main thread only, no lock.
#include <cstdint>
#include <utility>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class TextureIdMap
{
public:
    struct Bucket
    {
        GfxTextureId key;
        uint32_t value;
    };
    typedef Bucket* iterator;

    enum
    {
        kMinBuckets = 32
    };

    TextureIdMap();
    ~TextureIdMap();
    TextureIdMap(const TextureIdMap&) = delete;
    TextureIdMap& operator=(const TextureIdMap&) = delete;

    void SetEmptyKey(GfxTextureId key);
    void SetDeletedKey(GfxTextureId key);

    iterator Find(GfxTextureId key);
    iterator begin();
    iterator end() { return m_Buckets + m_BucketCount; }
    void SkipFreeBuckets(iterator& it);

    void GrowIfNeeded(uint32_t added, uint32_t minimumBuckets);
    std::pair<iterator, bool> InsertAt(GfxTextureId key, uint32_t value);
    uint32_t Erase(GfxTextureId key);

    void ShrinkIfNeeded();
    void CopyFrom(const TextureIdMap& source, uint32_t minimumBuckets);
    void Swap(TextureIdMap& other);
    void ResetToMinimum();
    void ResizeBuckets(uint32_t count);

    uint32_t BucketCount() const { return m_BucketCount; }
    uint32_t ElementCount() const { return m_ElementCount; }
    uint32_t DeletedCount() const { return m_DeletedCount; }
    uint32_t LiveCount() const { return m_ElementCount - m_DeletedCount; }

    // The global map (empty key -1, deleted key -2), set up once per process.
    static void InitGlobal();
    static TextureIdMap& Global();

    // The callers' pattern on the global map.
    static uint32_t QueryNativeTexture(GfxTextureId id); // 0: none entered
    static void UpdateTexture(GfxTextureId id, uint32_t glName);
    static bool RemoveTexture(GfxTextureId id);

private:
    bool IsEmpty(const Bucket& b) const { return b.key == m_EmptyKey; }
    bool IsDeleted(const Bucket& b) const { return m_UseDeleted && m_DeletedCount != 0 && b.key == m_DeletedKey; }
    void SetThresholds();
    static uint32_t BucketsFor(uint32_t entries, uint32_t minimumBuckets);

    uint32_t m_DeletedCount = 0;
    bool m_UseDeleted = false;
    bool m_UseEmpty = false;
    GfxTextureId m_DeletedKey = -2;
    uint32_t m_DeletedValue = 0;
    GfxTextureId m_EmptyKey = -1;
    uint32_t m_EmptyValue = 0;
    Bucket* m_Buckets = nullptr;
    uint32_t m_BucketCount = 0;
    uint32_t m_ElementCount = 0;
    uint32_t m_ShrinkThreshold = 0;
    uint32_t m_EnlargeThreshold = 0;
    bool m_ConsiderShrink = false;
};

// Robert Jenkins' 32-bit integer hash.
uint32_t TextureIdHash(uint32_t a);
