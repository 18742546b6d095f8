// The sound manager's music over the application's pause and resume, heard
// on the audio kit's loopback device mixed by the test: the play scene's
// real scripts in a started player playing the game's own music, a stream
// of Ogg Vorbis, found in the clip by cross-correlation.
#include "Game/Tests/PlaySceneTestSupport.h"
#include "Player/EngineShellHost.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/BaseClasses/Transform.h"

using namespace playtest;

namespace
{
constexpr int kRate = 44100;
constexpr size_t kWindow = 1024;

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
        AudioClip* clip = source->GetAudioClip();
        ASSERT_NE(nullptr, clip);
        ASSERT_TRUE(clip->IsStream());
        // The clip's own bytes, decoded here: its left channel.
        int channels = 0;
        const std::vector<float> decoded =
            DecodeSoundBytes(clip->GetAudioData().data(), clip->GetAudioData().size(), channels);
        ASSERT_GT(channels, 0);
        for (size_t i = 0; i < decoded.size(); i += size_t(channels))
            music.push_back(decoded[i]);
        ASSERT_GT(music.size(), size_t(12 * kRate)) << "the music is longer than the pause's place";
    }
    void TearDown() override { Call("StopMusic", {}, "MusicProbe"); }

    // The first channel of the mix until at least frames more are rendered.
    std::vector<float> Mix(size_t frames)
    {
        std::vector<float> left, out(16384 * 8);
        SoundKit::System* system = GetAudioManager().GetSystem();
        int channels = 0;
        system->getSoftwareFormat(nullptr, &channels, nullptr);
        while (left.size() < frames)
        {
            unsigned rendered = 0;
            EXPECT_EQ(system->mixBlock(out.data(), &rendered), SoundKit::kResultOk);
            if (rendered == 0)
                break;
            for (unsigned f = 0; f < rendered; ++f)
                left.push_back(out[f * unsigned(channels)]);
        }
        return left;
    }

    // Where in the music the captured samples at from sound, in seconds.
    double PlaceOf(const std::vector<float>& captured, size_t from)
    {
        const std::vector<float> window(captured.begin() + long(from), captured.begin() + long(from + kWindow));
        return double(BestMatchOffset(music, window)) / kRate;
    }

    bool Playing() { return *static_cast<MonoBoolean*>(mono_object_unbox(Call("Playing", {}, "MusicProbe"))) != 0; }

    AudioSource* source = nullptr;
    std::vector<float> music;
};

TEST_F(MusicTest, PausedAtTenSecondsTheMusicGoesOnFromTenSecondsWhenResumed)
{
    Call("StartMusic", {}, "MusicProbe");
    Frames(1);
    const std::vector<float> before = Mix(size_t(10 * kRate));
    ASSERT_GE(before.size(), size_t(10 * kRate));
    // The method finds where the music had got to.
    EXPECT_NEAR(PlaceOf(before, before.size() - kWindow), double(before.size() - kWindow) / kRate, 0.01);

    // Paused, the music is stopped: nothing is heard.
    LogLines().clear();
    GetEngineShellHost().SetPaused(true);
    EXPECT_FALSE(Playing());
    for (float sample : Mix(10 * 1024))
        ASSERT_EQ(0.0f, sample);

    // Resumed, it goes on where it was, not from its start.
    GetEngineShellHost().SetPaused(false);
    Frames(1);
    EXPECT_TRUE(Playing());
    const std::vector<float> after = Mix(kWindow);
    EXPECT_NEAR(PlaceOf(after, 0), 10.0, 0.1);
    EXPECT_NEAR(source->GetTime(), 10.0 + double(after.size()) / kRate, 0.1);
    // The kit took the place it was given.
    EXPECT_FALSE(LogHas(SoundKit::ResultText(SoundKit::kResultInvalidPosition)));
    EXPECT_FALSE(LogHas(SoundKit::ResultText(SoundKit::kResultUnsupported)));
}

TEST_F(MusicTest, MusicStoppedByThePlayerStaysStoppedOverAPause)
{
    Call("StartMusic", {}, "MusicProbe");
    Frames(1);
    Mix(4 * 1024);
    Call("StopMusic", {}, "MusicProbe");
    GetEngineShellHost().SetPaused(true);
    GetEngineShellHost().SetPaused(false);
    Frames(1);
    EXPECT_FALSE(Playing());
    for (float sample : Mix(10 * 1024))
        ASSERT_EQ(0.0f, sample);
}
} // namespace

namespace
{
// The play scene hears from its camera: the AR camera's listener is the
// manager's, and the kit's listener 0 stands where the camera does and looks
// where it looks.
TEST_F(MusicTest, TheARCameraIsTheScenesOneListener)
{
    Transform* camera = FindGameObjectByPath("ARCamera");
    ASSERT_NE(nullptr, camera);
    AudioListener* listener = camera->GetGameObject().QueryComponent<AudioListener>();
    ASSERT_NE(nullptr, listener);
    EXPECT_EQ(static_cast<AudioListenerLink*>(listener), GetAudioManager().GetFirstListener());
    dynamic_array<Object*> listeners;
    FindObjectsOfClass(CLASS_AudioListener, &listeners, false);
    EXPECT_EQ(1u, listeners.size());
    Frames(1);
    SoundKit::Vector position, velocity, forward, up;
    ASSERT_EQ(SoundKit::kResultOk,
              GetAudioManager().GetSystem()->get3DListenerAttributes(0, &position, &velocity, &forward, &up));
    const Vector3f at = camera->GetWorldPosition(), ahead = camera->TransformDirection(Vector3f(0, 0, 1));
    EXPECT_NEAR(at.x, position.x, 1e-3f);
    EXPECT_NEAR(at.y, position.y, 1e-3f);
    EXPECT_NEAR(at.z, position.z, 1e-3f);
    EXPECT_NEAR(ahead.y, forward.y, 1e-4f);
    EXPECT_NEAR(ahead.z, forward.z, 1e-4f);
}
} // namespace
