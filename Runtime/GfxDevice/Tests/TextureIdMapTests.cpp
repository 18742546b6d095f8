/*
 * Checks the hash table that maps texture identifiers to native texture names: its hash, growth,
 * shrinking, reuse of erased buckets and the global instance. Tests insert through Set, which
 * makes room before inserting as the table requires, and MapWithKeys reserves -1 and -2 as bucket
 * markers, so neither can serve as a key. A long random run is compared with std::unordered_map.
 */
#include <gtest/gtest.h>
#include <random>
#include <unordered_map>
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
void Set(TextureIdMap& map, GfxTextureId key, uint32_t value)
{
    // Room is made before InsertAt, since resizing afterwards would move the bucket the returned
    // iterator points to.
    map.GrowIfNeeded(1, 0);
    auto at = map.InsertAt(key, value);
    // A false second member means the key was already there with its old value, which is then
    // overwritten.
    if (!at.second)
        at.first->value = value;
}

struct MapWithKeys : TextureIdMap
{
    MapWithKeys()
    {
        SetEmptyKey(-1);
        SetDeletedKey(-2);
    }
};
} // namespace

TEST(TextureIdMap, HashMatchesIndependentlyComputedValues)
{
    const struct
    {
        uint32_t key, hash;
    } cases[] = {{0, 0x6b4ed927u},  {1, 0xb48681b6u},    {11, 0x31b1c14bu},
                 {12, 0xa28cf9f1u}, {1000, 0xa56120d8u}, {0x7fffffffu, 0xeb5744b1u}};
    for (const auto& c : cases)
        EXPECT_EQ(TextureIdHash(c.key), c.hash) << c.key;
}

TEST(TextureIdMap, GrowsOnTheSeventeenthInsertAndOverwritesWithoutCounting)
{
    MapWithKeys map;
    for (int key = 1; key <= 16; ++key)
        Set(map, key, 100 + key);
    // Sixteen keys fill half of 32 buckets, the highest load allowed. A seventeenth would need 17
    // * 2 = 34, so the table doubles to 64.
    EXPECT_EQ(map.BucketCount(), 32u);
    Set(map, 5, 555); // already there: value replaced, counts kept
    EXPECT_EQ(map.ElementCount(), 16u);
    EXPECT_EQ(map.Find(5)->value, 555u);
    Set(map, 17, 117);
    EXPECT_EQ(map.BucketCount(), 64u);
    for (int key = 1; key <= 17; ++key)
        ASSERT_NE(map.Find(key), map.end()) << key;
}

TEST(TextureIdMap, ErasedKeysShrinkTheTableNeverBelowThirtyTwo)
{
    MapWithKeys map;
    for (int key = 1; key <= 200; ++key)
        Set(map, key, key);
    // 200 keys need at least 400 buckets, and the next power of two is 512.
    EXPECT_EQ(map.BucketCount(), 512u);
    for (int key = 1; key <= 190; ++key)
        EXPECT_EQ(map.Erase(key), 1u);
    EXPECT_EQ(map.Erase(1), 0u);
    EXPECT_EQ(map.BucketCount(), 512u); // shrinking waits for the next insertion
    Set(map, 1000, 1);
    EXPECT_EQ(map.BucketCount(), 32u);
    EXPECT_EQ(map.DeletedCount(), 0u);
    // Ten keys survive the erasing, 191 to 200, and key 1000 makes eleven. The rebuild also clears
    // out the deleted markers.
    EXPECT_EQ(map.LiveCount(), 11u);
    for (int key = 191; key <= 200; ++key)
        EXPECT_NE(map.Find(key), map.end());
    // All erased: lookups answer at once.
    for (int key : {191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 1000})
        map.Erase(key);
    EXPECT_EQ(map.Find(195), map.end());
    Set(map, 7, 7);
    EXPECT_EQ(map.BucketCount(), 32u);
}

TEST(TextureIdMap, ReinsertingAnErasedKeyReusesItsBucket)
{
    MapWithKeys map;
    for (int key = 1; key <= 8; ++key)
        Set(map, key, key);
    // The iterator is kept only for comparison. It stays meaningful because eight keys in 32
    // buckets cause no resize.
    TextureIdMap::iterator before = map.Find(4);
    map.Erase(4);
    EXPECT_EQ(map.DeletedCount(), 1u);
    EXPECT_EQ(map.Find(4), map.end());
    Set(map, 4, 44);
    EXPECT_EQ(map.Find(4), before);
    EXPECT_EQ(map.DeletedCount(), 0u);
    EXPECT_EQ(map.ElementCount(), 8u);
}

TEST(TextureIdMap, RandomisedAgainstUnorderedMap)
{
    std::mt19937 random(26);
    MapWithKeys map;
    std::unordered_map<int, uint32_t> reference;
    for (int step = 0; step < 20000; ++step)
    {
        // Keys run from 1 to 600, few enough for overwrites and erasures of present keys to be
        // frequent.
        const int key = int(random() % 600) + 1;
        switch (random() % 3)
        {
        case 0:
        case 1:
        {
            const uint32_t value = random();
            Set(map, key, value);
            reference[key] = value;
            break;
        }
        case 2:
            ASSERT_EQ(map.Erase(key), uint32_t(reference.erase(key)));
            break;
        }
        const int probe = int(random() % 600) + 1;
        auto it = map.Find(probe);
        auto ref = reference.find(probe);
        ASSERT_EQ(it == map.end(), ref == reference.end()) << step;
        if (ref != reference.end())
        {
            ASSERT_EQ(it->value, ref->second);
        }
        ASSERT_EQ(map.LiveCount(), reference.size());
        // The table is never more than half full, whatever the mix of insertions and erasures.
        ASSERT_LE(map.ElementCount() * 2, map.BucketCount());
    }
    size_t walked = 0;
    // Incrementing moves one bucket on, which may be empty or deleted, so SkipFreeBuckets has to
    // follow it.
    for (TextureIdMap::iterator it = map.begin(); it != map.end(); ++it, map.SkipFreeBuckets(it))
    {
        ASSERT_EQ(reference.at(it->key), it->value);
        ++walked;
    }
    // Each visited entry matched above. The equal count rules out keys that the walk missed.
    EXPECT_EQ(walked, reference.size());
}

TEST(TextureIdMap, GlobalMapAnswersZeroForUnknownNames)
{
    TextureIdMap::UpdateTexture(900001, 77);
    EXPECT_EQ(TextureIdMap::QueryNativeTexture(900001), 77u);
    // The global map is shared by the whole process, so the entry is removed again. A second
    // removal reports false.
    EXPECT_TRUE(TextureIdMap::RemoveTexture(900001));
    EXPECT_FALSE(TextureIdMap::RemoveTexture(900001));
    EXPECT_EQ(TextureIdMap::QueryNativeTexture(900001), 0u);
}
