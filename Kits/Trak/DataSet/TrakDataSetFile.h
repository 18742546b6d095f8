#pragma once
// The tracker's data-set files: "<name>.xml" describes the targets (root
// TrakDataSet version 1) and "<name>.dat" is an archive of CRC-32-checked
// entries holding each image target's picture (PNG) and its ORB keypoints
// and descriptors. Both are outside input: every reader here is bounded.
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kTrakMaxXmlBytes = 1 << 20;
constexpr int kTrakMaxXmlDepth = 8;
constexpr int kTrakMaxTargets = 256;
constexpr size_t kTrakMaxNameBytes = 64;
constexpr int kTrakMaxPictureSide = 4096;
// The pixels of a data set's pictures together: activation builds every
// target on the main thread, so a set costs at most about half a second
// there (TrakBenchmarks: 0.4 s at the bound, 26 ms for the game's marker).
constexpr uint64_t kTrakMaxDataSetPixels = 2048u * 2048u;
constexpr int kTrakMaxFeatures = 10000;
constexpr size_t kTrakMaxArchiveBytes = 64u << 20;
constexpr int kTrakDescriptorBytes = 32;
constexpr uint32_t kTrakArchiveVersion = 1;

enum TrakTargetKind
{
    kTrakImageTarget = 1,
    kTrakMultiTarget = 2
};

struct TrakVirtualButtonDesc
{
    std::string name;
    float rectangle[4] = {}; // left-top x, left-top y, right-bottom x, right-bottom y
    bool enabled = true;
};

struct TrakMultiTargetPart
{
    std::string target; // an image target of the same set
    float translation[3] = {};
    float rotation[4] = {0, 0, 0, 1}; // x, y, z, w
};

struct TrakTargetDesc
{
    int kind = kTrakImageTarget;
    std::string name;
    float size[2] = {}; // image targets: width, height in scene units
    std::string metadata; // image targets: free text the target finder hands out with a result
    std::vector<TrakVirtualButtonDesc> buttons;
    std::vector<TrakMultiTargetPart> parts;
};

struct TrakDataSetDesc
{
    std::vector<TrakTargetDesc> targets;
};

struct TrakKeypoint
{
    float x = 0, y = 0; // picture pixels, pixel centres at integers
    float size = 0, angle = 0, response = 0;
    int32_t octave = 0;
};

struct TrakTargetFeatures
{
    std::string name;
    int pictureWidth = 0, pictureHeight = 0;
    std::vector<uint8_t> png;
    std::vector<TrakKeypoint> keypoints;
    std::vector<uint8_t> descriptors; // kTrakDescriptorBytes per keypoint
};

// False with a reason in `error`; `out` is only written on success.
bool ParseTrakDataSetXml(const std::string& text, TrakDataSetDesc& out, std::string& error);
std::string WriteTrakDataSetXml(const TrakDataSetDesc& desc);

bool ParseTrakArchive(const std::vector<uint8_t>& bytes, std::vector<TrakTargetFeatures>& out, std::string& error);
std::vector<uint8_t> WriteTrakArchive(const std::vector<TrakTargetFeatures>& targets);

// Reads "<stem>.xml" and "<stem>.dat" (xmlPath ends in ".xml") and checks that
// every image target has its features. The error names the file and the reason.
bool LoadTrakDataSetFiles(const std::string& xmlPath, TrakDataSetDesc& desc, std::vector<TrakTargetFeatures>& features,
                          std::string& error);
// The same over the two files' bytes, read already; the paths name them in the error.
bool ReadTrakDataSet(const std::string& xmlPath, const std::vector<uint8_t>& xmlBytes, const std::string& datPath,
                     const std::vector<uint8_t>& datBytes, TrakDataSetDesc& desc,
                     std::vector<TrakTargetFeatures>& features, std::string& error);
