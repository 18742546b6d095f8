#pragma once
// What movies are read through: assets, their readers of BGRA frames and
// the backend that makes them (FFmpeg's, FFmpegMedia.h, unless the video
// player is given another), and where movie sound is heard.
#include <cstdint>
#include <functional>
#include <string>
#include "Classes/Rarod/CMVideoSampling.h"
#include "Classes/Rarod/ShellContainers.h"

// A player item's status (the video player's ItemStatus).
enum MediaItemStatus
{
    kMediaItemUnknown = 0,
    kMediaItemReadyToPlay = 1,
    kMediaItemFailed = 2
};

struct MediaTime
{
    int64_t value = 0;
    int32_t timescale = 1;
    uint32_t flags = 1; // bit 0: valid
    static MediaTime Zero() { return MediaTime(); }
    // Rounded to the time scale.
    static MediaTime WithSeconds(double seconds, int32_t timescale);
    double Seconds() const { return timescale ? (double)value / timescale : 0; }
    bool Valid() const { return (flags & 1) != 0; }
};
int CompareMediaTime(const MediaTime& a, const MediaTime& b);

class MediaReader
{
public:
    enum Status { kUnknown = 0, kReading = 1, kCompleted = 2, kFailed = 3, kCancelled = 4 };
    virtual ~MediaReader() {}
    // The reader's time range and its BGRA video output.
    virtual void SetTimeRange(const MediaTime& start, const MediaTime& duration) = 0;
    virtual bool CanAddOutput() = 0;
    virtual bool StartReading() = 0;
    virtual int GetStatus() = 0;
    virtual std::string Error() = 0;
    // The next frame (owned by the caller until ReleaseSampleBuffer), or null.
    virtual ShellSampleBuffer* CopyNextSampleBuffer() = 0;
    virtual void ReleaseSampleBuffer(ShellSampleBuffer* buffer) = 0;
    virtual void CancelReading() = 0;
};

class MediaAsset
{
public:
    enum KeyStatus { kKeyUnknown = 0, kKeyLoading = 1, kKeyLoaded = 2, kKeyFailed = 3 };
    virtual ~MediaAsset() {}
    virtual int StatusOfValueForKey(const std::string& key, std::string& error) = 0;
    virtual bool IsPlayable() = 0;
    virtual bool IsFileURL() = 0;
    // False when the asset has no video track.
    virtual bool FirstVideoTrackSize(float& width, float& height) = 0;
    virtual MediaTime Duration() = 0;
    virtual int AudioTrackCount() = 0;
    // Null with an error text when no reader can be made.
    virtual MediaReader* CreateReader(std::string& error) = 0;
    // The status a player item of this asset reaches once made (a
    // MediaItemStatus), or -1 when the backend observes it itself.
    virtual int PreparedItemStatus() { return -1; }
    // The item's sound: heard from `at` until PauseSound, at the volume.
    virtual void PlaySound(const MediaTime& at) { (void)at; }
    virtual void PauseSound() {}
    virtual void SetSoundVolume(float volume) { (void)volume; }
};

class MediaBackend
{
public:
    virtual ~MediaBackend() {}
    // An asset for the URL, or null; its keys load asynchronously and the
    // completion runs on any thread.
    virtual MediaAsset* CreateAsset(const std::string& url) = 0;
    virtual void LoadValuesAsynchronously(MediaAsset* asset, const shell_vector<std::string>& keys,
                                          std::function<void()> completion) = 0;
};

// Where movie sound is heard: the engine's audio output. A stream pulls
// interleaved 16-bit frames of `channels` samples from `pull` on the audio
// output's thread; pull answers how many it wrote (the rest is silence).
class MediaAudioOutput
{
public:
    typedef size_t (*PullFunction)(void* user, int16_t* out, size_t frames);
    virtual ~MediaAudioOutput() {}
    // Null when no sound can be played; the stream starts paused.
    virtual void* OpenStream(int sampleRate, int channels, PullFunction pull, void* user) = 0;
    virtual void SetStreamPaused(void* stream, bool paused) = 0;
    // After it returns, pull is not called again.
    virtual void CloseStream(void* stream) = 0;
};
void SetMediaAudioOutput(MediaAudioOutput* output);
MediaAudioOutput* GetMediaAudioOutput();
