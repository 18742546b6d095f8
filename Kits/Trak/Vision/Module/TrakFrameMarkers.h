#pragma once
// The kit's frame markers: found in a grey frame, and tracked, found afresh
// in every frame.
#include <cstdint>
#include <map>
#include <vector>
#include <opencv2/core.hpp>
#include "Kits/Trak/Vision/Module/TrakPlanarTarget.h"
#include "Kits/Trak/Vision/TrakVision.h"

struct TrakFoundMarker
{
    int number = -1;
    // The marker's corners in frame pixels: top-left, top-right, bottom-right, bottom-left.
    cv::Point2f corners[4];
};

// Dark quads found by their contours whose cells read as a marker.
void FindTrakFrameMarkers(const cv::Mat& gray, std::vector<TrakFoundMarker>& out);

namespace TrakVisionInternal
{
// The frame markers looked for, each reported under its trackable id.
class FrameMarkerTracker
{
public:
    void Add(int32_t id, int number, float size);
    void Remove(int32_t id) { m_Markers.erase(id); }
    bool Empty() const { return m_Markers.empty(); }
    size_t Count() const { return m_Markers.size(); }
    // Forgets which were seen: the next frame finds them afresh.
    void Forget();
    // Which were seen in the frame before, in id order, and back to that.
    void KeepSeen(std::vector<bool>& seen) const;
    void RestoreSeen(const std::vector<bool>& seen);
    // The markers found in the frame, at most `capacity`; returns how many it wrote.
    int Find(const Frame& frame, TrakVisionResult* out, int capacity);

private:
    struct Marker
    {
        int32_t id = 0;
        int number = 0;
        float size = 1;
        bool seen = false; // in the frame before
    };
    std::map<int32_t, Marker> m_Markers;
    std::vector<TrakFoundMarker> m_Found;
};
} // namespace TrakVisionInternal
