#include "Kits/Trak/Vision/Module/TrakFeatures.h"

cv::Ptr<cv::ORB> MakeTrakOrb(int maxFeatures)
{
    return cv::ORB::create(maxFeatures, 1.2f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31, 20);
}

void ComputeTrakFeatures(const cv::Mat& gray, std::vector<TrakKeypoint>& keypoints, std::vector<uint8_t>& descriptors)
{
    std::vector<cv::KeyPoint> found;
    cv::Mat desc;
    MakeTrakOrb(2000)->detectAndCompute(gray, cv::noArray(), found, desc);
    keypoints.clear();
    descriptors.clear();
    for (size_t i = 0; i < found.size(); ++i)
    {
        const cv::KeyPoint& k = found[i];
        keypoints.push_back({k.pt.x, k.pt.y, k.size, k.angle, k.response, k.octave});
        descriptors.insert(descriptors.end(), desc.ptr<uint8_t>(int(i)), desc.ptr<uint8_t>(int(i)) + kTrakDescriptorBytes);
    }
}
