#include "Kits/Trak/Vision/Module/TrakFeatures.h"
#include <cstring>
#include <immintrin.h>

cv::Ptr<cv::ORB> MakeTrakOrb(int maxFeatures, int fastThreshold, int levels)
{
    return cv::ORB::create(maxFeatures, 1.2f, levels, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31, fastThreshold);
}

void ComputeTrakFeatures(const cv::Mat& gray, std::vector<TrakKeypoint>& keypoints, std::vector<uint8_t>& descriptors)
{
    std::vector<cv::KeyPoint> found;
    cv::Mat desc;
    MakeTrakOrb(kTrakPictureFeatures)->detectAndCompute(gray, cv::noArray(), found, desc);
    keypoints.clear();
    descriptors.clear();
    for (size_t i = 0; i < found.size(); ++i)
    {
        const cv::KeyPoint& k = found[i];
        keypoints.push_back({k.pt.x, k.pt.y, k.size, k.angle, k.response, k.octave});
        descriptors.insert(descriptors.end(), desc.ptr<uint8_t>(int(i)), desc.ptr<uint8_t>(int(i)) + kTrakDescriptorBytes);
    }
}

namespace
{
constexpr int kWords = kTrakDescriptorBytes / 8;
static_assert(kTrakDescriptorBytes % 8 == 0, "descriptors are whole 64-bit words");

// The library's matcher counts bits without the processor's population count;
// this one has a variant with it, picked when the module loads.
__attribute__((target_clones("popcnt", "default"))) void MatchWords(const uint64_t* query, int queries,
                                                                   const uint64_t* train, int trains, int* best,
                                                                   int* first, int* second)
{
    for (int q = 0; q < queries; ++q)
    {
        const uint64_t* a = query + size_t(q) * kWords;
        int d0 = 1 << 30, d1 = 1 << 30, i0 = -1;
        for (int t = 0; t < trains; ++t)
        {
            const uint64_t* b = train + size_t(t) * kWords;
            int d = 0;
            for (int w = 0; w < kWords; ++w)
                d += __builtin_popcountll(a[w] ^ b[w]);
            if (d < d0)
                d1 = d0, d0 = d, i0 = t;
            else if (d < d1)
                d1 = d;
        }
        best[q] = trains >= 2 ? i0 : -1;
        first[q] = d0;
        second[q] = d1;
    }
}

// With the processor's vector population count: eight train descriptors at
// once, laid out word by word in blocks of eight. A block is looked at one
// by one only where one of its distances beats the second-nearest so far,
// in index order, so the answers equal the plain loop's.
__attribute__((target("avx512f,avx512vpopcntdq,popcnt"))) void MatchBlocks(const uint64_t* query, int queries,
                                                                    const uint64_t* blocks, int trains, int* best,
                                                                    int* first, int* second)
{
    const int whole = trains / 8;
    for (int q = 0; q < queries; ++q)
    {
        const uint64_t* a = query + size_t(q) * kWords;
        __m512i words[kWords];
        for (int w = 0; w < kWords; ++w)
            words[w] = _mm512_set1_epi64(static_cast<long long>(a[w]));
        int d0 = 1 << 30, d1 = 1 << 30, i0 = -1;
        auto consider = [&](int d, int t) {
            if (d < d0)
                d1 = d0, d0 = d, i0 = t;
            else if (d < d1)
                d1 = d;
        };
        for (int b = 0; b < whole; ++b)
        {
            const uint64_t* block = blocks + size_t(b) * kWords * 8;
            __m512i sum = _mm512_popcnt_epi64(_mm512_xor_si512(words[0], _mm512_loadu_si512(block)));
            for (int w = 1; w < kWords; ++w)
                sum = _mm512_add_epi64(sum, _mm512_popcnt_epi64(_mm512_xor_si512(words[w],
                                                                                  _mm512_loadu_si512(block + 8 * w))));
            if (_mm512_cmplt_epi64_mask(sum, _mm512_set1_epi64(d1)) == 0)
                continue;
            alignas(64) int64_t d[8];
            _mm512_store_si512(d, sum);
            for (int l = 0; l < 8; ++l)
                consider(int(d[l]), b * 8 + l);
        }
        for (int t = whole * 8; t < trains; ++t)
        {
            const uint64_t* row = blocks + size_t(whole) * kWords * 8 + size_t(t - whole * 8) * kWords;
            int d = 0;
            for (int w = 0; w < kWords; ++w)
                d += int(_mm_popcnt_u64(a[w] ^ row[w]));
            consider(d, t);
        }
        best[q] = trains >= 2 ? i0 : -1;
        first[q] = d0;
        second[q] = d1;
    }
}
} // namespace

void MatchTrakDescriptors(const uint8_t* query, int queries, const uint8_t* train, int trains, int* best,
                          int* first, int* second)
{
    // Copied to words: descriptor rows need not be 8-byte aligned.
    std::vector<uint64_t> q(size_t(queries) * kWords), t(size_t(trains) * kWords);
    if (!q.empty())
        std::memcpy(q.data(), query, q.size() * 8);
    static const bool vectorCount = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq");
    if (!vectorCount)
    {
        if (!t.empty())
            std::memcpy(t.data(), train, t.size() * 8);
        MatchWords(q.data(), queries, t.data(), trains, best, first, second);
        return;
    }
    // Whole blocks of eight word by word, the rest row by row after them.
    const int whole = trains / 8;
    for (int b = 0; b < whole; ++b)
        for (int l = 0; l < 8; ++l)
            for (int w = 0; w < kWords; ++w)
                std::memcpy(&t[(size_t(b) * kWords + size_t(w)) * 8 + size_t(l)],
                            train + (size_t(b) * 8 + size_t(l)) * kTrakDescriptorBytes + size_t(w) * 8, 8);
    if (trains > whole * 8)
        std::memcpy(&t[size_t(whole) * kWords * 8], train + size_t(whole) * 8 * kTrakDescriptorBytes,
                    size_t(trains - whole * 8) * kTrakDescriptorBytes);
    MatchBlocks(q.data(), queries, t.data(), trains, best, first, second);
}
