// The sound manager's music over the application's pause and resume, heard
// on the audio kit's loopback device mixed by the test: the play scene's
// real scripts in a started player, the music source given a ramp whose
// every sample names its place in the clip.
#include "Game/Tests/PlaySceneTestSupport.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"

using namespace playtest;

namespace
{
constexpr int kRampLength = 65536;

// The clip's sample i is (i - 32768) / 32768, exact in 16 bits.
int PlaceOf(float sample)
{
    return int(std::lround(sample * 32768.0f)) + 32768;
}

class MusicTest : public PlaySceneTest
{
  protected:
    // Before the player starts: the kit mixes only when the test asks.
    static void SetUpTestSuite() { UseLoopbackKit(); }

    void SetUp() override
    {
        PlaySceneTest::SetUp();
        MonoObject* id = Call("SourceID", {}, "MusicProbe");
        ASSERT_NE(nullptr, id);
        source = dynamic_cast<AudioSource*>(FindObjectByInstanceID(*static_cast<int*>(mono_object_unbox(id))));
        ASSERT_NE(nullptr, source);
        std::vector<float> ramp;
        for (int i = 0; i < kRampLength; ++i)
            ramp.push_back(float(i - 32768) / 32768.0f);
        const std::string path = WriteSoundFile(MakeTestFolder() + "/music-ramp.wav", ramp, 1,
                                                SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        clip = MakeClip(ReadBytes(path), 0, 0);
        clip->AwakeAfterLoad(kDidLoadFromDisk);
        source->SetAudioClip(clip);
    }
    void TearDown() override
    {
        Call("StopMusic", {}, "MusicProbe");
        if (source != nullptr)
            source->SetAudioClip(nullptr);
        if (clip != nullptr)
            DestroyObjectNow(clip);
    }

    // The first channel of the next mixed blocks.
    std::vector<float> Mix(int blocks)
    {
        std::vector<float> left, out(16384 * 8);
        SoundKit::System* system = GetAudioManager().GetSystem();
        int channels = 0;
        system->getSoftwareFormat(nullptr, &channels, nullptr);
        for (int b = 0; b < blocks; ++b)
        {
            unsigned frames = 0;
            EXPECT_EQ(system->mixBlock(out.data(), &frames), SoundKit::kResultOk);
            for (unsigned f = 0; f < frames; ++f)
                left.push_back(out[f * unsigned(channels)]);
        }
        return left;
    }

    // Each sample the one after the one before.
    static ::testing::AssertionResult Continuous(const std::vector<float>& samples, int from)
    {
        for (size_t i = 0; i < samples.size(); ++i)
            if (PlaceOf(samples[i]) != from + int(i))
                return ::testing::AssertionFailure()
                       << "sample " << i << " is from " << PlaceOf(samples[i]) << ", want " << from + int(i);
        return ::testing::AssertionSuccess();
    }

    bool Playing() { return *static_cast<MonoBoolean*>(mono_object_unbox(Call("Playing", {}, "MusicProbe"))) != 0; }

    AudioSource* source = nullptr;
    AudioClip* clip = nullptr;
};

TEST_F(MusicTest, PauseAndResumeContinueTheMusicWhereItWas)
{
    Call("StartMusic", {}, "MusicProbe");
    Frames(1);
    const std::vector<float> before = Mix(40);
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(Continuous(before, 0));
    const int reached = PlaceOf(before.back()) + 1;

    // Paused, the music is stopped: nothing is heard.
    HostSetPaused(true);
    EXPECT_FALSE(Playing());
    for (float sample : Mix(10))
        ASSERT_EQ(0.0f, sample);

    // Resumed, it goes on where it was: the source's time counts whole
    // milliseconds, and the script keeps it as a float.
    const float kept = float((long(reached) * 1000 / 44100) / 1000.0);
    const int from = int(double(kept) * 44100.0);
    EXPECT_LE(reached - from, 45);
    HostSetPaused(false);
    Frames(1);
    EXPECT_TRUE(Playing());
    EXPECT_TRUE(Continuous(Mix(10), from));
}

TEST_F(MusicTest, MusicStoppedByThePlayerStaysStoppedOverAPause)
{
    Call("StartMusic", {}, "MusicProbe");
    Frames(1);
    Mix(4);
    Call("StopMusic", {}, "MusicProbe");
    HostSetPaused(true);
    HostSetPaused(false);
    Frames(1);
    EXPECT_FALSE(Playing());
    for (float sample : Mix(10))
        ASSERT_EQ(0.0f, sample);
}
} // namespace
