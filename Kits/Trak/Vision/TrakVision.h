#pragma once
// The tracker's image work (detection, frame-to-frame tracking, pose) lives
// in a shared module over OpenCV that is loaded on first use, so that a run
// which never opens a camera source nor loads a data set maps no OpenCV
// library. Only plain memory crosses this boundary: the module and its host
// may not share one heap.
#include <cstdint>
#include <string>

struct TrakKeypoint;

// Beside a camera source: the camera's intrinsics ("width", "height", "fx",
// "fy", "cx", "cy", one "key value" a line).
#define TRAK_CALIBRATION_FILE_NAME "camera-calibration.txt"

struct TrakIntrinsics
{
    float fx = 0, fy = 0, cx = 0, cy = 0;
};

// Pixel layouts a frame can arrive in.
enum TrakFramePixels
{
    kTrakPixelsGray = 1,
    kTrakPixelsRGB = 3,
    kTrakPixelsBGRA = 4
};

enum TrakResultStatus
{
    kTrakStatusLost = 1, // the frame tracking failed
    kTrakStatusDetected = 2,
    kTrakStatusTracked = 3
};

struct TrakVisionResult
{
    int32_t id = 0;
    int32_t status = 0;
    // The picture's corners in frame pixels: top-left, top-right, bottom-right, bottom-left.
    float corners[8] = {};
    // In the engine camera's axes (x right, y up, z forward), in the target's size units.
    float position[3] = {};
    float rotation[4] = {0, 0, 0, 1}; // x, y, z, w
    int32_t inliers = 0; // the feature matches the fit kept
};

// A virtual button of an image target: a rectangle in target units (x
// right, y up, the picture's centre at 0): left-top x, y, right-bottom x, y.
struct TrakVisionButton
{
    int32_t id = 0;
    float rectangle[4] = {};
    int32_t sensitivity = 0; // 0 high, 1 medium, 2 low
    bool enabled = true;
};

struct TrakVisionButtonState
{
    int32_t id = 0;
    int32_t pressed = 0;
};

// A word read in a detection region; boxes in the region's pixels: left,
// top, right, bottom.
#define TRAK_MAX_WORD_UNITS 64
struct TrakVisionWord
{
    char text[4 * TRAK_MAX_WORD_UNITS + 1] = {}; // UTF-8
    float confidence = 0;                        // 0-100
    float box[4] = {};
    // One box per UTF-16 code unit of the text.
    int letterCount = 0;
    float letters[TRAK_MAX_WORD_UNITS][4] = {};
};

class TrakVision
{
public:
    // Copies what it needs; false with LastError when the picture cannot be decoded.
    virtual bool AddTarget(int32_t id, const uint8_t* png, size_t pngBytes, int pictureWidth, int pictureHeight,
                           const TrakKeypoint* keypoints, const uint8_t* descriptors, int count, float width,
                           float height) = 0;
    virtual void SetTargetSize(int32_t id, float width, float height) = 0;
    virtual void RemoveTarget(int32_t id) = 0;
    // Replaces the target's buttons; a button keeps its state across calls.
    virtual void SetTargetButtons(int32_t targetId, const TrakVisionButton* buttons, int count) = 0;
    // A frame marker (TrakFrameMarker.h) with its edge length, reported under `id`.
    virtual void AddMarker(int32_t id, int number, float size) = 0;
    virtual void RemoveMarker(int32_t id) = 0;
    // What the following frames look for.
    virtual void SetTracking(bool images, bool markers) = 0;
    // How many image targets may be in view at once (at least 1): while that
    // many are tracked, no other is looked for. Frame markers do not count.
    virtual void SetMaxTargets(int count) = 0;
    // Forgets what is tracked: the next frame detects afresh.
    virtual void Reset() = 0;
    // Remembers what the frames so far have left (what is tracked where, the
    // buttons' and markers' frames, what SetTracking and SetMaxTargets set),
    // and RestoreState goes back to it, so that a frame tracked ahead can be
    // undone. Nothing else may change between the two.
    virtual void KeepState() = 0;
    virtual void RestoreState() = 0;
    // One tracking step over a frame (top row first). Writes at most `capacity`
    // results and returns how many it wrote.
    virtual int ProcessFrame(const uint8_t* pixels, int width, int height, int stride, int pixels_layout,
                             const TrakIntrinsics& intrinsics, TrakVisionResult* out, int capacity) = 0;
    // The buttons of the targets in view in the last frame, at most `capacity`;
    // returns how many it wrote.
    virtual int ButtonStates(TrakVisionButtonState* out, int capacity) const = 0;
    // The camera source: a video file, an image-sequence pattern or a device.
    // The source's calls touch nothing else of the tracker: one thread may
    // read frames while another tracks.
    virtual bool OpenSource(const char* path) = 0;
    virtual void CloseSource() = 0;
    // The next frame scaled to width x height, BGRA, rows of width * 4 bytes,
    // and, where `gray` is not null, its grey as ProcessFrame makes it of the
    // BGRA, rows of width bytes; false when the source has none.
    virtual bool ReadFrame(uint8_t* bgra, int width, int height, uint8_t* gray) = 0;
    // Text: loads the language data (once); false with LastError when it cannot.
    virtual bool StartText() = 0;
    // Reads the words of a grey picture, at most `capacity`; returns how many
    // it wrote. One caller at a time; it touches nothing else of the tracker.
    virtual int ReadWords(const uint8_t* gray, int width, int height, int stride, TrakVisionWord* out,
                          int capacity) = 0;
    // Follows a quad (4 corners, x y) of grey frame `from` to frame `to` by the
    // flow of the texture inside it; false when it is lost. Uses no state.
    virtual bool FollowQuad(const uint8_t* from, const uint8_t* to, int width, int height, float corners[8]) const = 0;
    // The pose of a flat rectangle of the given size whose corners (top-left,
    // top-right, bottom-right, bottom-left) the camera sees at `corners`.
    virtual void RectanglePose(const float corners[8], float width, float height, const TrakIntrinsics& intrinsics,
                               float position[3], float rotation[4]) const = 0;
    // The dark letters of a grey picture, 255 on 0, scaled to out_width x out_height.
    virtual void LetterMask(const uint8_t* gray, int width, int height, uint8_t* out, int outWidth,
                            int outHeight) const = 0;
    // ORB features of a picture as a data set's targets have them, strongest
    // first, at most `capacity`; without `descriptors` only detected. Uses no
    // state. Returns how many it wrote.
    virtual int PictureFeatures(const uint8_t* pixels, int width, int height, int stride, int pixels_layout,
                                TrakKeypoint* keypoints, uint8_t* descriptors, int capacity) const = 0;
    // The picture in grey as PNG into `out`; returns its size in bytes (more
    // than `capacity`: nothing written; 0: it cannot be encoded). Uses no state.
    virtual size_t EncodePicture(const uint8_t* pixels, int width, int height, int stride, int pixels_layout,
                                 uint8_t* out, size_t capacity) const = 0;
    virtual const char* LastError() const = 0;
    virtual void Destroy() = 0;

protected:
    virtual ~TrakVision() {}
};

#define TRAK_VISION_INTERFACE_VERSION 9
extern "C" typedef TrakVision* (*TrakVisionCreateFunction)(int interfaceVersion);

// Loads the module (once per process) and makes a tracker; null with a
// reason in `error` when the module is not there.
TrakVision* CreateTrakVision(std::string& error);
// Only loads the module (once per process); false with the reason when it cannot.
bool LoadTrakVisionModule(std::string& error);
// Whether the module has been loaded in this process.
bool IsTrakVisionLoaded();
