// Script-made clips through the real managed runtime: the managed AudioClip,
// its internal calls, and its reader running on the kit's stream thread.
#include <gtest/gtest.h>
#include <mono/metadata/threads.h>
#include <string>
#include "Runtime/Audio/AudioClipBindings.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Testing/ReportCapture.h"

using namespace SoundKit;

namespace
{
// Loading the assemblies is done once for the suite, while the audio manager is made anew for each
// test. Clips come from static methods of the script class AudioClipProbes, whose static fields
// tell what the callbacks saw.
struct AudioScriptTest : public ::testing::Test
{
    static void SetUpTestSuite()
    {
        // The bindings must be known before a script method that uses them runs, because Mono
        // looks up an internal call at its first use.
        AddInternalCallGroup(&RegisterAudioClipBindings);
        EnsureManagedRuntime();
        RegisterAudioClipBindings();
        // The order matters: SetUp finds the probes' class in the image at index 2.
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
        // The block size of 512, set before the manager awakes, is what the tests below count on,
        // for the mixed blocks as for the filter buffer.
        audio = std::make_unique<AudioManagerHolder>();
        (*audio)->m_DSPBufferSize = 512;
        (*audio)->AwakeAfterLoad(kDidLoadFromDisk);
        probes = mono_class_from_name((*scripts)->GetImage(2), "", "AudioClipProbes");
        ASSERT_NE(probes, nullptr);
        // The counters are static and would carry over from the test before; the exact count of 22
        // reads below needs a fresh start.
        Call("Reset");
    }
    void TearDown() override { audio.reset(); }

    // Finds a static method by name and argument count. Mono takes value arguments as pointers to
    // the values and objects as themselves, so ints are passed by address and arrays and clips
    // directly. An exception fails the test unless the caller passes `thrown`, which then receives
    // its class name, or an empty string if there was none.
    MonoObject* Call(const char* method, std::vector<void*> args = {}, std::string* thrown = nullptr)
    {
        MonoMethod* m = mono_class_get_method_from_name(probes, method, int(args.size()));
        EXPECT_NE(m, nullptr) << method;
        MonoObject* exception = nullptr;
        MonoObject* result = mono_runtime_invoke(m, nullptr, args.data(), &exception);
        if (thrown != nullptr)
            *thrown = exception != nullptr ? mono_class_get_name(mono_object_get_class(exception)) : "";
        else
            EXPECT_EQ(exception, nullptr) << method;
        return result;
    }
    int StaticInt(const char* name)
    {
        MonoClassField* field = mono_class_get_field_from_name(probes, name);
        int value = 0;
        mono_field_static_get_value(mono_class_vtable(mono_domain_get(), probes), field, &value);
        return value;
    }
    // Null for an object of another native type, which is why the tests check the result first.
    AudioClip* Native(MonoObject* clip) { return dynamic_cast<AudioClip*>(ManagedObjectToNative(clip)); }

    static ManagerHolder* scripts;
    std::unique_ptr<AudioManagerHolder> audio;
    MonoClass* probes = nullptr;
};
ManagerHolder* AudioScriptTest::scripts = nullptr;

// The value the ramp script gives at index i, counted over interleaved values and not frames: 205
// gives 5/128. Steps of 1/128 are exact in a float, so nothing is lost to rounding.
float RampValue(int i)
{
    return float(i % 100) / 128.0f;
}

} // namespace

TEST_F(AudioScriptTest, ATwoChannelSampleAsksForItsFloatsOnTheStreamThread)
{
    int length = 44100, channels = 2;
    MonoBoolean stream = 0;
    MonoObject* managed = Call("MakeRamp", {&length, &channels, &stream});
    AudioClip* clip = Native(managed);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(clip->GetSound(), nullptr);
    // 44100 frames of two 4-byte floats are 352800 bytes: 21 reads of 16384 and a last one of 8736
    // make the 22 reads.
    unsigned bytes = 0;
    clip->GetSound()->getLength(&bytes, kTimeUnitPcmBytes);
    EXPECT_EQ(bytes, 352800u);
    // 352800 bytes in reads of at most 16384 bytes, none of them on this thread.
    EXPECT_EQ(StaticInt("reads"), 22);
    EXPECT_NE(StaticInt("readerThread"), StaticInt("mainThread"));

    EXPECT_EQ(ManagedStringToEngineString(reinterpret_cast<MonoString*>(Call("Describe", {managed}))),
              "44100 2 44100 True 1.000");
    // The offset is in frames, so frame 100 of two channels begins at value 200 of the ramp.
    int count = 10, offset = 100;
    MonoArray* data = reinterpret_cast<MonoArray*>(Call("GetData", {managed, &count, &offset}));
    ASSERT_EQ(mono_array_length(data), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(mono_array_get(data, float, i), RampValue(200 + i)) << i;
    mono_array_set(data, float, 0, 0.5f);
    Call("SetData", {managed, data, &offset});
    // One frame fills two floats, one a channel.
    float back[2] = {};
    clip->GetSampleData(back, 1, 100);
    EXPECT_FLOAT_EQ(back[0], 0.5f);
}

TEST_F(AudioScriptTest, AStreamedReadersRampComesOutOfTheLoopback)
{
    int length = 44100, channels = 1;
    MonoBoolean stream = 1;
    MonoObject* managed = Call("MakeRamp", {&length, &channels, &stream});
    AudioClip* clip = Native(managed);
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(clip->IsStream());
    SoundKit::Channel channel = clip->CreateChannel(nullptr);
    ASSERT_FALSE(channel.IsNull());
    channel.setPaused(false);
    const std::vector<float> left = audio->MixLeft(4);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_NEAR(left[i], RampValue(int(i)), 1e-6) << i;
    // The script is told a position just once, for the start of the stream, while the blocks are
    // mixed.
    EXPECT_EQ(StaticInt("positions"), 1);
    EXPECT_EQ(StaticInt("lastPosition"), 0);
    EXPECT_NE(StaticInt("readerThread"), StaticInt("mainThread"));
}

TEST_F(AudioScriptTest, AReaderExceptionIsLoggedWithTheClipAndTheBufferKept)
{
    MonoObject* managed = Call("MakeThrowing");
    AudioClip* clip = Native(managed);
    ASSERT_NE(clip, nullptr);
    SoundKit::Channel channel = clip->CreateChannel(nullptr);
    channel.setPaused(false);
    // Capturing starts only here, so the equal counts below also show that no read took place
    // before the mix.
    ReportCapture reports;
    const std::vector<float> left = audio->MixLeft(1);
    // One report a read: a 512-frame block takes one read of 4096 floats.
    EXPECT_EQ(reports.Count("InvalidOperationException: the reader failed"), StaticInt("reads")) << reports.Stop();
    // Keeps the comparison above from passing as 0 equal to 0.
    EXPECT_GE(StaticInt("reads"), 1);
    // The script's write to the lent array does not reach the kit.
    for (float v : left)
        ASSERT_EQ(v, 0.0f);
}

TEST_F(AudioScriptTest, NullNamesRaiseAndRemovedCallbacksAreNotCalled)
{
    EXPECT_EQ(ManagedStringToEngineString(reinterpret_cast<MonoString*>(Call("NullNames"))), "ABC");
    MonoObject* reads = Call("ReadsAfterRemove");
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(reads)), 0);
    // A clip without callbacks sounds silent and reads back zeros.
    AudioClip* silent = Native(Call("MakeSilent"));
    ASSERT_NE(silent, nullptr);
    // Starts at 1 so that a zero afterwards proves the data was written.
    float data[4] = {1, 1, 1, 1};
    silent->GetSampleData(data, 4, 0);
    EXPECT_EQ(data[3], 0.0f);
}

TEST_F(AudioScriptTest, ScriptBuffersAreMadeOnceWhicheverThreadAsksFirst)
{
    AudioScriptBuffers* seen[4] = {};
    std::vector<std::thread> threads;
    MonoDomain* domain = mono_domain_get();
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            // Mono requires a thread to be attached before it touches managed objects, and it is
            // detached again before it ends. Each thread writes its own element, and the joins
            // come before the reads.
            AttachCurrentThreadToScripting(domain);
            seen[i] = (*audio)->GetScriptBuffers();
            DetachCurrentThreadFromScripting();
        });
    for (std::thread& t : threads)
        t.join();
    for (AudioScriptBuffers* buffers : seen)
        EXPECT_EQ(buffers, seen[0]);
    // Needed after the loop, since four nulls would be equal too.
    ASSERT_NE(seen[0], nullptr);
    // 4096 floats are the 16384 bytes of the largest read; the filter's buffer holds six channels
    // of a 512-frame block. An array lent for 100 is exactly that long, and one float over the
    // capacity gets null.
    EXPECT_EQ(seen[0]->ReaderCapacity(), 4096);
    EXPECT_EQ(seen[0]->FilterCapacity(), 512 * 6);
    MonoArray* lent = seen[0]->LendReader(100);
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(mono_array_length(lent), 100u);
    EXPECT_EQ(seen[0]->LendReader(4097), nullptr);
}

TEST_F(AudioScriptTest, ReadsOverTheReaderBufferAreRefusedAndAClipOfNoChannelsIgnoresData)
{
    int length = 44100, channels = 1;
    MonoBoolean stream = 1;
    AudioClip* clip = Native(Call("MakeRamp", {&length, &channels, &stream}));
    ASSERT_NE(clip, nullptr);
    // Longer than the largest read and filled with -2, so a write past the 4096 floats would show.
    std::vector<float> buffer(5000, -2.0f);
    // 16388 bytes are 4097 floats, one too many. The refusal leaves the buffer alone and does not
    // move the ramp on: the next read still has 1/128 at index 1 and 95/128 at index 4095.
    EXPECT_NE(AudioClip::PCMReaderCallback(clip->GetSound(), buffer.data(), 16388), kResultOk);
    EXPECT_EQ(buffer[0], -2.0f);
    EXPECT_EQ(AudioClip::PCMReaderCallback(clip->GetSound(), buffer.data(), 16384), kResultOk);
    EXPECT_EQ(buffer[1], RampValue(1));
    EXPECT_EQ(buffer[4095], RampValue(4095));
    EXPECT_EQ(buffer[4096], -2.0f);
    EXPECT_EQ(ManagedStringToEngineString(reinterpret_cast<MonoString*>(Call("NoChannels"))), "0 1");
    // 2^27 channels: an error, where their byte count once divided by zero in the kit.
    ReportCapture reports;
    // 2^27 channels of 32 bits make 2^32 bits a frame, which is 0 in 32-bit arithmetic.
    EXPECT_EQ(ManagedStringToEngineString(reinterpret_cast<MonoString*>(Call("TooWide"))), "0 0 1");
    EXPECT_NE(reports.Stop().find("AudioClip.Create(\"wide\"): 134217728 channel(s) at 44100 Hz are beyond what the "
                                  "audio kit can mix (1 to 16 channels, 1 to 192000 Hz)"),
              std::string::npos)
        << reports.Stop();
}
