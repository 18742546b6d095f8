/*
 * Holds one process-wide record of marker statuses, a camera pose and a planned flag, filled by
 * the setters and read back through C functions that return 1 or 0. A reader leaves its output
 * untouched when nothing was recorded, so callers test the result before using the value.
 */
#include "Runtime/Input/TrackerFeed.h"
#include <map>

namespace
{
struct Feed
{
    std::map<std::string, int> statuses;
    bool planned = false;
    bool hasPose = false;
    float pose[7] = {0, 0, 0, 0, 0, 0, 1};
};

Feed& TheFeed()
{
    // Built on first use, so a call made during static initialisation also finds a constructed
    // feed.
    static Feed feed;
    return feed;
}
} // namespace

void SetRecordedMarkerStatus(const std::string& trackableName, int status)
{
    TheFeed().statuses[trackableName] = status;
}

bool RecordedMarkerStatus(const std::string& trackableName, int& status)
{
    const Feed& feed = TheFeed();
    auto found = feed.statuses.find(trackableName);
    if (found == feed.statuses.end())
        return false;
    status = found->second;
    return true;
}

void SetRecordedArCameraPose(const float pose[7])
{
    Feed& feed = TheFeed();
    for (int i = 0; i < 7; ++i)
        feed.pose[i] = pose[i];
    // Until this is set, readers get false instead of the default identity pose.
    feed.hasPose = true;
}

bool RecordedArCameraPose(float pose[7])
{
    const Feed& feed = TheFeed();
    if (!feed.hasPose)
        return false;
    for (int i = 0; i < 7; ++i)
        pose[i] = feed.pose[i];
    return true;
}

void ClearRecordedTrackerFeed()
{
    // This drops the planned flag too, so set that after clearing.
    TheFeed() = Feed();
}

void SetRecordedTrackerFeedPlanned(bool planned)
{
    TheFeed().planned = planned;
}

extern "C" int trakRecordedFeedPlanned()
{
    return TheFeed().planned ? 1 : 0;
}

extern "C" int trakRecordedMarkerStatus(const char* trackableName, int* status)
{
    if (trackableName == nullptr || status == nullptr)
        return 0;
    return RecordedMarkerStatus(trackableName, *status) ? 1 : 0;
}

extern "C" int trakRecordedCameraPose(float* pose)
{
    return pose != nullptr && RecordedArCameraPose(pose) ? 1 : 0;
}
