#include "Kits/Trak/Vision/Module/TrakFeatures.h"
#include <algorithm>
#include <cstdlib>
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

// The nearest two of one query so far; a distance that does not beat the
// second changes nothing, so blocks whose lanes all fail that are skipped.
struct NearestTwo
{
    int d0 = 1 << 30, d1 = 1 << 30, i0 = -1;
    void Consider(int d, int t)
    {
        if (d < d0)
            d1 = d0, d0 = d, i0 = t;
        else if (d < d1)
            d1 = d;
    }
};

// Trains from `from` on, row by row; inlined, so that the bit count is the
// one of the caller's processor features.
__attribute__((always_inline)) inline void MatchRows(const uint64_t* a, const uint64_t* rows, int from, int trains,
                                                     NearestTwo& n)
{
    for (int t = from; t < trains; ++t)
    {
        const uint64_t* row = rows + size_t(t - from) * kWords;
        int d = 0;
        for (int w = 0; w < kWords; ++w)
            d += __builtin_popcountll(a[w] ^ row[w]);
        n.Consider(d, t);
    }
}

// No vector unit assumed: a bit count the compiler makes of shifts and adds.
void MatchPlain(const uint64_t* query, int queries, const uint64_t* train, int trains, NearestTwo* out)
{
    for (int q = 0; q < queries; ++q)
        MatchRows(query + size_t(q) * kWords, train, 0, trains, out[q]);
}

// The processor's population count, one word at a time.
__attribute__((target("sse4.2,popcnt"))) void MatchSse42(const uint64_t* query, int queries, const uint64_t* train,
                                                         int trains, NearestTwo* out)
{
    for (int q = 0; q < queries; ++q)
        MatchRows(query + size_t(q) * kWords, train, 0, trains, out[q]);
}

// Four train descriptors at once, word w of a block of four in one register:
// each byte's bits counted by a nibble table, the bytes of each 64-bit lane
// summed by the sum of absolute differences to zero. Two blocks' distances
// go into one register as eight 32-bit keys, the distance above the train's
// index, so that an unsigned minimum keeps the nearer train and, among
// equals, the lower index; each lane keeps its nearest two keys without a
// branch, and the lanes are merged at the end, so the answers equal the
// plain loop's.
__attribute__((target("avx2"), always_inline)) inline __m256i Avx2Distances(const uint64_t* a, const uint64_t* block,
                                                                            __m256i table, __m256i low)
{
    // At most 8 bits a byte a word: the byte counts of all words fit a byte.
    __m256i bytes = _mm256_setzero_si256();
#pragma GCC unroll 4
    for (int w = 0; w < kWords; ++w)
    {
        const __m256i x = _mm256_xor_si256(_mm256_set1_epi64x(static_cast<long long>(a[w])),
                                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 4 * w)));
        bytes = _mm256_add_epi8(bytes, _mm256_shuffle_epi8(table, _mm256_and_si256(x, low)));
        bytes = _mm256_add_epi8(bytes, _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(x, 4), low)));
    }
    return _mm256_sad_epu8(bytes, _mm256_setzero_si256());
}

// The keys of two blocks' trains against each lane's nearest two so far.
__attribute__((target("avx2"), always_inline)) inline void Avx2Consider(__m256i first, __m256i second, __m256i& index,
                                                                       __m256i& d0, __m256i& d1)
{
    const __m256i key =
        _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi64(first, 16), _mm256_slli_epi64(second, 48)), index);
    const __m256i displaced = _mm256_max_epu32(d0, key);
    d0 = _mm256_min_epu32(d0, key);
    d1 = _mm256_min_epu32(d1, displaced);
    index = _mm256_add_epi32(index, _mm256_set1_epi32(8));
}

// Keys hold the index in their low 16 bits.
constexpr int kAvx2MostTrains = 1 << 16;

// The least of the eight keys, in every lane.
__attribute__((target("avx2"), always_inline)) inline __m256i Avx2Least(__m256i v)
{
    v = _mm256_min_epu32(v, _mm256_permute2x128_si256(v, v, 1));
    v = _mm256_min_epu32(v, _mm256_shuffle_epi32(v, 0x4e));
    return _mm256_min_epu32(v, _mm256_shuffle_epi32(v, 0xb1));
}

// The nearest two of the sixteen keys, as distances and the nearest's index,
// without a branch. Keys of trains differ (their indices do), and no lane's
// second is below its nearest: the second of all is the least of the seconds
// and of the other lanes' nearest.
__attribute__((target("avx2"))) void Avx2Merge(__m256i d0, __m256i d1, NearestTwo& n)
{
    const __m256i first = Avx2Least(d0);
    const __m256i others = _mm256_or_si256(d0, _mm256_cmpeq_epi32(d0, first));
    const __m256i second = Avx2Least(_mm256_min_epu32(d1, others));
    const uint32_t f = uint32_t(_mm256_cvtsi256_si32(first)), s = uint32_t(_mm256_cvtsi256_si32(second));
    n.d0 = int(f >> 16), n.i0 = int(f & 0xffff), n.d1 = int(s >> 16);
}

__attribute__((target("avx2,popcnt"))) void MatchAvx2(const uint64_t* query, int queries, const uint64_t* blocks,
                                                      int trains, NearestTwo* out)
{
    const int whole = trains / 4;
    const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1,
                                           2, 2, 3, 2, 3, 3, 4);
    const __m256i low = _mm256_set1_epi8(0x0f);
    // An odd last block is paired with distances no train has.
    const __m256i none = _mm256_set1_epi64x(0xffff);
    for (int q = 0; q < queries; ++q)
    {
        const uint64_t* a = query + size_t(q) * kWords;
        __m256i d0 = _mm256_set1_epi32(-1), d1 = d0;
        // 32-bit lane 2j holds train j of the first block, lane 2j + 1 train j of the second.
        __m256i index = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        int k = 0;
        for (; k + 1 < whole; k += 2)
        {
            const uint64_t* block = blocks + size_t(k) * kWords * 4;
            Avx2Consider(Avx2Distances(a, block, table, low), Avx2Distances(a, block + kWords * 4, table, low), index, d0, d1);
        }
        if (k < whole)
            Avx2Consider(Avx2Distances(a, blocks + size_t(k) * kWords * 4, table, low), none, index, d0, d1);
        if (whole > 0)
            Avx2Merge(d0, d1, out[q]);
        MatchRows(a, blocks + size_t(whole) * kWords * 4, whole * 4, trains, out[q]);
    }
}

// With the processor's vector population count: eight train descriptors at
// once, laid out as for the four-wide search.
__attribute__((target("avx512f,avx512vpopcntdq,popcnt"))) void MatchAvx512(const uint64_t* query, int queries,
                                                                           const uint64_t* blocks, int trains,
                                                                           NearestTwo* out)
{
    const int whole = trains / 8;
    for (int q = 0; q < queries; ++q)
    {
        const uint64_t* a = query + size_t(q) * kWords;
        __m512i words[kWords];
        for (int w = 0; w < kWords; ++w)
            words[w] = _mm512_set1_epi64(static_cast<long long>(a[w]));
        NearestTwo& n = out[q];
        for (int b = 0; b < whole; ++b)
        {
            const uint64_t* block = blocks + size_t(b) * kWords * 8;
            __m512i sum = _mm512_popcnt_epi64(_mm512_xor_si512(words[0], _mm512_loadu_si512(block)));
            for (int w = 1; w < kWords; ++w)
                sum = _mm512_add_epi64(sum, _mm512_popcnt_epi64(_mm512_xor_si512(words[w],
                                                                                  _mm512_loadu_si512(block + 8 * w))));
            if (_mm512_cmplt_epi64_mask(sum, _mm512_set1_epi64(n.d1)) == 0)
                continue;
            alignas(64) int64_t d[8];
            _mm512_store_si512(d, sum);
            for (int l = 0; l < 8; ++l)
                n.Consider(int(d[l]), b * 8 + l);
        }
        MatchRows(a, blocks + size_t(whole) * kWords * 8, whole * 8, trains, n);
    }
}

// The train descriptors as words: whole blocks of `lanes` word by word (word
// w of each lane beside the others'), the rest row by row after them.
void LayOut(const uint8_t* train, int trains, int lanes, std::vector<uint64_t>& t)
{
    t.resize(size_t(trains) * kWords);
    const int whole = lanes > 1 ? trains / lanes : 0;
    for (int b = 0; b < whole; ++b)
        for (int l = 0; l < lanes; ++l)
            for (int w = 0; w < kWords; ++w)
                std::memcpy(&t[(size_t(b) * kWords + size_t(w)) * size_t(lanes) + size_t(l)],
                            train + (size_t(b) * size_t(lanes) + size_t(l)) * kTrakDescriptorBytes + size_t(w) * 8, 8);
    const size_t done = size_t(whole) * size_t(lanes);
    if (size_t(trains) > done)
        std::memcpy(&t[done * kWords], train + done * kTrakDescriptorBytes, (size_t(trains) - done) * kTrakDescriptorBytes);
}

TrakMatchPath BestSupportedPath()
{
    for (TrakMatchPath p : {kTrakMatchAvx512, kTrakMatchAvx2, kTrakMatchSse42})
        if (TrakMatchPathSupported(p))
            return p;
    return kTrakMatchPlain;
}

// The fastest the processor has, or the one RAROD_TRAK_MATCH names when the processor has it.
TrakMatchPath ChosenPath()
{
    const char* forced = std::getenv("RAROD_TRAK_MATCH");
    if (forced != nullptr)
        for (TrakMatchPath p : {kTrakMatchPlain, kTrakMatchSse42, kTrakMatchAvx2, kTrakMatchAvx512})
            if (std::strcmp(forced, TrakMatchPathName(p)) == 0 && TrakMatchPathSupported(p))
                return p;
    return BestSupportedPath();
}
} // namespace

bool TrakMatchPathSupported(TrakMatchPath path)
{
    switch (path)
    {
    case kTrakMatchPlain:
        return true;
    case kTrakMatchSse42:
        return __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("popcnt");
    case kTrakMatchAvx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    case kTrakMatchAvx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq");
    }
    return false;
}

const char* TrakMatchPathName(TrakMatchPath path)
{
    switch (path)
    {
    case kTrakMatchPlain:
        return "plain";
    case kTrakMatchSse42:
        return "sse4.2";
    case kTrakMatchAvx2:
        return "avx2";
    case kTrakMatchAvx512:
        return "avx512";
    }
    return "?";
}

TrakMatchPath TrakMatchPathInUse()
{
    static const TrakMatchPath path = ChosenPath();
    return path;
}

void MatchTrakDescriptorsWith(TrakMatchPath path, const uint8_t* query, int queries, const uint8_t* train,
                              int trains, int* best, int* first, int* second)
{
    if (!TrakMatchPathSupported(path))
        path = kTrakMatchPlain;
    // Copied to words: descriptor rows need not be 8-byte aligned.
    std::vector<uint64_t> q(size_t(queries) * kWords), t;
    if (!q.empty())
        std::memcpy(q.data(), query, q.size() * 8);
    std::vector<NearestTwo> found(static_cast<size_t>(queries));
    switch (path)
    {
    case kTrakMatchPlain:
        LayOut(train, trains, 1, t);
        MatchPlain(q.data(), queries, t.data(), trains, found.data());
        break;
    case kTrakMatchSse42:
        LayOut(train, trains, 1, t);
        MatchSse42(q.data(), queries, t.data(), trains, found.data());
        break;
    case kTrakMatchAvx2:
        if (trains >= kAvx2MostTrains)
        {
            LayOut(train, trains, 1, t);
            MatchSse42(q.data(), queries, t.data(), trains, found.data());
            break;
        }
        LayOut(train, trains, 4, t);
        MatchAvx2(q.data(), queries, t.data(), trains, found.data());
        break;
    case kTrakMatchAvx512:
        LayOut(train, trains, 8, t);
        MatchAvx512(q.data(), queries, t.data(), trains, found.data());
        break;
    }
    for (int i = 0; i < queries; ++i)
    {
        best[i] = trains >= 2 ? found[size_t(i)].i0 : -1;
        first[i] = found[size_t(i)].d0;
        second[i] = found[size_t(i)].d1;
    }
}

void MatchTrakDescriptors(const uint8_t* query, int queries, const uint8_t* train, int trains, int* best,
                          int* first, int* second)
{
    MatchTrakDescriptorsWith(TrakMatchPathInUse(), query, queries, train, trains, best, first, second);
}
