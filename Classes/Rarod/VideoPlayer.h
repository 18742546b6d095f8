#pragma once
// A movie player that plays into a view or into GL textures frame by frame.
// Assets come from a MediaBackend (FFmpeg's unless another is set), and the
// platform's player is kept here as a small clock (rate, current time,
// seeks) that its owner advances; the item's sound follows that clock.
#include "Classes/Rarod/ShellContainers.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "Classes/Rarod/CMVideoSampling.h"
#include "Classes/Rarod/GLView.h"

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
    // The status a player item of this asset reaches once made (an
    // ItemStatus of VideoPlayer), or -1 when the backend observes it itself.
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
// Null sets FFmpeg's backend again.
void SetMediaBackend(MediaBackend* backend);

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

class VideoPlayerDelegate
{
public:
    virtual ~VideoPlayerDelegate() {}
    virtual void OnPlayerReady() = 0;
    virtual void OnPlayerDidFinishPlayingVideo() = 0;
    // After a failure was reported: the item cannot be played (into textures).
    virtual void OnPlayerFailed() {}
};

class VideoPlayer;

class VideoPlayerView : public ShellView
{
public:
    explicit VideoPlayerView(const ShellRect& frame) : ShellView(frame) {}
    ~VideoPlayerView() override { SetPlayer(nullptr); }
    VideoPlayer* Player() const { return m_Player; }
    void SetPlayer(VideoPlayer* player) { m_Player = player; }

private:
    VideoPlayer* m_Player = nullptr;
};

class VideoPlayer
{
public:
    enum { kContextStatus = 1, kContextCurrentItem = 2 };
    enum ItemStatus { kItemUnknown = 0, kItemReadyToPlay = 1, kItemFailed = 2 };

    VideoPlayer();
    ~VideoPlayer();
    static bool CanPlayToTexture(const std::string& url, bool isFileURL);

    bool LoadVideo(const std::string& url);
    void PrepareAsset(MediaAsset* asset, const shell_vector<std::string>& keys);
    // Observations: the item's status (context 1, value an ItemStatus) and
    // the player's current item (context 2, hasItem false for NSNull).
    void ObserveValue(int context, int status, bool hasItem = true, const std::string& itemError = "");
    void PlayerItemDidReachEnd();

    bool PlayToView(VideoPlayerView* view);
    bool PlayToTexture();
    GLuint CurFrameTexture();
    bool IsPlaying() const;
    void Pause();
    void Resume();
    void Rewind();
    void SeekTo(float seconds);
    void SeekToTimestamp(const MediaTime& time);
    bool SetAudioVolume(float volume);
    float DurationSeconds() const;
    bool ReadyToPlay() const { return m_PlayerReady; }
    float VideoWidth() const { return m_VideoWidth; }
    float VideoHeight() const { return m_VideoHeight; }
    MediaTime Duration() const { return m_Duration; }

    void UnloadPlayer();
    void CleanupPlayer();
    void CleanupAssetReader();
    void CleanupCVTextureCache();
    void PrepareReader();

    void ReportError(const std::string& localizedDescription, const std::string& failureReason, const char* category);
    void ReportErrorWithString(const char* text, const char* category);

    VideoPlayerDelegate* delegate = nullptr;

    // The platform player's clock: advanced by the platform loop while the rate is not 0.
    void AdvancePlayback(double seconds);
    MediaTime PlayerCurrentTime() const { return m_PlayerTime; }
    float PlayerRate() const { return m_PlayerRate; }
    float AudioVolume() const { return m_AudioVolume; }
    bool HasItem() const { return m_Item != nullptr; }
    bool HasPlayer() const { return m_HasPlayer; }

private:
    bool Play(VideoPlayerView* view);
    // The reader has no frame after the one last taken.
    void FramesEnded(bool cutShort);
    static constexpr double kHeaderLengthSlackSeconds = 1.0;
    void ReadinessReached();
    void Failed();

    MediaAsset* m_Item = nullptr; // the current item's asset; owned
    bool m_HasPlayer = false;
    bool m_PlayerHasCurrentItem = false;
    VideoPlayerView* m_View = nullptr;
    MediaReader* m_Reader = nullptr;
    bool m_VideoOut = false;
    ShellSampleBuffer* m_SampleBuffer = nullptr;
    CMVideoSampling m_VideoSampling;
    MediaTime m_Duration, m_CurTime, m_CurFrameTimestamp, m_LastFrameTimestamp;
    float m_VideoWidth = 0, m_VideoHeight = 0;
    bool m_PlayerReady = false, m_AssetReady = false, m_ItemReady = false;
    MediaTime m_PlayerTime;
    float m_PlayerRate = 0;
    float m_AudioVolume = 1;
    int m_LoadGeneration = 0;
    // Work queued for the main thread checks that the player still exists.
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

// The stop for an unhandled managed exception: ends the process at once.
[[noreturn]] void TrapOnUnhandledException();
