#pragma once
// The tracker kit's native interface: the C entry points the AR layer calls
// through "__Internal", and the records they exchange. Records without
// pointers keep their packed wire sizes (a pose 28 bytes, a trackable result
// 36, a word result 56, a video mode 12). Records holding pointers take the
// natural layout of the 64-bit build instead of the phone's packed 32-bit
// one, on both sides (the layer's managed mirrors use IntPtr and sequential
// layout): a frame state is 72 bytes, not 40; a new word 24, not 16; an
// image header 40, not 36; a target-finder result 48, not 24. The asserts
// below hold those sizes.
#include <cstdint>
#include <string>
#include <vector>
#include "Kits/Trak/Kit/TrakVideoBackground.h"

struct TrakPoseData
{
    float position[3]; // engine camera axes: x right, y up, z forward
    float orientation[4]; // x, y, z, w
};

struct TrakTrackableResultData
{
    TrakPoseData pose;
    int32_t status;
    int32_t id;
};

struct TrakVideoModeData
{
    int32_t width, height, frameRate;
};

struct TrakFrameState
{
    int32_t trackableResultCount;
    int32_t virtualButtonResultCount;
    int32_t frameIndex;
    TrakTrackableResultData* trackableResults;
    void* virtualButtonResults;
    int32_t wordResultCount;
    void* wordResults;
    int32_t newWordCount;
    void* newWords;
    TrakVideoModeData* videoMode;
};

// An oriented box in the camera picture; the rotation in radians.
struct TrakObb2D
{
    float center[2];
    float halfExtents[2];
    float rotation;
};

struct TrakWordResultData
{
    TrakPoseData pose;
    int32_t status;
    int32_t id;
    TrakObb2D box;
};

// A word recognised for the first time this frame; the text is the kit's.
struct TrakWordData
{
    int32_t id;
    float size[2];
    const char16_t* text;
};

struct TrakImageHeaderData
{
    int32_t width, height, stride, bufferWidth, bufferHeight;
    int32_t pixelFormat;
    int32_t needsReallocation;
    int32_t hasNewPixels;
    void* pixels;
};

struct TrakImageTargetData
{
    int32_t id;
    float width, height;
};

// The target finder's update record.
struct TrakTargetFinderState
{
    int32_t updateFlag; // 1 while recognising
    int32_t updateCode; // 2 new results, 0 nothing new
    int32_t resultCount;
};

// A result of the target finder; the strings and the handle are the kit's
// and stay valid until the next update that reports new results.
struct TrakTargetSearchResultData
{
    const char* targetName;
    const char* uniqueTargetId;
    float targetSize;
    const char* metaData;
    void* resultHandle;
    uint8_t trackingRating;
};

// The target finder's init states (targetFinderGetInitState).
enum
{
    kTrakFinderNotInitialised = 0,
    kTrakFinderInitialising = 1,
    kTrakFinderReady = 2,
    kTrakFinderNoLibrary = -1,
    kTrakFinderLibraryRefused = -2
};

// The target finder's library: a folder of data sets; a relative path is
// taken inside the data folder's "Raw".
#define TRAK_LIBRARY_SETTING "RAROD_TRAK_LIBRARY"
#define TRAK_DEFAULT_LIBRARY "Trak/Library"

enum TrakPixelFormat
{
    kTrakFormatRGB565 = 1,
    kTrakFormatRGB888 = 2,
    kTrakFormatRGBA8888 = 16,
    kTrakFormatGrayscale = 4
};

// Launch errors (getInitErrorCode).
enum
{
    kTrakInitServiceMissing = -1,
    kTrakInitNoCamera = -2
};

static_assert(sizeof(TrakPoseData) == 28 && sizeof(TrakTrackableResultData) == 36 &&
                  sizeof(TrakWordResultData) == 56 && sizeof(TrakVideoModeData) == 12,
              "records without pointers keep their wire sizes");
static_assert(sizeof(void*) != 8 || (sizeof(TrakFrameState) == 72 && sizeof(TrakWordData) == 24 &&
                                     sizeof(TrakImageHeaderData) == 40 && sizeof(TrakTargetSearchResultData) == 48),
              "records holding pointers take the natural 64-bit layout");

// Puts the kit in the shell's tracker glue (TrakRarodPlayer::SetInstance).
void InstallTrakKit();
// Points the P/Invoke table's 98 tracker rows at the kit's entry points; it
// also keeps every one of them in the executable where "__Internal" looks
// them up. Called once at start-up, before managed code runs.
void RegisterTrakNativeEntryPoints();
// Tries the camera sources in order until one opens (and closes it again);
// the ones tried that did not open are listed in refused. False with the
// reason when none opens.
bool TrakKitOpenableCameraSource(const std::vector<std::string>& sources, std::vector<std::string>& refused,
                                 std::string& error);
// The engine version the layer last reported (setRarodVersion).
void TrakKitRarodVersion(int out[3]);
// Forgets every data set, tracker and camera; tests start from here.
void ResetTrakKit();
// Whether a file's next frame is tracked before an update asks for it: 1
// yes, 0 no, -1 as RAROD_TRAK_AHEAD or the processors say; for the next start of the camera.
void SetTrakKitTracksAhead(int ahead);
// The kit's settings in the environment (RAROD_TRAK_AHEAD, RAROD_TRAK_MATCH),
// checked: empty when they are unset or good, else what is wrong with the
// accepted values.
std::string TrakKitSettingsError();
// Tracking ahead, waits until the next frame is tracked; false when the
// camera runs without tracking ahead.
bool WaitForTrakKitFrameTrackedAhead();

// A trackable coming into view (status 2 or 3) or leaving it in an update,
// at the camera frame of that update (counting from 0).
struct TrakViewChange
{
    std::string name;
    int cameraFrame;
    bool found;
};
std::vector<TrakViewChange> TrakKitViewChanges();
// Camera frames the updates have taken so far.
int TrakKitCameraFrames();

#define TRAK_API extern "C" __attribute__((visibility("default")))
TRAK_API int cameraDeviceInitCamera(int direction);
TRAK_API int cameraDeviceDeinitCamera();
TRAK_API int cameraDeviceStartCamera();
TRAK_API int cameraDeviceStopCamera();
TRAK_API int cameraDeviceGetNumVideoModes();
TRAK_API void cameraDeviceGetVideoMode(int mode, TrakVideoModeData* out);
TRAK_API int cameraDeviceSelectVideoMode(int mode);
TRAK_API int cameraDeviceSetFlashTorchMode(int on);
TRAK_API int cameraDeviceSetFocusMode(int mode);
TRAK_API int trakSetFrameFormat(int format, int enabled);
TRAK_API int dataSetExists(const char* path, int storageType);
TRAK_API int dataSetLoad(const char* path, int storageType, void* dataSet);
TRAK_API int dataSetGetNumTrackableType(int type, void* dataSet);
TRAK_API int dataSetGetTrackablesOfType(int type, void* out, int count, void* dataSet);
TRAK_API int dataSetGetTrackableName(void* dataSet, int id, char* buffer, int capacity);
TRAK_API int dataSetCreateTrackable(void* dataSet, void* source, char* buffer, int capacity, int32_t* out);
TRAK_API int dataSetDestroyTrackable(void* dataSet, int id);
TRAK_API int dataSetHasReachedTrackableLimit(void* dataSet);
TRAK_API int imageTargetBuilderBuild(const char* name, float width);
TRAK_API void imageTargetBuilderStartScan();
TRAK_API void imageTargetBuilderStopScan();
TRAK_API int imageTargetBuilderGetFrameQuality();
TRAK_API void* imageTargetBuilderGetTrackableSource();
TRAK_API int imageTargetSetSize(void* dataSet, const char* target, const float* size);
TRAK_API int imageTargetGetSize(void* dataSet, const char* target, float* size);
TRAK_API int imageTargetCreateVirtualButton(void* dataSet, const char* target, const char* button, const float* rectangle);
TRAK_API int imageTargetDestroyVirtualButton(void* dataSet, const char* target, const char* button);
TRAK_API int virtualButtonGetId(void* dataSet, const char* target, const char* button);
TRAK_API int imageTargetGetNumVirtualButtons(void* dataSet, const char* target);
TRAK_API int imageTargetGetVirtualButtons(void* records, void* rectangles, int count, void* dataSet, const char* target);
TRAK_API int imageTargetGetVirtualButtonName(void* dataSet, const char* target, int index, char* buffer, int capacity);
TRAK_API int virtualButtonSetEnabled(void* dataSet, const char* target, const char* button, int enabled);
TRAK_API int virtualButtonSetSensitivity(void* dataSet, const char* target, const char* button, int sensitivity);
TRAK_API int virtualButtonSetAreaRectangle(void* dataSet, const char* target, const char* button, const float* rectangle);
TRAK_API int imageTrackerStart();
TRAK_API void imageTrackerStop();
TRAK_API void* imageTrackerCreateDataSet();
TRAK_API int imageTrackerDestroyDataSet(void* dataSet);
TRAK_API int imageTrackerActivateDataSet(void* dataSet);
TRAK_API int imageTrackerDeactivateDataSet(void* dataSet);
TRAK_API void initFrameState(TrakFrameState* state);
TRAK_API void deinitFrameState(TrakFrameState* state);
TRAK_API int pausedUpdateTrak();
TRAK_API void updateTrak(TrakImageHeaderData* headers, int headerCount, TrakFrameState* state, int orientation,
                         int cameraMode);
TRAK_API void rendererEnd();
TRAK_API void rendererRenderVideoBackground(int layerDraws);
TRAK_API void rendererSetVideoBackgroundCfg(const TrakVideoBackgroundConfig* config);
TRAK_API void rendererGetVideoBackgroundCfg(TrakVideoBackgroundConfig* config);
TRAK_API void rendererGetVideoBackgroundTextureInfo(TrakVideoTextureInfo* info);
TRAK_API int rendererSetVideoBackgroundTextureID(int texture);
TRAK_API int rendererIsVideoBackgroundTextureInfoAvailable();
TRAK_API int trakGetBufferSize(int width, int height, int format);
TRAK_API int getInitErrorCode();
TRAK_API int isRendererDirty();
TRAK_API int trakSetHint(int hint, int value);
TRAK_API int trakRequiresAlpha();
TRAK_API int getProjectionGL(float nearPlane, float farPlane, float* out, int orientation);
TRAK_API void setRarodVersion(int major, int minor, int revision);
TRAK_API int markerTrackerStart();
TRAK_API void markerTrackerStop();
TRAK_API int markerTrackerCreateMarker(int number, const char* name, float size);
TRAK_API int markerTrackerDestroyMarker(int id);
TRAK_API int targetFinderStartInit(const char* userAuth, const char* secretAuth);
TRAK_API int targetFinderGetInitState();
TRAK_API int targetFinderDeinit();
TRAK_API int targetFinderStartRecognition();
TRAK_API int targetFinderStop();
TRAK_API void targetFinderSetUIScanlineColor(float red, float green, float blue);
TRAK_API void targetFinderSetUIPointColor(float red, float green, float blue);
TRAK_API void targetFinderUpdate(TrakTargetFinderState* state);
TRAK_API int targetFinderGetResults(TrakTargetSearchResultData* out, int count);
TRAK_API int targetFinderEnableTracking(void* result, TrakImageTargetData* out);
TRAK_API void targetFinderGetImageTargets(int32_t* out, int count);
TRAK_API void targetFinderClearTrackables();
TRAK_API int trackerManagerInitTracker(int type);
TRAK_API int trackerManagerDeinitTracker(int type);
TRAK_API int textTrackerStart();
TRAK_API void textTrackerStop();
TRAK_API int textTrackerSetRegionOfInterest(int detectionLeft, int detectionTop, int detectionRight,
                                            int detectionBottom, int trackingLeft, int trackingTop, int trackingRight,
                                            int trackingBottom, int upDirection);
TRAK_API void textTrackerGetRegionOfInterest(int32_t* detection, int32_t* tracking);
TRAK_API int wordListLoadWordList(const char* path, int storageType);
TRAK_API int wordListAddWordsFromFile(const char* path, int storageType);
TRAK_API int wordListAddWordU(const char16_t* word);
TRAK_API int wordListRemoveWordU(const char16_t* word);
TRAK_API int wordListContainsWordU(const char16_t* word);
TRAK_API int wordListUnloadAllLists();
TRAK_API int wordListSetFilterMode(int mode);
TRAK_API int wordListGetFilterMode();
TRAK_API int wordListLoadFilterList(const char* path, int storageType);
TRAK_API int wordListAddWordToFilterListU(const char16_t* word);
TRAK_API int wordListRemoveWordFromFilterListU(const char16_t* word);
TRAK_API int wordListClearFilterList();
TRAK_API int wordListGetFilterListWordCount();
TRAK_API const char16_t* wordListGetFilterListWordU(int index);
TRAK_API int wordGetLetterMask(int id, TrakImageHeaderData* header);
TRAK_API int wordGetLetterBoundingBoxes(int id, float* boxes);
TRAK_API int getSurfaceOrientation();
TRAK_API int trakDeinit();
