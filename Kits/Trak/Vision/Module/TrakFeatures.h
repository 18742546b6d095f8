#pragma once
// ORB features of a target picture: the one definition shared by the
// tracker module and the tool that authors data sets.
#include <cstdint>
#include <vector>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include "Kits/Trak/DataSet/TrakDataSetFile.h"

// How many features a target picture keeps.
constexpr int kTrakPictureFeatures = 2000;

// A lower corner threshold finds features in dim frames too.
cv::Ptr<cv::ORB> MakeTrakOrb(int maxFeatures, int fastThreshold = 20, int levels = 8);
// Keypoints and descriptors of a grey picture, strongest first.
void ComputeTrakFeatures(const cv::Mat& gray, std::vector<TrakKeypoint>& keypoints, std::vector<uint8_t>& descriptors);

// For each query descriptor, the nearest and second-nearest train descriptor
// by Hamming distance (the lower index first among equals). `best` gets the
// nearest's index, -1 with fewer than two trains; `first` and `second` the two
// distances.
void MatchTrakDescriptors(const uint8_t* query, int queries, const uint8_t* train, int trains, int* best,
                          int* first, int* second);

// The descriptor search's ways of counting bits, slowest first. The module
// takes the fastest the processor has, or the one the environment's
// RAROD_TRAK_MATCH names ("plain", "sse4.2", "avx2", "avx512") where the
// processor has it; all give the same answers.
enum TrakMatchPath
{
    kTrakMatchPlain,
    kTrakMatchSse42,
    kTrakMatchAvx2,
    kTrakMatchAvx512,
};
bool TrakMatchPathSupported(TrakMatchPath path);
const char* TrakMatchPathName(TrakMatchPath path);
TrakMatchPath TrakMatchPathInUse();
// As MatchTrakDescriptors, with the given way (the plain one where the processor lacks it).
void MatchTrakDescriptorsWith(TrakMatchPath path, const uint8_t* query, int queries, const uint8_t* train,
                              int trains, int* best, int* first, int* second);
