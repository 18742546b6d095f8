#pragma once
// The tracker's authored data: the game's procedural marker picture, its
// data set, and a camera recording of the printed marker with known poses.
#include <string>

// Where the marker's files go inside the data folder.
#define RAROD_MARKER_PICTURE "Raw/RarodMarker.png"
#define RAROD_MARKER_DATA_SET "Raw/Trak/RarodMarker.xml"
constexpr float kRarodMarkerSize = 300.0f; // scene units, square: a printed page

// Writes the picture and the data set "RarodMarker" into the data folder.
bool AuthorMarkerDataSet(const std::string& dataFolder, std::string& error);

// Writes 300 JPEG frames "frame%03d.jpg" (640x480, 30 fps), "groundtruth.txt"
// (one line a frame: index, in view, fully in view, position xyz, rotation
// xyzw in the engine camera's axes and the target's size units, the four
// corner pixels) and "camera-calibration.txt" into the folder.
bool AuthorMarkerRecording(const std::string& folder, std::string& error);

// The sample game's camera recording: kSampleRecordingFrames JPEG frames
// "frame%04d.jpg" with the same ground truth and calibration files, the
// marker lying on the ground at the world's origin as the play scene has it.
constexpr int kSampleRecordingFrames = 3300;
bool AuthorSampleRecording(const std::string& folder, std::string& error);

// The trial recording: kTrialRecordingFrames frames "frame%03d.jpg" with the
// same ground truth and calibration files, and "scenes.txt" (one line a
// frame: index, the stretch's name: absent, distractor, steep, small, dim,
// blur, occluded, mixed). Other backgrounds, a look-alike picture, steep and
// small views, dim and uneven light, heavy blur, a hand over the marker.
bool AuthorTrialRecording(const std::string& folder, std::string& error);

// Writes the PNG picture of frame marker `number` (0-511): its 8 x 8 cells of
// `cellPixels` pixels inside a white margin of one cell.
bool AuthorFrameMarkerPicture(int number, int cellPixels, const std::string& path, std::string& error);
