#pragma once
// Audio tests: a manager in slot 3 over the kit's loopback device with
// manual mixing, sound files made with libsndfile, and a source that records
// what the manager asks of it.
#include <gtest/gtest.h>
#include <sndfile.h>
#include "Runtime/Testing/SoundFiles.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "Kits/SoundKit/SoundKit.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Audio/AudioClipBindings.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Misc/EngineStartup.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Testing/TestFolder.h"

// Driver values that UseLoopbackKit copies into the kit's configuration. The speaker mode and the
// refused modes go to driver 0 alone, whatever the count is.
struct LoopbackDrivers
{
    int count = 1;
    int speakerMode = 2;
    uint32_t refused = 0;
};

// The kit told to mix only when the test asks, on the loopback device.
inline void UseLoopbackKit(const LoopbackDrivers& drivers = LoopbackDrivers())
{
    SoundKit::TestConfiguration test;
    test.manualMixing = true;
    test.overrideDrivers = true;
    test.driverCount = drivers.count;
    test.drivers[0].speakerMode = drivers.speakerMode;
    test.drivers[0].refusedSpeakerModes = drivers.refused;
    SoundKit::SetTestConfiguration(test);
}

// A manager made, configured by the test and awoken; gone with the holder.
class AudioManagerHolder
{
public:
    // Classes must be registered first, because CreateObjectOfClass returns null for a class ID
    // without a record. The manager is left unawoken so that a test can still change fields that
    // AwakeAfterLoad reads.
    AudioManagerHolder()
    {
        EnsureScriptingClassesRegistered();
        manager = static_cast<AudioManager*>(CreateObjectOfClass(CLASS_AudioManager, 0, kMemManager,
                                                                 kCreateObjectDefault));
        SetManagerSlot(kAudioManager, manager);
    }
    // The slot is emptied before the manager dies, so a lookup through it cannot reach a
    // half-destroyed object. The kit's configuration is put back last, after the manager that ran
    // on it is gone.
    ~AudioManagerHolder()
    {
        SetManagerSlot(kAudioManager, nullptr);
        DestroyObjectNow(manager);
        SoundKit::ResetTestConfiguration();
    }
    AudioManager* operator->() { return manager; }
    // Mixes blocks and returns the rendered frames of the first channel.
    std::vector<float> MixLeft(int blocks)
    {
        std::vector<float> left;
        // Holds one block of interleaved samples, so frames times channels must stay within 131072
        // floats.
        std::vector<float> out(16384 * 8);
        for (int b = 0; b < blocks; ++b)
        {
            unsigned frames = 0;
            EXPECT_EQ(manager->GetSystem()->mixBlock(out.data(), &frames), SoundKit::kResultOk);
            int channels = 0;
            manager->GetSystem()->getSoftwareFormat(nullptr, &channels, nullptr);
            // Samples are interleaved, so the first channel of frame f lies at f times the channel
            // count: with 2 channels, frame 3 is read from out[6].
            for (unsigned f = 0; f < frames; ++f)
                left.push_back(out[f * unsigned(channels)]);
        }
        return left;
    }
    AudioManager* manager;
};

// A file that cannot be opened gives an empty vector, the same result as an empty file.
inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb"))
    {
        // An int rather than a byte, so that a 0xFF byte in the file is not mistaken for EOF.
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(uint8_t(c));
        std::fclose(f);
    }
    return bytes;
}

// A sound file of the given samples (interleaved floats in [-1, 1]).
inline std::string WriteSoundFile(const std::string& path, const std::vector<float>& samples, int channels,
                                  int format, int rate = 44100)
{
    // A failed write is recorded as a test failure but does not stop the test; the path is
    // returned either way, which lets calls be nested in ReadBytes.
    EXPECT_TRUE(WriteSoundSamples(path, samples, channels, format, rate)) << path << ": " << sf_strerror(nullptr);
    return path;
}

// Encoded bytes decoded by libsndfile: interleaved floats and their channel count.
inline std::vector<float> DecodeSoundBytes(const uint8_t* bytes, size_t size, int& channels)
{
    // The read position over the caller's bytes, passed to the callbacks as user data. The bytes
    // are not copied, so they must stay valid until sf_close.
    struct Memory
    {
        const uint8_t* bytes;
        sf_count_t size, position;
    } memory{bytes, sf_count_t(size), 0};
    // The callbacks stand in the order SF_VIRTUAL_IO declares them: length, seek, read, write,
    // tell. Write reports 0 bytes, since the file is opened for reading.
    SF_VIRTUAL_IO io = {
        [](void* m) { return static_cast<Memory*>(m)->size; },
        [](sf_count_t offset, int whence, void* user) {
            Memory& m = *static_cast<Memory*>(user);
            m.position = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m.position : m.size) + offset;
            return m.position;
        },
        [](void* out, sf_count_t count, void* user) {
            Memory& m = *static_cast<Memory*>(user);
            // Clamps the read to what is left: with size 100 and position 90, a request for 16
            // yields 10. A position beyond the end gives 0 instead of a negative length.
            const sf_count_t n = std::max<sf_count_t>(0, std::min(count, m.size - m.position));
            std::memcpy(out, m.bytes + m.position, size_t(n));
            m.position += n;
            return n;
        },
        [](const void*, sf_count_t, void*) { return sf_count_t(0); },
        [](void* m) { return static_cast<Memory*>(m)->position; }};
    // libsndfile expects a zeroed format field when it opens a file for reading.
    SF_INFO info = {};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    channels = info.channels;
    std::vector<float> samples;
    if (file == nullptr)
        return samples;
    samples.resize(size_t(info.frames) * size_t(info.channels));
    // The first resize makes room for the frames the header promises; this one cuts the vector
    // down to the frames that were really decoded.
    samples.resize(size_t(sf_readf_float(file, samples.data(), info.frames)) * size_t(info.channels));
    sf_close(file);
    return samples;
}

// Where in the signal the window sounds: the offset of the best normalised
// cross-correlation, searched over every offset.
inline size_t BestMatchOffset(const std::vector<float>& signal, const std::vector<float>& window)
{
    size_t best = 0;
    double bestScore = -2.0, energy = 0.0;
    for (size_t i = 0; i < window.size() && i < signal.size(); ++i)
        energy += double(signal[i]) * signal[i];
    for (size_t o = 0; o + window.size() <= signal.size(); ++o)
    {
        // Slides the sum of squares by one sample, adding the one that enters and subtracting the
        // one that leaves, so the energy is not summed afresh at each offset.
        if (o > 0)
            energy += double(signal[o + window.size() - 1]) * signal[o + window.size() - 1] -
                      double(signal[o - 1]) * signal[o - 1];
        double dot = 0.0;
        for (size_t i = 0; i < window.size(); ++i)
            dot += double(window[i]) * signal[o + i];
        // A silent stretch has no energy to divide by and gets a fixed score of -1.
        const double score = energy > 0.0 ? dot / std::sqrt(energy) : -1.0;
        if (score > bestScore)
        {
            bestScore = score;
            best = o;
        }
    }
    return best;
}

// A mono ramp whose values are exact in 16 bits.
inline std::vector<float> Ramp16(int n)
{
    std::vector<float> v;
    for (int i = 0; i < n; ++i)
        v.push_back(float((i % 256) * 128 - 16384) / 32768.0f);
    return v;
}

// A clip of the given stored fields and bytes, not yet awoken.
inline AudioClip* MakeClip(const std::vector<uint8_t>& bytes, int type, int loadType, bool useHardware = false)
{
    EnsureScriptingClassesRegistered();
    AudioClip* clip = static_cast<AudioClip*>(CreateObjectOfClass(CLASS_AudioClip, 0, kMemBaseObject,
                                                                  kCreateObjectDefault));
    clip->SetName("Clip");
    clip->SetStoredFormat(0, type, false, useHardware, loadType);
    clip->SetAudioData(bytes.data(), bytes.size());
    return clip;
}

// A source of the sources' interface that records what the manager asks.
class RecordingSource : public AudioSourceLink
{
public:
    explicit RecordingSource(SoundKit::Channel c) : channel(c) {}
    // Playing means that neither the script flag nor the channel itself is paused; both are
    // checked because Pause changes the channel alone.
    bool IsPlaying() override
    {
        bool paused = false;
        channel.getPaused(&paused);
        return !scriptPaused && !paused;
    }
    void Pause() override
    {
        channel.setPaused(true);
        calls += "Pause;";
    }
    void PauseOneShots() override { calls += "PauseOneShots;"; }
    void ResumeOneShots() override { calls += "ResumeOneShots;"; }
    // The start argument is ignored. The source hands itself to the manager again as well as
    // unpausing its channel.
    void Play(double) override
    {
        channel.setPaused(false);
        GetAudioManager().AddPlayingSource(*this, false);
        calls += "Play;";
    }
    bool HasPendingDelay() const override { return pendingDelay; }
    void SetPendingDelay(bool pending) override { pendingDelay = pending; }
    void ShiftScheduledDelays(uint64_t frames) override
    {
        unsigned hi = 0, lo = 0;
        channel.getDelay(SoundKit::kDelayDspClockStart, &hi, &lo);
        // The channel keeps the 64-bit clock as two 32-bit halves, so they are joined before
        // adding to let the carry through: high 0, low 0xFFFFFF00 plus 512 becomes high 1, low
        // 0x100.
        const uint64_t shifted = (uint64_t(hi) << 32 | lo) + frames;
        channel.setDelay(SoundKit::kDelayDspClockStart, unsigned(shifted >> 32), unsigned(shifted));
        calls += "Shift " + std::to_string(frames) + ";";
    }
    bool IsPausedBySource() const override { return scriptPaused; }
    SoundKit::Channel GetChannel() override { return channel; }
    void FrameUpdate() override { calls += "Frame;"; }
    void FixedFrameUpdate() override { calls += "Fixed;"; }
    void Cleanup() override { calls += "Cleanup;"; }
    void Reawake() override { calls += "Reawake;"; }

    uint64_t Delay()
    {
        unsigned hi = 0, lo = 0;
        channel.getDelay(SoundKit::kDelayDspClockStart, &hi, &lo);
        return uint64_t(hi) << 32 | lo;
    }

    SoundKit::Channel channel;
    // Set directly by a test to act as a script that paused the source; Pause and Play leave it
    // alone.
    bool scriptPaused = false;
    bool pendingDelay = false;
    // The recorded requests in order, each ended by a semicolon, such as "Pause;Shift 512;Play;".
    // Queries and pending-delay changes are not recorded.
    std::string calls;
};

// Tests with real scripts: the runtime and the test assembly once per suite,
// a loopback manager and a 2 s ramp clip per test, static probes by name and
// script behaviours of the test assembly's classes.
class AudioScriptFixture : public ::testing::Test
{
public:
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
        // The order of the names matters: Call looks up its classes in image 2, the test scripts.
        scripts = new ManagerHolder({"RarodEngine.dll", "NeverLoaded.dll", "AudioTestScripts.dll"});
        SetBaseFolderPath(TestDataFolder());
        ASSERT_EQ(0, (*scripts)->ReloadAssembly(LoadAll(3)));
    }
    static void TearDownTestSuite()
    {
        delete scripts;
        scripts = nullptr;
    }

protected:
    void SetUp() override { StartAudio(true); }
    void StartAudio(bool manualMixing, int dspBufferSize = 256)
    {
        // The script manager lives as long as the suite, so each test puts it back in its slot.
        SetManagerSlot(kMonoManager, scripts->manager);
        scripts->manager->RebuildClassTables();
        UseLoopbackKit();
        if (!manualMixing)
        {
            // The kit's own mixer thread on the loopback device.
            SoundKit::TestConfiguration test;
            // This starts from a fresh configuration, so the manual mixing that UseLoopbackKit
            // asked for is not carried over.
            test.overrideDrivers = true;
            test.driverCount = 0;
            SoundKit::SetTestConfiguration(test);
        }
        // The buffer size is set between making the manager and awaking it, so that it is in place
        // when AwakeAfterLoad runs.
        audio = std::make_unique<AudioManagerHolder>();
        (*audio)->m_DSPBufferSize = dspBufferSize;
        (*audio)->AwakeAfterLoad(kDidLoadFromDisk);
        ramp = Ramp16(44100 * 2);
        const std::string path =
            WriteSoundFile(MakeTestFolder() + "/ramp2.wav", ramp, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        clip = MakeClip(ReadBytes(path), 0, 0);
        clip->AwakeAfterLoad(kDidLoadFromDisk);
    }
    // Game objects go first, newest to oldest, then the scripts their behaviours refer to, then
    // the clip their sources hold, and the manager last. Objects are looked up by ID, so one that
    // the test has already destroyed is simply passed over.
    void TearDown() override
    {
        for (size_t i = objects.size(); i-- > 0;)
            if (GameObject* go = dynamic_cast<GameObject*>(FindObjectByInstanceID(objects[i])))
                DestroyObjectChecked(go, true);
        objects.clear();
        for (MonoScript* script : scriptAssets)
            DestroyObjectNow(script);
        scriptAssets.clear();
        if (clip != nullptr)
            DestroyObjectNow(clip);
        clip = nullptr;
        audio.reset();
    }

    GameObject* MakeObject(const char* name)
    {
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", nullptr);
        objects.push_back(go->GetInstanceID());
        return go;
    }
    // A source that holds the clip (when given), added while its game object was inactive.
    AudioSource* MakeSource(GameObject* go, AudioClip* sourceClip)
    {
        // The object stays inactive until the clip and the play-on-awake setting are in place, so
        // activation meets a fully configured source.
        go->SetActiveFromScript(false);
        AudioSource* source = static_cast<AudioSource*>(AddComponentByName(*go, "AudioSource", nullptr));
        source->SetPlayOnAwake(false);
        source->SetAudioClip(sourceClip);
        go->SetActiveFromScript(true);
        return source;
    }
    MonoBehaviour* AddScript(GameObject* go, const char* className, bool enabled = true)
    {
        MonoScript* script = RAROD_NEW(MonoScript, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
        // Objects made directly with RAROD_NEW have ID 0 and are not in the object map; this call
        // numbers and enters them, as CreateObjectOfClass does for the others.
        AssignNewInstanceID(script);
        script->SetNames(className, "", "AudioTestScripts.dll");
        script->ResolveClass();
        scriptAssets.push_back(script);
        MonoBehaviour* behaviour = RAROD_NEW(MonoBehaviour, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
        AssignNewInstanceID(behaviour);
        // Disabled before it joins the game object, so the behaviour is never attached in the
        // enabled state.
        if (!enabled)
            behaviour->SetEnabled(false);
        behaviour->SetScript(PPtr<MonoScript>(script));
        go->AddComponentInternal(behaviour);
        return behaviour;
    }

    // A static method of a test-assembly class.
    MonoObject* Call(const char* className, const char* method, std::vector<void*> args = {})
    {
        MonoClass* klass = mono_class_from_name((*scripts)->GetImage(2), "", className);
        EXPECT_NE(klass, nullptr) << className;
        MonoMethod* m = klass != nullptr ? mono_class_get_method_from_name(klass, method, int(args.size())) : nullptr;
        EXPECT_NE(m, nullptr) << method;
        if (m == nullptr)
            return nullptr;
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

    static inline ManagerHolder* scripts = nullptr;
    std::unique_ptr<AudioManagerHolder> audio;
    std::vector<float> ramp;
    AudioClip* clip = nullptr;
    // Instance IDs of the objects from MakeObject, in creation order; IDs are kept because a
    // pointer would dangle once a test destroys the object.
    std::vector<int> objects;
    std::vector<MonoScript*> scriptAssets;
};
