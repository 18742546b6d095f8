#pragma once
// The sound asset: encoded bytes (inline, in a resource image, or left in the
// streamed "resS" file), or a script-made clip whose samples come from
// managed callbacks. It turns into one kit sound and hands paused channels
// to the sources that play it.
#include <mutex>
#include <vector>
#include "Kits/SoundKit/SoundKit.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Utilities/dynamic_array.h"

class AudioClip : public NamedObject
{
    RAROD_DECLARE_CLASS(AudioClip, NamedObject)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    AudioClip(MemLabelId label, ObjectCreationMode mode);
    ~AudioClip() override;
    static AudioClip* ConstructInPlace(MemLabelId label);

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void AwakeOnLoadingThread() override;
    int GetMemoryFootprint() const override;

    uint32_t GetKitMode() const;
    void FillCreateInfo(SoundKit::CreateSoundExInfo& info) const;
    SoundKit::Sound* CreateSound();
    bool LoadSound();
    void ReleaseSounds();
    void Reload();
    SoundKit::Channel CreateChannel(void* source);
    SoundKit::Channel AcquireStreamChannel(void* source);
    bool InitUserSound(const EngineString& name, int lengthSamples, int channels, int frequency, bool is3D,
                       bool stream);
    bool IsStream() const;

    float GetLengthInSeconds() const;
    int GetLengthInSamples() const;
    int GetChannelCount() const { return m_Channels; }
    int GetFrequency() const { return m_Frequency; }
    bool IsReadyToPlay() const { return true; }
    void SetSampleData(const float* data, int samples, int offset);
    void GetSampleData(float* data, int samples, int offset) const;
    int GetRuntimeMemorySize() const;

    SoundKit::Sound* GetSound() const { return m_Sound; }
    int GetFormat() const { return m_Format; }
    int GetType() const { return m_Type; }
    int GetLoadType() const { return m_LoadType; }
    size_t GetAudioDataSize() const { return m_AudioData.size(); }
    const dynamic_array<uint8_t>& GetAudioData() const { return m_AudioData; }
    const EngineString& GetStreamedPath() const { return m_StreamedPath; }
    size_t GetStreamInstanceCount() const { return m_StreamInstances.size(); }

    // Authoring and tests: the stored fields.
    void SetAudioData(const uint8_t* bytes, size_t size);
    void SetStoredFormat(int format, int type, bool is3D, bool useHardware, int loadType);
    // The bytes left in a streamed file ("resS") at offset, of size bytes.
    void SetStreamedResource(const EngineString& path, int offset, int size);

    static SoundKit::Result PCMReaderCallback(SoundKit::Sound* sound, void* data, unsigned length);
    static SoundKit::Result PCMSetPositionCallback(SoundKit::Sound* sound, int subsound, unsigned position,
                                                   unsigned unit);

    // Engine-wide byte arrays: a count and the bytes, padded to 4; from a
    // resource image: size then offset.
    template <class TransferFunction>
    static void TransferWriteByteArray(TransferFunction& transfer, dynamic_array<uint8_t>& bytes);
    template <class TransferFunction>
    static void TransferReadByteArray(TransferFunction& transfer, dynamic_array<uint8_t>& bytes);

private:
    template <class TransferFunction>
    void TransferAudioData(TransferFunction& transfer);
    void ReadSoundFormat(SoundKit::Sound* sound);
    struct SampleSpans
    {
        void* p[2] = {nullptr, nullptr};
        unsigned l[2] = {0, 0};
        int format = 0;
        int width = 0;
        uint64_t requested = 0; // bytes asked for
        size_t values = 0;      // floats the caller's array holds
    };
    bool LockSamples(int frames, int offset, SampleSpans& spans) const;
    void BindScriptCallbacks();

    struct StreamInstance
    {
        SoundKit::Sound* sound;
        SoundKit::Channel channel;
        int ownerID; // the source the channel was handed to (0: none)
    };

    int m_Frequency;
    int m_Type;
    int m_Format;
    int m_Channels;
    bool m_3D;
    bool m_UseHardware;
    int m_BitsPerSample;
    dynamic_array<uint8_t> m_AudioData;
    int m_LoadType;
    int m_StreamedOffset;
    int m_StreamedSize;
    EngineString m_StreamedPath;
    bool m_ScriptCreated;
    int m_ScriptLength;
    bool m_ScriptStream;
    SoundKit::Sound* m_Sound;
    MonoDomain* m_Domain;
    ScriptingMethodPtr m_ReaderMethod;
    ScriptingMethodPtr m_SetPositionMethod;
    std::vector<StreamInstance> m_StreamInstances;
};
