// The managed AudioSource on the real managed runtime: its properties, Play
// now and delayed, Pause, time, one-shots and Stop, heard on the loopback.
#include <gtest/gtest.h>
#include "Runtime/Audio/AudioClipBindings.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/EngineStartup.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Testing/ReportCapture.h"

using namespace SoundKit;

namespace
{
// Gives each test a source on an object named Speaker that already holds the inherited clip. Tests
// drive it through managed calls, then check the native source and the mixed samples.
struct AudioSourceScriptTest : public AudioScriptFixture
{
    void SetUp() override
    {
        // The base set-up has to come first, because MakeSource is handed the inherited clip.
        AudioScriptFixture::SetUp();
        go = MakeObject("Speaker");
        source = MakeSource(go, clip);
    }
    // Fixes the probe class, so tests name only the method. Value arguments go in as addresses of
    // locals and managed objects as themselves.
    MonoObject* Call(const char* method, std::vector<void*> args = {})
    {
        return AudioScriptFixture::Call("AudioSourceProbes", method, std::move(args));
    }

    GameObject* go = nullptr;
    AudioSource* source = nullptr;
};
} // namespace

TEST_F(AudioSourceScriptTest, PropertiesPlayAndPauseReachTheSource)
{
    MonoObject* managed = ManagedWrapperOf(source);
    float volume = 2.0f;
    // The setter clamps: 2.0 reads back as 1.0, while 0.5 below is in range and comes back
    // unchanged.
    EXPECT_EQ(Unbox<float>(Call("SetAndGetVolume", {managed, &volume})), 1.0f);
    volume = 0.5f;
    EXPECT_EQ(Unbox<float>(Call("SetAndGetVolume", {managed, &volume})), 0.5f);
    float seconds = 1.0f;
    EXPECT_EQ(Unbox<float>(Call("SetAndGetTime", {managed, &seconds})), 1.0f);
    EXPECT_EQ(source->GetSamplePosition(), 44100u);

    EXPECT_TRUE(Unbox<MonoBoolean>(Call("PlayNow", {managed})));
    (*audio)->Update();
    std::vector<float> left = audio->MixLeft(1);
    // Playback begins at the time set before Play, one second or sample 44100, scaled by the
    // volume 0.5.
    EXPECT_NEAR(left[0], ramp[44100] * 0.5f, 1e-6);
    EXPECT_FALSE(Unbox<MonoBoolean>(Call("PauseNow", {managed})));
    left = audio->MixLeft(1);
    EXPECT_EQ(left[0], 0.0f);
    Call("StopNow", {managed});
    EXPECT_TRUE(source->GetChannel().IsNull());
}

TEST_F(AudioSourceScriptTest, ADelayInSamplesWarnsAndStartsThatLater)
{
    MonoObject* managed = ManagedWrapperOf(source);
    int samples = 44100;
    {
        ReportCapture reports;
        Call("PlayDelayed", {managed, &samples});
        EXPECT_EQ(reports.Count("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed "
                                "instead!"),
                  1);
    }
    (*audio)->Update();
    // 44100 / 256 is 172 blocks, or 44032 samples, which falls short of the delay; two more blocks
    // reach 44544.
    const std::vector<float> left = audio->MixLeft(44100 / 256 + 2);
    size_t first = 0;
    while (first < left.size() && left[first] == 0.0f)
        ++first;
    // Counting leading zeros finds the start only because the clip's first sample is not zero.
    EXPECT_EQ(first, 44100u);
}

TEST_F(AudioSourceScriptTest, OneShotsOfDestroyedClipsRaiseNothing)
{
    MonoObject* managed = ManagedWrapperOf(source);
    MonoObject* managedClip = ManagedWrapperOf(clip);
    Call("OneShot", {managed, managedClip});
    EXPECT_EQ(source->GetOneShotCount(), 1u);
    Call("StopNow", {managed});
    EXPECT_EQ(source->GetOneShotCount(), 0u);
    DestroyObjectNow(clip);
    // The inherited pointer is cleared so that nothing later uses the destroyed clip, while
    // managedClip still wraps it.
    clip = nullptr;
    Call("OneShot", {managed, managedClip});
    Call("OneShot", {managed, nullptr});
    DestroyObjectChecked(go, true);
    Call("OneShot", {managed, managedClip});
}
