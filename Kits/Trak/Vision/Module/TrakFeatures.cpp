#include "Kits/Trak/Vision/Module/TrakFeatures.h"
#include <cstring>

cv::Ptr<cv::ORB> MakeTrakOrb(int maxFeatures, int fastThreshold)
{
    return cv::ORB::create(maxFeatures, 1.2f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31, fastThreshold);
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
} // namespace

void MatchTrakDescriptors(const uint8_t* query, int queries, const uint8_t* train, int trains, int* best,
                          int* first, int* second)
{
    // Copied to words: descriptor rows need not be 8-byte aligned.
    std::vector<uint64_t> q(size_t(queries) * kWords), t(size_t(trains) * kWords);
    if (!q.empty())
        std::memcpy(q.data(), query, q.size() * 8);
    if (!t.empty())
        std::memcpy(t.data(), train, t.size() * 8);
    MatchWords(q.data(), queries, t.data(), trains, best, first, second);
}
