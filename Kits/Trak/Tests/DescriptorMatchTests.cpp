// The detector's descriptor search against a plain count of differing bits.
#include <gtest/gtest.h>
#include <random>
#include "Kits/Trak/Vision/Module/TrakFeatures.h"

namespace
{
int Distance(const uint8_t* a, const uint8_t* b)
{
    int d = 0;
    for (int i = 0; i < kTrakDescriptorBytes; ++i)
        for (int bit = 0; bit < 8; ++bit)
            d += ((a[i] ^ b[i]) >> bit) & 1;
    return d;
}
} // namespace

TEST(TrakDescriptorMatch, NearestTwoAgreeWithABitCount)
{
    std::mt19937 random(7);
    const int queries = 40, trains = 301; // not a multiple of any word or block size
    std::vector<uint8_t> query(size_t(queries) * kTrakDescriptorBytes), train(size_t(trains) * kTrakDescriptorBytes);
    for (uint8_t& b : train)
        b = uint8_t(random());
    for (int q = 0; q < queries; ++q)
    {
        // Each query a few bits away from some train descriptor, as a true match is.
        const uint8_t* near = &train[size_t(random() % trains) * kTrakDescriptorBytes];
        for (int i = 0; i < kTrakDescriptorBytes; ++i)
            query[size_t(q) * kTrakDescriptorBytes + size_t(i)] = uint8_t(near[i] ^ (random() % 7 == 0 ? 1 << (random() % 8) : 0));
    }
    // Two equal train descriptors: the lower index is the nearest.
    std::copy(train.begin(), train.begin() + kTrakDescriptorBytes, train.begin() + 9 * kTrakDescriptorBytes);
    std::copy(train.begin(), train.begin() + kTrakDescriptorBytes, query.begin());

    std::vector<int> best(queries), first(queries), second(queries);
    MatchTrakDescriptors(query.data(), queries, train.data(), trains, best.data(), first.data(), second.data());
    for (int q = 0; q < queries; ++q)
    {
        int d0 = 1 << 30, d1 = 1 << 30, i0 = -1;
        for (int t = 0; t < trains; ++t)
        {
            const int d = Distance(&query[size_t(q) * kTrakDescriptorBytes], &train[size_t(t) * kTrakDescriptorBytes]);
            if (d < d0)
                d1 = d0, d0 = d, i0 = t;
            else if (d < d1)
                d1 = d;
        }
        EXPECT_EQ(best[q], i0) << "query " << q;
        EXPECT_EQ(first[q], d0) << "query " << q;
        EXPECT_EQ(second[q], d1) << "query " << q;
    }
    EXPECT_EQ(best[0], 0);
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(second[0], 0);
}

TEST(TrakDescriptorMatch, FewerThanTwoTrainsGiveNoMatch)
{
    std::vector<uint8_t> one(kTrakDescriptorBytes, 0x5a);
    int best = 7, first = 0, second = 0;
    MatchTrakDescriptors(one.data(), 1, one.data(), 1, &best, &first, &second);
    EXPECT_EQ(best, -1);
    MatchTrakDescriptors(one.data(), 1, nullptr, 0, &best, &first, &second);
    EXPECT_EQ(best, -1);
    MatchTrakDescriptors(nullptr, 0, one.data(), 1, &best, &first, &second); // no queries: nothing written
    EXPECT_EQ(best, -1);
}
