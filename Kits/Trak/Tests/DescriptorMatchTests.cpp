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

// Every way of counting the processor has, against the bit count, for train
// sets that fill no whole block, fewer than one block and many.
TEST(TrakDescriptorMatch, EveryPathAgreesWithABitCount)
{
    std::mt19937 random(7);
    const int queries = 40;
    for (const int trains : {2, 3, 7, 64, 301})
    {
        std::vector<uint8_t> query(size_t(queries) * kTrakDescriptorBytes), train(size_t(trains) * kTrakDescriptorBytes);
        for (uint8_t& b : train)
            b = uint8_t(random());
        for (int q = 0; q < queries; ++q)
        {
            // Each query a few bits away from some train descriptor, as a true match is.
            const uint8_t* near = &train[size_t(random() % trains) * kTrakDescriptorBytes];
            for (int i = 0; i < kTrakDescriptorBytes; ++i)
                query[size_t(q) * kTrakDescriptorBytes + size_t(i)] =
                    uint8_t(near[i] ^ (random() % 7 == 0 ? 1 << (random() % 8) : 0));
        }
        // Two equal train descriptors: the lower index is the nearest.
        const int twin = trains > 9 ? 9 : trains - 1;
        std::copy(train.begin(), train.begin() + kTrakDescriptorBytes, train.begin() + twin * kTrakDescriptorBytes);
        std::copy(train.begin(), train.begin() + kTrakDescriptorBytes, query.begin());

        std::vector<int> want(queries), wantFirst(queries), wantSecond(queries);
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
            want[q] = i0, wantFirst[q] = d0, wantSecond[q] = d1;
        }
        EXPECT_EQ(want[0], 0);
        EXPECT_EQ(wantSecond[0], 0);
        for (const TrakMatchPath path : {kTrakMatchPlain, kTrakMatchSse42, kTrakMatchAvx2, kTrakMatchAvx512})
        {
            if (!TrakMatchPathSupported(path))
                continue;
            std::vector<int> best(queries), first(queries), second(queries);
            MatchTrakDescriptorsWith(path, query.data(), queries, train.data(), trains, best.data(), first.data(),
                                     second.data());
            EXPECT_EQ(best, want) << TrakMatchPathName(path) << ", " << trains << " trains";
            EXPECT_EQ(first, wantFirst) << TrakMatchPathName(path) << ", " << trains << " trains";
            EXPECT_EQ(second, wantSecond) << TrakMatchPathName(path) << ", " << trains << " trains";
        }
    }
    // More trains than the four-wide search's keys can number.
    {
        const int trains = 65541, queries = 3;
        std::vector<uint8_t> query(size_t(queries) * kTrakDescriptorBytes), train(size_t(trains) * kTrakDescriptorBytes);
        for (uint8_t& b : train)
            b = uint8_t(random());
        // The nearest beyond the keys' reach, then a twin of it further on.
        std::copy_n(&train[size_t(65537) * kTrakDescriptorBytes], kTrakDescriptorBytes, query.begin());
        std::copy_n(&train[size_t(65537) * kTrakDescriptorBytes], kTrakDescriptorBytes,
                    &train[size_t(65539) * kTrakDescriptorBytes]);
        for (size_t i = kTrakDescriptorBytes; i < query.size(); ++i)
            query[i] = uint8_t(random());
        std::vector<int> want(queries), wantFirst(queries), wantSecond(queries);
        MatchTrakDescriptorsWith(kTrakMatchPlain, query.data(), queries, train.data(), trains, want.data(),
                                 wantFirst.data(), wantSecond.data());
        EXPECT_EQ(want[0], 65537);
        EXPECT_EQ(wantSecond[0], 0);
        for (const TrakMatchPath path : {kTrakMatchSse42, kTrakMatchAvx2, kTrakMatchAvx512})
        {
            if (!TrakMatchPathSupported(path))
                continue;
            std::vector<int> best(queries), first(queries), second(queries);
            MatchTrakDescriptorsWith(path, query.data(), queries, train.data(), trains, best.data(), first.data(),
                                     second.data());
            EXPECT_EQ(best, want) << TrakMatchPathName(path);
            EXPECT_EQ(first, wantFirst) << TrakMatchPathName(path);
            EXPECT_EQ(second, wantSecond) << TrakMatchPathName(path);
        }
    }
    // The one in use is one the processor has.
    EXPECT_TRUE(TrakMatchPathSupported(TrakMatchPathInUse()));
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
