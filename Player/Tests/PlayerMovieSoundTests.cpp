// A movie's sound through the engine's audio output, mixed on the loopback
// device: heard while it plays, silenced by the item's volume 0 and heard
// again at 1, and gone when the player is unloaded.
#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <thread>
#include "Classes/Rarod/ShellHost.h"
#include "Classes/Rarod/VideoPlayer.h"
#include "Classes/Tests/TestMovie.h"
#include "Player/PlayerMovieSound.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"

namespace
{
struct ReadyDelegate : VideoPlayerDelegate
{
    int ready = 0;
    void OnPlayerReady() override { ++ready; }
    void OnPlayerDidFinishPlayingVideo() override {}
};

class PlayerMovieSoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseLoopbackKit();
        audio = std::make_unique<AudioManagerHolder>();
        (*audio)->AwakeAfterLoad(kDidLoadFromDisk);
        InstallMovieSoundOutput();
    }
    void TearDown() override
    {
        player.UnloadPlayer();
        ShellMainQueueRunPending();
        SetMediaAudioOutput(nullptr);
        audio.reset();
    }
    // The loudest left sample of the next `blocks` mixed blocks.
    float Peak(int blocks)
    {
        (*audio)->Update();
        float peak = 0;
        for (float v : audio->MixLeft(blocks))
            peak = std::max(peak, std::fabs(v));
        return peak;
    }
    // Mixes until a block is loud: the decoder may be a moment behind at a start.
    float PeakOnceHeard()
    {
        for (int tries = 0; tries < 400; ++tries)
        {
            const float peak = Peak(1);
            if (peak > 0.1f)
                return std::max(peak, Peak(20));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return 0;
    }
    std::unique_ptr<AudioManagerHolder> audio;
    ReadyDelegate delegate;
    VideoPlayer player;
};
} // namespace

TEST_F(PlayerMovieSoundTest, TheItemsVolumeReachesWhatTheAudioOutputMixes)
{
    const std::string path = MakeTestFolder() + "/tone.mp4";
    ASSERT_TRUE(WriteTestMovie(path, TestMovieSpec{.frames = 30}));
    player.delegate = &delegate;
    ASSERT_TRUE(player.LoadVideo("file://" + path));
    for (int i = 0; i < 2000 && !player.ReadyToPlay(); ++i)
        if (ShellMainQueueRunPending() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(player.ReadyToPlay());
    EXPECT_EQ(Peak(4), 0.0f); // nothing before it plays

    VideoPlayerView view(ShellRect{0, 0, 64, 48});
    ASSERT_TRUE(player.PlayToView(&view));
    const float loud = PeakOnceHeard();
    EXPECT_GT(loud, 0.3f); // the tone's 0.5
    ASSERT_TRUE(player.SetAudioVolume(0));
    Peak(40); // what the output had read ahead at the old volume
    EXPECT_EQ(Peak(20), 0.0f);
    ASSERT_TRUE(player.SetAudioVolume(1));
    EXPECT_NEAR(PeakOnceHeard(), loud, 0.1f);
    player.Pause();
    Peak(40);
    EXPECT_EQ(Peak(20), 0.0f);
    player.UnloadPlayer();
    EXPECT_EQ(Peak(20), 0.0f);
}
