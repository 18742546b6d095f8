// The video player's readiness, texture frames and seeks over a scripted
// media backend, with real GL textures.
#include <GLES2/gl2.h>
#include "Runtime/GfxDevice/GlesCalls.h"
#include <memory>
#include "Classes/Rarod/VideoPlayer.h"
#include "Classes/Tests/ShellTestSupport.h"

namespace
{
// Script and record of one fake movie, shared by the asset and every reader made from it. Tests
// flip the switches before LoadVideo; the readers count and keep their frames here.
struct ScriptedMedia
{
    int framesRead = 0;
    int frameCount = 4;
    bool fileURL = true;
    bool playable = true;
    bool failTracks = false;
    // Adding a frame may move the inner vectors, but a moved vector keeps its heap block, so each
    // baseAddress taken from data() stays valid.
    std::vector<std::vector<uint8_t>> pixels;
    // Held by pointer, so that the samples' addresses of earlier images survive when this vector
    // grows.
    std::vector<std::unique_ptr<ShellPixelBuffer>> buffers;
};

class ScriptedReader : public MediaReader
{
public:
    explicit ScriptedReader(ScriptedMedia& media) : m(media) {}
    void SetTimeRange(const MediaTime&, const MediaTime&) override {}
    bool CanAddOutput() override { return true; }
    bool StartReading() override
    {
        status = kReading;
        return true;
    }
    int GetStatus() override { return status; }
    std::string Error() override { return ""; }
    ShellSampleBuffer* CopyNextSampleBuffer() override
    {
        // At the end the status turns to completed and the answer is null; neither counter moves,
        // so asking again gives the same result.
        if (next >= m.frameCount)
        {
            status = kCompleted;
            return nullptr;
        }
        m.framesRead++;
        // Frame k: a 2 x 2 BGRA image whose blue is 10 k + 5, at k / 10 s.
        m.pixels.emplace_back(16, (uint8_t)(10 * next + 5));
        auto buffer = std::make_unique<ShellPixelBuffer>();
        buffer->baseAddress = m.pixels.back().data();
        buffer->width = buffer->height = 2;
        buffer->bytesPerRow = 8;
        // The time comes from the index before it is advanced: frame 3, the last by default, is
        // stamped 0.3 s.
        ShellSampleBuffer* sample = new ShellSampleBuffer{buffer.get(), next / 10.0};
        m.buffers.push_back(std::move(buffer));
        ++next;
        return sample;
    }
    // Frees the sample alone; the image it points to belongs to ScriptedMedia.
    void ReleaseSampleBuffer(ShellSampleBuffer* buffer) override { delete buffer; }
    void CancelReading() override { status = kCancelled; }
    int status = kUnknown;
    // Counted per reader, so a new reader starts at frame 0 again, while framesRead adds up over
    // all of them.
    int next = 0;
    ScriptedMedia& m;
};

class ScriptedAsset : public MediaAsset
{
public:
    explicit ScriptedAsset(ScriptedMedia& media) : m(media) {}
    int StatusOfValueForKey(const std::string& key, std::string& error) override
    {
        // Only the "tracks" key can fail; the other keys still report loaded, which leaves the
        // player one error to print.
        if (m.failTracks && key == "tracks")
        {
            error = "The tracks could not be read";
            return kKeyFailed;
        }
        return kKeyLoaded;
    }
    bool IsPlayable() override { return m.playable; }
    bool IsFileURL() override { return m.fileURL; }
    bool FirstVideoTrackSize(float& w, float& h) override
    {
        w = 2;
        h = 2;
        return true;
    }
    // Far longer than the four default frames, which end at 0.3 s, so a test can tell whether the
    // clock or the frames ended an item.
    MediaTime Duration() override { return MediaTime::WithSeconds(10, 600); }
    int AudioTrackCount() override { return 1; }
    MediaReader* CreateReader(std::string&) override { return RAROD_NEW(ScriptedReader, kMemDefault, m); }
    ScriptedMedia& m;
};

class ScriptedBackend : public MediaBackend
{
public:
    ScriptedMedia media;
    MediaAsset* CreateAsset(const std::string& url) override
    {
        // A null asset is what makes LoadVideo answer false; later failures show only once the
        // main queue has run.
        if (url.empty())
            return nullptr;
        return RAROD_NEW(ScriptedAsset, kMemDefault, media);
    }
    void LoadValuesAsynchronously(MediaAsset*, const shell_vector<std::string>&,
                                  std::function<void()> completion) override
    {
        // Completes inside the call, yet the item still appears only after
        // ShellMainQueueRunPending, because the player prepares the asset on the main queue.
        completion();
    }
};

struct CountingDelegate : VideoPlayerDelegate
{
    int ready = 0, finished = 0;
    void OnPlayerReady() override { ++ready; }
    void OnPlayerDidFinishPlayingVideo() override { ++finished; }
};

class VideoPlayerTest : public ShellGLTest
{
protected:
    void SetUp() override
    {
        ShellGLTest::SetUp();
        SetMediaBackend(&backend);
        player.delegate = &delegate;
    }
    void TearDown() override
    {
        // Unloads while the backend is still installed, then empties the main queue while the
        // player still exists, so queued work does not outlive this test.
        player.UnloadPlayer();
        SetMediaBackend(nullptr);
        ShellMainQueueRunPending();
        ShellGLTest::TearDown();
    }
    // Brings the player to ready: load, run the queued preparation, then deliver by hand the
    // status the scripted item never sends. A failed ASSERT here leaves only this helper, not the
    // calling test.
    void LoadReady()
    {
        ASSERT_TRUE(player.LoadVideo("file:///movie.mp4"));
        ShellMainQueueRunPending();
        player.ObserveValue(VideoPlayer::kContextStatus, VideoPlayer::kItemReadyToPlay);
    }
    // Members are destroyed in reverse order, so the player goes first and its delegate and the
    // backend outlive it.
    ScriptedBackend backend;
    CountingDelegate delegate;
    VideoPlayer player;
};
} // namespace

TEST_F(VideoPlayerTest, WithoutAnAssetNothingPlays)
{
    EXPECT_FALSE(player.LoadVideo("")); // no URL, no asset
    EXPECT_FALSE(player.PlayToTexture());
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.SetAudioVolume(0.5f));
    EXPECT_EQ(player.CurFrameTexture(), 0u);
}

TEST_F(VideoPlayerTest, ReadyOncePerItemWhicheverObservationIsLast)
{
    ASSERT_TRUE(player.LoadVideo("file:///a.mp4"));
    EXPECT_FALSE(player.HasItem()); // the asset is prepared on the main queue
    ShellMainQueueRunPending();
    EXPECT_TRUE(player.HasItem());
    EXPECT_EQ(delegate.ready, 0); // the current item is there, the status is not ready
    player.ObserveValue(VideoPlayer::kContextStatus, VideoPlayer::kItemReadyToPlay);
    EXPECT_EQ(delegate.ready, 1);
    EXPECT_TRUE(player.ReadyToPlay());
    EXPECT_FLOAT_EQ(player.DurationSeconds(), 10);
    // The item has already been announced, so another observation of it must leave the count at 1.
    player.ObserveValue(VideoPlayer::kContextCurrentItem, 0, true);
    player.ObserveValue(VideoPlayer::kContextCurrentItem, 0, false); // NSNull: nothing
    EXPECT_EQ(delegate.ready, 1);

    // A second item keeps the player and is ready once again.
    ASSERT_TRUE(player.LoadVideo("file:///b.mp4"));
    ShellMainQueueRunPending();
    EXPECT_TRUE(player.HasPlayer());
    EXPECT_FALSE(player.ReadyToPlay());
    player.ObserveValue(VideoPlayer::kContextStatus, VideoPlayer::kItemReadyToPlay);
    EXPECT_EQ(delegate.ready, 2);
}

TEST_F(VideoPlayerTest, AssetFailuresAreReported)
{
    ConsoleCapture console;
    // The asset itself exists, so LoadVideo still succeeds; the failing key is met only when the
    // queue runs.
    backend.media.failTracks = true;
    ASSERT_TRUE(player.LoadVideo("file:///a.mp4"));
    ShellMainQueueRunPending();
    EXPECT_TRUE(console.Contains("[prepareAsset]Error: The tracks could not be read\n"));
    EXPECT_FALSE(player.HasItem());
    backend.media.failTracks = false;
    // The keys load this time, so preparation gets as far as the playable check.
    backend.media.playable = false;
    ASSERT_TRUE(player.LoadVideo("file:///a.mp4"));
    ShellMainQueueRunPending();
    EXPECT_TRUE(console.Contains("[prepareAsset]Error: Item cannot be played\n"));
    backend.media.playable = true;
    backend.media.fileURL = false;
    // A remote movie becomes ready and PlayToTexture answers true, but no reader is made, so the
    // texture name stays 0.
    LoadReady();
    EXPECT_TRUE(player.PlayToTexture());
    EXPECT_TRUE(console.Contains("[prepareReader]Error: non-file url. no video to texture.\n"));
    EXPECT_EQ(player.CurFrameTexture(), 0u);
    // A failure reported after the item was ready prints the text passed with the observation.
    player.ObserveValue(VideoPlayer::kContextStatus, VideoPlayer::kItemFailed, true, "decoder gone");
    EXPECT_TRUE(console.Contains("[prepareAsset]Error: decoder gone\n"));
}

TEST_F(VideoPlayerTest, TextureFramesFollowThePlaybackTime)
{
    ASSERT_TRUE(BringUpMainDisplay());
    EXPECT_TRUE(VideoPlayer::CanPlayToTexture("file:///movie.mp4", true));
    LoadReady();
    ASSERT_TRUE(player.PlayToTexture());
    EXPECT_TRUE(player.IsPlaying());

    player.AdvancePlayback(0.01);
    const GLuint first = player.CurFrameTexture();
    EXPECT_NE(first, 0u);
    const int reads = backend.media.framesRead;
    EXPECT_EQ(reads, 2); // frame 0 at 0 s, then frame 1 at 0.1 s is the first later than the time
    EXPECT_EQ(player.CurFrameTexture(), first); // time did not move: no read, same texture
    EXPECT_EQ(backend.media.framesRead, reads);

    // The frame turned into a texture is frame 1 (blue 15): read it back.
    const GlesCalls& fb = Gles();
    GLuint name = 0;
    fb.GenFramebuffers(1, &name);
    fb.BindFramebuffer(kGL_FRAMEBUFFER, name);
    fb.FramebufferTexture2D(kGL_FRAMEBUFFER, kGL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, first, 0);
    // Every byte of frame k is 10 k + 5, so frame 1 reads 15 and frame 0 would read 5. Index 2 is
    // blue in the RGBA that GL returns.
    EXPECT_EQ(ReadPixel(1, 1)[2], 15);
    fb.DeleteFramebuffers(1, &name);

    // The time is now 0.11 s, past frame 1 at 0.1 s, so frame 2 is taken and lands in the other
    // texture.
    player.AdvancePlayback(0.1);
    const GLuint second = player.CurFrameTexture();
    EXPECT_NE(second, first);
    player.Pause();
    EXPECT_FALSE(player.IsPlaying());
    player.Resume();
    // Past the last frame (0.3 s), long before the header's 10 s: the item
    // ends with its frames, the last one staying.
    player.AdvancePlayback(1.0);
    // Only frame 3 is left for 1.11 s; after it the reader answers null, and that ends the item.
    const GLuint last = player.CurFrameTexture();
    EXPECT_NE(last, 0u);
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_FALSE(player.IsPlaying());
    // The duration now comes from the last frame's time instead of the 10 s the asset states.
    EXPECT_NEAR(player.DurationSeconds(), 0.3, 1e-3);
    // Asking again after the end keeps the picture and must not tell the delegate a second time.
    EXPECT_EQ(player.CurFrameTexture(), last);
    EXPECT_EQ(delegate.finished, 1);
}

TEST_F(VideoPlayerTest, SeeksGoToWholeSecondsAndTheEndIsReported)
{
    LoadReady();
    // A local, gone before TearDown runs, so the test unloads the player itself while the view can
    // still be checked.
    VideoPlayerView view(ShellRect{0, 0, 100, 100});
    ASSERT_TRUE(player.PlayToView(&view));
    EXPECT_EQ(view.Player(), &player);
    // The whole second a time is in, whatever its fraction.
    for (const auto& [seconds, whole] : {std::pair{2.6f, 2}, {2.0f, 2}, {0.99f, 0}, {-0.5f, 0}})
    {
        // 2.6 gives 2, where rounding to the nearest would give 3, and -0.5 gives 0, where
        // rounding down would give -1.
        player.SeekTo(seconds);
        // With a timescale of 1 the value is the number of seconds itself.
        EXPECT_EQ(player.PlayerCurrentTime().timescale, 1);
        EXPECT_EQ(player.PlayerCurrentTime().value, whole) << seconds;
    }
    player.Rewind();
    EXPECT_EQ(player.PlayerCurrentTime().value, 0);
    EXPECT_TRUE(player.SetAudioVolume(0.25f));
    EXPECT_FLOAT_EQ(player.AudioVolume(), 0.25f);
    // From 0 after the rewind, 11 s passes the asset's 10 s, so here the clock ends the item.
    player.AdvancePlayback(11);
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_FALSE(player.IsPlaying());
    player.UnloadPlayer();
    EXPECT_EQ(view.Player(), nullptr);
    EXPECT_FALSE(player.ReadyToPlay());
    EXPECT_FLOAT_EQ(player.VideoWidth(), 0);
}

TEST(TrapOnUnhandledExceptionDeathTest, EndsTheProcessAbnormally)
{
    // The call runs in a child process, so the test program survives it; returning or exiting with
    // code 0 would fail the check.
    EXPECT_DEATH(TrapOnUnhandledException(), "");
}
