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
struct AudioSourceScriptTest : public ::testing::Test
{
    static void SetUpTestSuite()
    {
        EnsureScriptingClassesRegistered();
        InitializeEngine();
        BuildMessageTables();
        AddInternalCallGroup(&RegisterAudioClipBindings);
        AddInternalCallGroup(&RegisterAudioSourceBindings);
        EnsureManagedRuntime();
        RegisterAudioClipBindings();
        RegisterAudioSourceBindings();
        scripts = new ManagerHolder({"RarodEngine.dll", "NeverLoaded.dll", "AudioTestScripts.dll"});
        SetBaseFolderPath(TestDataFolder());
        ASSERT_EQ(0, (*scripts)->ReloadAssembly(LoadAll(3)));
    }
    static void TearDownTestSuite()
    {
        delete scripts;
        scripts = nullptr;
    }
    void SetUp() override
    {
        SetManagerSlot(kMonoManager, scripts->manager);
        scripts->manager->RebuildClassTables();
        UseLoopbackKit();
        audio = std::make_unique<AudioManagerHolder>();
        (*audio)->m_DSPBufferSize = 256;
        (*audio)->AwakeAfterLoad(kDidLoadFromDisk);
        probes = mono_class_from_name((*scripts)->GetImage(2), "", "AudioSourceProbes");
        ASSERT_NE(probes, nullptr);
        ramp = Ramp16(44100 * 2);
        const std::string path =
            WriteSoundFile(MakeTestFolder() + "/ramp2.wav", ramp, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        clip = MakeClip(ReadBytes(path), 0, 0);
        clip->AwakeAfterLoad(kDidLoadFromDisk);
        go = CreateGameObjectWithComponents("Speaker", "Transform", nullptr);
        go->SetActiveFromScript(false);
        source = static_cast<AudioSource*>(AddComponentByName(*go, "AudioSource", nullptr));
        source->SetPlayOnAwake(false);
        source->SetAudioClip(clip);
        go->SetActiveFromScript(true);
    }
    void TearDown() override
    {
        if (go != nullptr)
            DestroyObjectChecked(go, true);
        if (clip != nullptr)
            DestroyObjectNow(clip);
        audio.reset();
    }

    MonoObject* Call(const char* method, std::vector<void*> args = {})
    {
        MonoMethod* m = mono_class_get_method_from_name(probes, method, int(args.size()));
        EXPECT_NE(m, nullptr) << method;
        MonoObject* exception = nullptr;
        MonoObject* result = mono_runtime_invoke(m, nullptr, args.data(), &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result;
    }
    template <class T>
    static T Unbox(MonoObject* boxed)
    {
        return *static_cast<T*>(mono_object_unbox(boxed));
    }

    static ManagerHolder* scripts;
    std::unique_ptr<AudioManagerHolder> audio;
    MonoClass* probes = nullptr;
    std::vector<float> ramp;
    AudioClip* clip = nullptr;
    GameObject* go = nullptr;
    AudioSource* source = nullptr;
};
ManagerHolder* AudioSourceScriptTest::scripts = nullptr;
} // namespace

TEST_F(AudioSourceScriptTest, PropertiesPlayAndPauseReachTheSource)
{
    MonoObject* managed = ManagedWrapperOf(source);
    float volume = 2.0f;
    EXPECT_EQ(Unbox<float>(Call("SetAndGetVolume", {managed, &volume})), 1.0f);
    volume = 0.5f;
    EXPECT_EQ(Unbox<float>(Call("SetAndGetVolume", {managed, &volume})), 0.5f);
    float seconds = 1.0f;
    EXPECT_EQ(Unbox<float>(Call("SetAndGetTime", {managed, &seconds})), 1.0f);
    EXPECT_EQ(source->GetSamplePosition(), 44100u);

    EXPECT_TRUE(Unbox<MonoBoolean>(Call("PlayNow", {managed})));
    (*audio)->Update();
    std::vector<float> left = audio->MixLeft(1);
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
    const std::vector<float> left = audio->MixLeft(44100 / 256 + 2);
    size_t first = 0;
    while (first < left.size() && left[first] == 0.0f)
        ++first;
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
    clip = nullptr;
    Call("OneShot", {managed, managedClip});
    Call("OneShot", {managed, nullptr});
    DestroyObjectChecked(go, true);
    go = nullptr;
    Call("OneShot", {managed, managedClip});
}
