/*
 * Plays one movie at a time, either through a view or as frames in a GL texture. Loading is
 * asynchronous: the asset's values arrive through the main queue, and the item counts as ready
 * once both its status and its place as current item have been observed. From then on the caller
 * moves the clock with AdvancePlayback, and CurFrameTexture pulls decoded frames to catch up with
 * it. Sound is started and stopped alongside the clock's rate. Results reach the delegate as
 * ready, failed or finished. The player owns its item and reader, and lets go of the reader first.
 */
#include "Classes/Rarod/VideoPlayer.h"

#include "Classes/Rarod/ShellContainers.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Classes/Rarod/FFmpegMedia.h"
#include "Classes/Rarod/GlesHelper.h"
#include "Classes/Platform/MainQueue.h"
#include "Classes/Rarod/DisplayManager.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
MediaBackend* g_Backend = nullptr;

MediaBackend* MediaBackendInUse()
{
    // A null backend means the FFmpeg one, so setting null restores it.
    return g_Backend ? g_Backend : FFmpegMediaBackend();
}
} // namespace

void SetMediaBackend(MediaBackend* backend)
{
    g_Backend = backend;
}

VideoPlayer::VideoPlayer()
{
    // The destructor releases the sampling state even if no reader ever set it up, so it must
    // start as zeroes.
    memset(&m_VideoSampling, 0, sizeof(m_VideoSampling));
}

VideoPlayer::~VideoPlayer()
{
    UnloadPlayer();
}

bool VideoPlayer::CanPlayToTexture(const std::string&, bool isFileURL)
{
    return MainContextIsGLES20() && isFileURL;
}

bool VideoPlayer::LoadVideo(const std::string& url)
{
    MediaBackend* backend = MediaBackendInUse();
    MediaAsset* asset = backend->CreateAsset(url);
    // Only a missing asset is reported by the return value; later failures go to the delegate.
    if (!asset)
        return false;
    const shell_vector<std::string> keys = {"tracks", "playable"};
    // Each load takes a new number, which makes earlier ones stale: if load 2 starts while load 1
    // is pending, load 1 finds the numbers differ and deletes its own asset.
    const int generation = ++m_LoadGeneration;
    std::weak_ptr<bool> alive = m_Alive;
    backend->LoadValuesAsynchronously(asset, keys, [this, alive, asset, keys, generation]() {
        // Completion may come on any thread: the work goes to the main queue.
        ShellMainQueuePost([this, alive, asset, keys, generation]() {
            // The expiry test has to come first, since m_LoadGeneration is a member and may be
            // read only while the player exists.
            if (!alive.expired() && generation == m_LoadGeneration)
                PrepareAsset(asset, keys);
            else
                RAROD_DELETE(asset, kMemDefault);
        });
    });
    return true;
}

// Takes over the asset: it is deleted on each failure path, otherwise it becomes m_Item. The
// previous item is dropped only after the new one has passed its checks.
void VideoPlayer::PrepareAsset(MediaAsset* asset, const shell_vector<std::string>& keys)
{
    for (const std::string& key : keys)
    {
        std::string error;
        if (asset->StatusOfValueForKey(key, error) == MediaAsset::kKeyFailed)
        {
            ReportError(error, "", "prepareAsset");
            RAROD_DELETE(asset, kMemDefault);
            Failed();
            return;
        }
    }
    if (!asset->IsPlayable())
    {
        ReportErrorWithString("Item cannot be played", "prepareAsset");
        RAROD_DELETE(asset, kMemDefault);
        Failed();
        return;
    }
    if (m_Item)
    {
        // The sample buffer and the reader came from the old item, so they go before it does.
        CleanupCVTextureCache();
        CleanupAssetReader();
        RAROD_DELETE(m_Item, kMemDefault);
    }
    m_Item = asset;
    // Both flags fall so that the new item has to report its own status before it can be announced
    // as ready.
    m_AssetReady = false;
    m_PlayerReady = false;
    // The status observation's initial value: a new item's status is unknown.
    ObserveValue(kContextStatus, kItemUnknown);
    if (!m_HasPlayer)
    {
        m_HasPlayer = true;
        m_PlayerHasCurrentItem = true;
        // The current-item observation's initial value names the new item.
        ObserveValue(kContextCurrentItem, 0, true);
        // External playback is switched off: this player has none.
    }
    else
    {
        m_PlayerTime = MediaTime::Zero(); // the item was replaced (or sought to zero)
        m_PlayerHasCurrentItem = true;
        ObserveValue(kContextCurrentItem, 0, true);
    }
    // The item's new status comes as a later observation.
    const int status = asset->PreparedItemStatus();
    // A negative status means there is nothing to deliver yet.
    if (status >= 0)
    {
        const int generation = m_LoadGeneration;
        std::weak_ptr<bool> alive = m_Alive;
        ShellMainQueuePost([this, alive, asset, status, generation]() {
            // By the time this runs another load may have replaced the item, so the pointer is
            // compared as well as the load number.
            if (!alive.expired() && generation == m_LoadGeneration && m_Item == asset)
                ObserveValue(kContextStatus, status);
        });
    }
}

// The two observations may come in either order. Each sets its own flag and checks the other's, so
// whichever is second announces readiness.
void VideoPlayer::ObserveValue(int context, int status, bool hasItem, const std::string& itemError)
{
    if (context == kContextCurrentItem)
    {
        if (!hasItem)
            return;
        m_ItemReady = true;
        if (m_AssetReady)
            ReadinessReached();
    }
    else if (context == kContextStatus)
    {
        if (status == kItemFailed)
        {
            ReportError(itemError, "", "prepareAsset");
            Failed();
        }
        else if (status == kItemReadyToPlay && m_Item)
        {
            float w = 0, h = 0;
            // An item without a video track leaves the stored size as it was.
            if (m_Item->FirstVideoTrackSize(w, h))
            {
                m_VideoWidth = w;
                m_VideoHeight = h;
            }
            m_Duration = m_Item->Duration();
            m_AssetReady = true;
            if (m_ItemReady)
                ReadinessReached();
        }
    }
}

void VideoPlayer::ReadinessReached()
{
    if (m_PlayerReady)
        return; // once per item
    m_PlayerReady = true;
    if (delegate)
        delegate->OnPlayerReady();
}

void VideoPlayer::Failed()
{
    if (delegate)
        delegate->OnPlayerFailed();
}

void VideoPlayer::PlayerItemDidReachEnd()
{
    if (delegate)
        delegate->OnPlayerDidFinishPlayingVideo();
}

bool VideoPlayer::Play(VideoPlayerView* view)
{
    if (!m_PlayerReady)
        return false;
    // A view is handed the player and needs no reader here; without one, frames are to be pulled
    // as textures, so the reader is set up.
    if (view)
    {
        view->SetPlayer(this);
        m_View = view;
    }
    else
        PrepareReader();
    m_LastFrameTimestamp = MediaTime::Zero();
    m_CurFrameTimestamp = MediaTime::Zero();
    m_PlayerRate = 1;
    m_Item->PlaySound(m_PlayerTime);
    return true;
}

bool VideoPlayer::PlayToView(VideoPlayerView* view)
{
    return Play(view);
}

bool VideoPlayer::PlayToTexture()
{
    return Play(nullptr);
}

void VideoPlayer::PrepareReader()
{
    if (!m_PlayerReady)
        return;
    // A reader from an earlier start is cancelled and deleted before a new one takes its place.
    CleanupAssetReader();
    if (!m_Item->IsFileURL())
    {
        ReportErrorWithString("non-file url. no video to texture.", "prepareReader");
        Failed();
        return;
    }
    std::string error;
    m_Reader = m_Item->CreateReader(error);
    if (!m_Reader)
    {
        ReportError(error, "", "prepareReader");
        Failed();
        return;
    }
    m_Reader->SetTimeRange(MediaTime::Zero(), m_Duration);
    m_VideoOut = true;
    if (m_Reader->CanAddOutput())
    {
        if (m_Reader->StartReading())
        {
            // Textures of the previous run are released before the sampling state is initialised
            // again.
            CleanupCVTextureCache();
            VideoSamplingInit(&m_VideoSampling);
        }
        else
        {
            ReportError(m_Reader->Error(), "", "prepareReader");
            Failed();
        }
    }
    else
    {
        ReportErrorWithString("canAddOutput returned false", "prepareReader");
        Failed();
    }
}

GLuint VideoPlayer::CurFrameTexture()
{
    if (!m_Reader)
        return 0;
    GLuint answer = VideoSamplingLastTexture(&m_VideoSampling);
    const MediaTime now = m_PlayerTime;
    // If the clock has not moved since the last call, as while paused or when asked twice in a
    // frame, the last texture is still right and nothing is decoded.
    if (CompareMediaTime(now, m_CurTime) == 0 || m_Reader->GetStatus() != MediaReader::kReading)
        return answer;
    m_CurTime = now;
    while (m_Reader->GetStatus() == MediaReader::kReading)
    {
        // Reads on until the held frame lies beyond the clock. With frames 20 units apart at scale
        // 600 and the clock at 50, those at 20 and 40 are passed over and 60 is kept; at 55 it is
        // still ahead, so nothing is read.
        if (CompareMediaTime(m_CurFrameTimestamp, m_CurTime) > 0)
            break;
        // Only one buffer is held at a time: the old one goes back to the reader before the next
        // is copied.
        if (m_SampleBuffer)
            m_Reader->ReleaseSampleBuffer(m_SampleBuffer);
        m_SampleBuffer = m_Reader->CopyNextSampleBuffer();
        if (!m_SampleBuffer)
        {
            // A movie that cannot be read to its end says why.
            const bool failed = m_Reader->GetStatus() == MediaReader::kFailed;
            if (failed)
                ReportError(m_Reader->Error(), "", "curFrameTexture");
            FramesEnded(failed);
            return answer; // the last frame stays
        }
        m_CurFrameTimestamp = MediaTime::WithSeconds(m_SampleBuffer->presentationTime, 600);
    }
    // Uploads only when the held frame is newer than the one last shown, so a frame is not
    // uploaded again while the clock catches up.
    if (CompareMediaTime(m_LastFrameTimestamp, m_CurFrameTimestamp) < 0)
    {
        m_LastFrameTimestamp = m_CurFrameTimestamp;
        answer = VideoSamplingTakeFrame(&m_VideoSampling, m_SampleBuffer, (int)m_VideoWidth, (int)m_VideoHeight);
    }
    return answer;
}

bool VideoPlayer::IsPlaying() const
{
    return m_PlayerReady && m_PlayerRate != 0;
}

void VideoPlayer::Pause()
{
    if (m_PlayerReady && m_PlayerRate != 0)
    {
        // A rate of zero is what stops AdvancePlayback from moving the clock.
        m_PlayerRate = 0;
        m_Item->PauseSound();
    }
}

void VideoPlayer::Resume()
{
    if (m_PlayerReady && m_PlayerRate == 0)
    {
        m_PlayerRate = 1;
        // The sound is started at the player's clock, which keeps it in step with the picture
        // after a pause or a seek made meanwhile.
        m_Item->PlaySound(m_PlayerTime);
    }
}

void VideoPlayer::Rewind()
{
    SeekToTimestamp(MediaTime::Zero());
}

void VideoPlayer::SeekTo(float seconds)
{
    // At time scale 1 the seek goes to the whole second it is in: 2.6 s goes to 2 s.
    const double whole = std::isfinite(seconds) ? std::trunc(std::clamp(double(seconds), -9.0e15, 9.0e15)) : 0.0;
    MediaTime time;
    // The bound of 9.0e15 keeps this conversion within int64_t; NaN and infinities have already
    // become 0.
    time.value = int64_t(whole);
    SeekToTimestamp(time);
}

void VideoPlayer::SeekToTimestamp(const MediaTime& time)
{
    m_PlayerTime = time;
    // Moving both timestamps forward with the clock lets the reader pass over the frames in
    // between: after a seek from 2 s to 10 s, frames up to 10 s are read but not uploaded.
    m_LastFrameTimestamp = time;
    m_CurFrameTimestamp = time;
    // While paused the sound stays silent; Resume starts it from the new time.
    if (m_Item && m_PlayerRate != 0)
        m_Item->PlaySound(time);
}

bool VideoPlayer::SetAudioVolume(float volume)
{
    if (!m_PlayerReady)
        return false;
    // An item without audio tracks leaves the volume untouched and still counts as success.
    if (m_Item && m_Item->AudioTrackCount() > 0)
    {
        m_AudioVolume = volume; // one mix input per audio track, all at this volume from time zero
        m_Item->SetSoundVolume(volume);
    }
    return true;
}

float VideoPlayer::DurationSeconds() const
{
    return m_Duration.Valid() ? (float)m_Duration.Seconds() : 0;
}

void VideoPlayer::AdvancePlayback(double seconds)
{
    if (m_PlayerRate == 0 || !m_Item)
        return;
    MediaTime t = m_PlayerTime;
    const int32_t scale = 600;
    m_PlayerTime = MediaTime::WithSeconds(t.Seconds() + seconds * m_PlayerRate, scale);
    // An unknown or zero length cannot end the item here; for those the end comes from FramesEnded
    // when the reader runs out.
    if (m_Duration.Valid() && m_Duration.value > 0 && CompareMediaTime(m_PlayerTime, m_Duration) >= 0)
    {
        m_PlayerTime = m_Duration;
        // The rate drops before the delegate is called, so it sees a stopped player, and the test
        // at the top prevents a second report of the same end.
        m_PlayerRate = 0;
        m_Item->PauseSound();
        PlayerItemDidReachEnd();
    }
}

void VideoPlayer::FramesEnded(bool cutShort)
{
    // A header's length within a second of the last frame holds (the last
    // frame lasts its own time); one that is missing, zero or well past the
    // frames ends the item with its last frame, or it would never end.
    const MediaTime last = CompareMediaTime(m_CurFrameTimestamp, MediaTime::Zero()) > 0 ? m_CurFrameTimestamp
                                                                                       : MediaTime::Zero();
    // With a last frame at 9.97 s, a header saying 10 s holds and AdvancePlayback ends the item
    // there. One saying 60 s does not, nor does one shorter than the last frame.
    const bool headerHolds = !cutShort && m_Duration.Valid() && m_Duration.value > 0 &&
                             CompareMediaTime(m_Duration, last) >= 0 &&
                             m_Duration.Seconds() - last.Seconds() <= kHeaderLengthSlackSeconds;
    if (headerHolds)
        return;
    m_Duration = last;
    // A paused player only takes the corrected length; the end is reported once it resumes and the
    // clock reaches it.
    if (m_PlayerRate != 0 && m_Item)
    {
        m_PlayerRate = 0;
        m_Item->PauseSound();
        PlayerItemDidReachEnd();
    }
}

void VideoPlayer::CleanupCVTextureCache()
{
    // The buffer belongs to the reader that made it, so this has to run while that reader exists.
    // Clearing the pointer keeps CleanupAssetReader from giving it back twice.
    if (m_SampleBuffer && m_Reader)
        m_Reader->ReleaseSampleBuffer(m_SampleBuffer);
    m_SampleBuffer = nullptr;
    VideoSamplingRelease(&m_VideoSampling);
}

void VideoPlayer::CleanupAssetReader()
{
    if (m_Reader)
    {
        if (m_SampleBuffer)
        {
            m_Reader->ReleaseSampleBuffer(m_SampleBuffer);
            m_SampleBuffer = nullptr;
        }
        m_Reader->CancelReading();
        RAROD_DELETE(m_Reader, kMemDefault);
    }
    m_Reader = nullptr;
    m_VideoOut = false;
}

void VideoPlayer::CleanupPlayer()
{
    if (m_HasPlayer)
    {
        m_PlayerRate = 0;
        m_HasPlayer = false;
        m_PlayerHasCurrentItem = false;
        // The view is told to let go of this player before the pointer to it is dropped.
        if (m_View)
            m_View->SetPlayer(nullptr);
        m_View = nullptr;
    }
    if (m_Item)
        RAROD_DELETE(m_Item, kMemDefault);
    m_Item = nullptr;
}

void VideoPlayer::UnloadPlayer()
{
    // Order matters: buffer and textures, then the reader, then the item the reader was created
    // from.
    CleanupCVTextureCache();
    CleanupAssetReader();
    CleanupPlayer();
    m_VideoWidth = m_VideoHeight = 0;
    m_CurTime = m_Duration = m_CurFrameTimestamp = m_LastFrameTimestamp = MediaTime::Zero();
    m_PlayerTime = MediaTime::Zero();
    m_PlayerReady = m_AssetReady = m_ItemReady = false;
}

void VideoPlayer::ReportError(const std::string& description, const std::string& reason, const char* category)
{
    ConsolePrintf("[%s]Error: %s\n", category, description.c_str());
    ConsolePrintf("%s\n", reason.c_str());
}

void VideoPlayer::ReportErrorWithString(const char* text, const char* category)
{
    ConsolePrintf("[%s]Error: %s\n", category, text);
}

void TrapOnUnhandledException()
{
    abort();
}
