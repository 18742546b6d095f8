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
#include "Classes/Rarod/MediaBackend.h"

// Null sets FFmpeg's backend again.
void SetMediaBackend(MediaBackend* backend);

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
    enum ItemStatus { kItemUnknown = kMediaItemUnknown, kItemReadyToPlay = kMediaItemReadyToPlay, kItemFailed = kMediaItemFailed };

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
