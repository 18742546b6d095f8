#pragma once
// The authored recordings' ground truth and calibration, the tracker with the
// authored marker, and how far a reported quad lies from the true one. Shared
// by the tracking tests and the tracking benchmark.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "Kits/Trak/DataSet/TrakDataSetFile.h"
#include "Kits/Trak/Vision/TrakVision.h"

struct TrakTruth
{
    bool inView = false, full = false;
    double position[3] = {}, rotation[4] = {}, corners[8] = {};

    // Of the quad: its width (the mean length of its top and bottom edges)
    // and how steeply the target is seen (degrees between its normal and the
    // camera's axis).
    double Width() const
    {
        return 0.5 * (std::hypot(corners[2] - corners[0], corners[3] - corners[1]) +
                      std::hypot(corners[4] - corners[6], corners[5] - corners[7]));
    }
    double Tilt() const
    {
        const double r22 = 1.0 - 2.0 * (rotation[0] * rotation[0] + rotation[1] * rotation[1]);
        return std::acos(std::min(1.0, std::fabs(r22))) * 180.0 / M_PI;
    }
};

inline std::vector<TrakTruth> ReadTrakTruth(const std::string& folder)
{
    std::ifstream f(folder + "/groundtruth.txt");
    std::vector<TrakTruth> truth;
    std::string line;
    while (std::getline(f, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        int index, inView, full;
        TrakTruth t;
        in >> index >> inView >> full;
        for (double& v : t.position)
            in >> v;
        for (double& v : t.rotation)
            in >> v;
        for (double& v : t.corners)
            in >> v;
        t.inView = inView != 0;
        t.full = full != 0;
        truth.push_back(t);
    }
    return truth;
}

inline TrakIntrinsics ReadTrakCalibration(const std::string& folder)
{
    std::ifstream f(folder + "/" TRAK_CALIBRATION_FILE_NAME);
    std::map<std::string, float> values;
    std::string key;
    float value;
    while (f >> key >> value)
        values[key] = value;
    TrakIntrinsics k;
    k.fx = values["fx"], k.fy = values["fy"], k.cx = values["cx"], k.cy = values["cy"];
    return k;
}

// The tracker with the authored marker under `id`, its size the data set's;
// null with the reason in `error`.
inline TrakVision* MakeTrakMarkerVision(int32_t id, std::string& error)
{
    TrakDataSetDesc desc;
    std::vector<TrakTargetFeatures> features;
    if (!LoadTrakDataSetFiles(RAROD_TEST_DATA_DIR "/Raw/Trak/RarodMarker.xml", desc, features, error))
        return nullptr;
    TrakVision* vision = CreateTrakVision(error);
    if (vision == nullptr || features.empty())
        return vision;
    const TrakTargetFeatures& f = features[0];
    if (!vision->AddTarget(id, f.png.data(), f.png.size(), f.pictureWidth, f.pictureHeight, f.keypoints.data(),
                           f.descriptors.data(), int(f.keypoints.size()), desc.targets[0].size[0],
                           desc.targets[0].size[1]))
    {
        error = vision->LastError();
        vision->Destroy();
        return nullptr;
    }
    return vision;
}

// The mean distance of the four reported corners from the true ones.
inline double TrakCornerError(const TrakVisionResult& r, const TrakTruth& t)
{
    double sum = 0;
    for (int c = 0; c < 4; ++c)
        sum += std::hypot(r.corners[2 * c] - t.corners[2 * c], r.corners[2 * c + 1] - t.corners[2 * c + 1]);
    return sum / 4;
}
