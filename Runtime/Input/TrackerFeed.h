#pragma once
// The AR tracker's recorded feed: marker statuses by trackable name and the
// AR camera's pose, as an input script gives them ("marker", "arcamera"
// lines). The AR layer's session reads it each frame through the two
// "__Internal" functions below until the tracker itself feeds the session.
// Main thread.
#include <string>

// Status codes are the AR layer's: -1 not found, 0 unknown, 1 undefined,
// 2 detected, 3 tracked.
constexpr int kTrackerStatusMin = -1;
constexpr int kTrackerStatusMax = 3;

void SetRecordedMarkerStatus(const std::string& trackableName, int status);
// False when the feed never named the trackable.
bool RecordedMarkerStatus(const std::string& trackableName, int& status);
// Position (x, y, z) then rotation quaternion (x, y, z, w), world space.
void SetRecordedArCameraPose(const float pose[7]);
bool RecordedArCameraPose(float pose[7]);
void ClearRecordedTrackerFeed();
// Whether the input script being played carries a feed (set when its player
// is made, before the first line is due): the session then plays the feed
// where no camera runs.
void SetRecordedTrackerFeedPlanned(bool planned);

extern "C" __attribute__((visibility("default"))) int trakRecordedMarkerStatus(const char* trackableName, int* status);
extern "C" __attribute__((visibility("default"))) int trakRecordedCameraPose(float* pose);
extern "C" __attribute__((visibility("default"))) int trakRecordedFeedPlanned();
