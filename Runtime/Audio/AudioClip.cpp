/*
 * Opens audio kit sounds from a clip's stored bytes, from a place in a streamed file or from
 * script callbacks, and hands out channels that play them. Loading fills the stored fields, then
 * an awake step derives a mode and a create info from them, opens the sound and reads its real
 * format back. Script clips are set up by InitUserSound instead. A sample is one sound shared by
 * its channels, while a software stream keeps a list of instances, one for each playback at the
 * same time. Sample access locks the kit's memory and converts to and from floats.
 */
#include "Runtime/Audio/AudioClip.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioScriptThread.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace SoundKit;

RAROD_IMPLEMENT_CLASS(AudioClip, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(AudioClip)

void AudioClip::DeclareClass()
{
    ReplaceClassCallbacks(kClassID, &AudioClip::RegisterClass, nullptr, nullptr, nullptr);
}

namespace
{
// Reader callbacks come from the kit's one stream thread; the lock keeps a
// second caller off the shared reader buffer all the same.
std::mutex g_ReaderLock;
// In bytes, so a script is asked for at most 4096 floats at a time; PCMReaderCallback refuses a
// longer request.
const unsigned kLargestPcmRead = 16384;

bool IsCompressedSampleType(int type)
{
    switch (type)
    {
    case 2: case 9: case 10: case 12: case 13: case 17: case 20: case 21: case 22: return true;
    default: return false;
    }
}

bool IsAccurateTimeType(int type)
{
    // Each of these types is also in the compressed list above. GetKitMode asks the kit for
    // accurate time on them.
    return type == 10 || type == 12 || type == 13 || type == 17 || type == 21;
}

// Clip sample conversions: 32-bit integers store the opposite sign; each
// format saturates at its own limits.
void ConvertToPcm(float value, uint8_t* out, int format)
{
    // Floats are stored as they are, with no clamping and no test for values that are not numbers.
    if (format == kFormatPcmFloat)
    {
        std::memcpy(out, &value, 4);
        return;
    }
    const int bits = BitsOfFormat(format);
    // For 16 bits, 0.5 becomes 16384, and 1.0 gives 32768, which the clamp lowers to 32767. For 32
    // bits the scale is negative, so 1.0 gives the lowest integer, and -1.0 gives 2147483648, cut
    // to 2147483647.
    const double scale = format == kFormatPcm32 ? -2147483648.0 : std::ldexp(1.0, bits - 1);
    const double limit = std::ldexp(1.0, bits - 1);
    // What is not a number is silence; infinities saturate like any large value.
    const double v = std::isnan(value) ? 0.0 : std::clamp(std::trunc(double(value) * scale), -limit, limit - 1.0);
    // The clamp has brought the value into the integer's range, without which this cast would be
    // undefined.
    const int32_t i = int32_t(v);
    // Lowest byte first: -2 in 24 bits is written as FE FF FF, the integer's top byte being
    // dropped.
    for (int b = 0; b < bits / 8; ++b)
        out[b] = uint8_t(uint32_t(i) >> (8 * b));
}

float ConvertFromPcm(const uint8_t* in, int format)
{
    switch (format)
    {
    case kFormatPcm8: return float(int8_t(in[0])) * (1.0f / 128.0f);
    case kFormatPcm16: return float(int16_t(uint16_t(in[0] | in[1] << 8))) * (1.0f / 32768.0f);
    case kFormatPcm24:
        // The three bytes go into the top of the word so that the shift back down copies the sign:
        // FE FF FF becomes FFFFFE00 and then -2.
        return float(int32_t(uint32_t(in[0]) << 8 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 24) >> 8) *
               (1.0f / 8388608.0f);
    case kFormatPcm32:
    {
        int32_t v;
        std::memcpy(&v, in, 4);
        // The negative factor undoes the flipped sign of ConvertToPcm, so the lowest integer reads
        // as 1.0.
        return float(double(v) * -(1.0 / 2147483648.0));
    }
    // Any other format is read as a raw float, so callers check the format's range first.
    default:
    {
        float v;
        std::memcpy(&v, in, 4);
        return v;
    }
    }
}
} // namespace

// Opens no sound; that waits for an awake step or InitUserSound. A type or format of 0 means not
// known yet, and ReadSoundFormat then takes it from the kit.
AudioClip::AudioClip(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Frequency(0), m_Type(0), m_Format(0), m_Channels(0), m_3D(false),
      m_UseHardware(false), m_BitsPerSample(0), m_AudioData(kMemAudio), m_LoadType(0), m_StreamedOffset(0),
      m_StreamedSize(0), m_ScriptCreated(false), m_ScriptLength(0), m_ScriptStream(true), m_Sound(nullptr),
      m_Domain(nullptr), m_ReaderMethod(nullptr), m_SetPositionMethod(nullptr)
{
}

AudioClip::~AudioClip()
{
    ReleaseSounds();
}

AudioClip* AudioClip::ConstructInPlace(MemLabelId label)
{
    return static_cast<AudioClip*>(CreateObjectOfClass(CLASS_AudioClip, 0, label, kCreateObjectDefault));
}

template <class TransferFunction>
void AudioClip::TransferWriteByteArray(TransferFunction& transfer, dynamic_array<uint8_t>& bytes)
{
    // Count, bytes, then alignment: the layout that the last part of TransferReadByteArray
    // expects.
    uint32_t count = uint32_t(bytes.size());
    transfer.Transfer(count, "size");
    for (uint8_t& b : bytes)
        transfer.Transfer(b, "data");
    transfer.AlignField();
}

template <class TransferFunction>
void AudioClip::TransferReadByteArray(TransferFunction& transfer, dynamic_array<uint8_t>& bytes)
{
    if (transfer.GetActiveResourceImage() != nullptr)
    {
        // Size then offset: the array shows the image's bytes, which it does not own.
        const uint32_t size = transfer.ReadUInt32();
        const uint32_t offset = transfer.ReadUInt32();
        const void* data = transfer.ResolveResourceImageData(offset, size);
        // The image serves this one array. Clearing it lets the fields that follow be read from
        // the normal stream.
        transfer.SetActiveResourceImage(nullptr);
        // The view is only good while the image's memory stays. If the place could not be
        // resolved, the length is 0, so no null pointer is ever read through.
        bytes = dynamic_array<uint8_t>(const_cast<uint8_t*>(static_cast<const uint8_t*>(data)),
                                       data != nullptr ? size : 0, bytes.label());
        return;
    }
    const uint32_t count = transfer.ReadCheckedCount(1);
    // Starting from a new array drops an earlier view onto image bytes, so the resize works on
    // memory the clip owns.
    bytes = dynamic_array<uint8_t>(bytes.label());
    bytes.resize_uninitialized(count);
    // If the resize came up short, nothing is read, as ReadDirect would run past the end of the
    // array.
    if (bytes.size() == count && count != 0)
        transfer.ReadDirect(bytes.data(), count);
    transfer.AlignField();
}

template <class TransferFunction>
void AudioClip::TransferAudioData(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsReading())
    {
        // Relies on m_LoadType having been read already. When no stream image can be activated,
        // the data is read inline like that of the other load types.
        if (m_LoadType == 2)
        {
            transfer.SetActiveResourceImage(kResourceImageStream);
            if (transfer.GetActiveResourceImage() != nullptr)
            {
                // The bytes stay in the streamed file: only their place is kept.
                const uint32_t size = transfer.ReadUInt32();
                const uint32_t offset = transfer.ReadUInt32();
                StreamingInfo info;
                transfer.GetStreamedResourceInfo(offset, size, info);
                transfer.SetActiveResourceImage(nullptr);
                // Kept as int but cast back to unsigned in FillCreateInfo, so an offset of
                // 3000000000 survives the round trip.
                m_StreamedOffset = int(info.offset);
                m_StreamedSize = int(info.size);
                m_StreamedPath = info.path;
                m_AudioData.clear();
                return;
            }
        }
        TransferReadByteArray(transfer, m_AudioData);
    }
    else if constexpr (TransferFunction::IsBuildingTypeTree())
        transfer.Transfer(m_AudioData, "m_AudioData");
    else if (m_LoadType == 2 && !m_StreamedPath.empty())
    {
        // A clip left in the streamed file writes back its place there.
        uint32_t size = uint32_t(m_StreamedSize), offset = uint32_t(m_StreamedOffset);
        // Size before offset, the order in which the reading branch takes them. The path is not
        // written; on load it comes from the stream image.
        transfer.Transfer(size, "size");
        transfer.Transfer(offset, "offset");
    }
    else
        TransferWriteByteArray(transfer, m_AudioData);
}

template <class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    // Some transfer types have no SetVersion; the requires test leaves the call out for them
    // instead of failing to compile.
    if constexpr (requires { transfer.SetVersion(4); })
        transfer.SetVersion(4);
    Super::Transfer(transfer);
    // A remapping pass only deals with references to other objects, and the clip's own fields hold
    // none.
    if constexpr (!TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_Format, "m_Format", 0x10);
        transfer.Transfer(m_Type, "m_Type", 0x10);
        transfer.Transfer(m_3D, "m_3D", 0x10);
        transfer.Transfer(m_UseHardware, "m_UseHardware", 0x10);
        transfer.AlignField();
        // Has to come before the audio data, whose layout depends on it. Channels and frequency
        // are not stored at all: ReadSoundFormat gets them from the opened sound.
        transfer.Transfer(m_LoadType, "m_Stream", 0x10);
        TransferAudioData(transfer);
    }
}

// Copies the bytes, so the caller keeps its own. No sound is opened until the next LoadSound.
void AudioClip::SetAudioData(const uint8_t* bytes, size_t size)
{
    m_AudioData = dynamic_array<uint8_t>(kMemAudio);
    m_AudioData.resize_uninitialized(size);
    if (size != 0)
        std::memcpy(m_AudioData.data(), bytes, size);
}

// A path that is not empty wins over stored bytes in GetKitMode and CreateSound, so the bytes are
// dropped here. The load type is left alone, and only with load type 2 does the clip write this
// place back.
void AudioClip::SetStreamedResource(const EngineString& path, int offset, int size)
{
    m_StreamedPath = path;
    m_StreamedOffset = offset;
    m_StreamedSize = size;
    m_AudioData.clear();
}

void AudioClip::SetStoredFormat(int format, int type, bool is3D, bool useHardware, int loadType)
{
    m_Format = format;
    m_Type = type;
    m_3D = is3D;
    m_UseHardware = useHardware;
    m_LoadType = loadType;
}

void AudioClip::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // AwakeOnLoadingThread has opened the sound by then. Loading a second time would release it,
    // and a sample's bytes were already cleared after the first, so the clip would end up silent.
    if ((mode & kDidLoadThreaded) != 0)
        return;
    LoadSound();
}

void AudioClip::AwakeOnLoadingThread()
{
    LoadSound();
}

// Worked out afresh from the fields on each call, so changing the type, load type, path or script
// flags under an open sound also changes how IsStream and CreateChannel treat it. Script clips are
// decided first, then streamed files, and only then the load type.
uint32_t AudioClip::GetKitMode() const
{
    uint32_t mode = m_3D ? 0x04008052u : 0x0400804Au;
    if (m_ScriptCreated)
        mode |= kModeOpenUser | (m_ScriptStream ? kModeCreateStream : 0u);
    else if (!m_StreamedPath.empty())
        mode |= kModeCreateStream;
    else if (m_LoadType != 1)
        mode |= kModeOpenMemory;
    else
        mode |= IsCompressedSampleType(m_Type) ? 0xA00u : 0x880u;
    if (IsAccurateTimeType(m_Type))
        mode |= kModeAccurateTime;
    return mode;
}

void AudioClip::FillCreateInfo(CreateSoundExInfo& info) const
{
    info = CreateSoundExInfo();
    info.suggestedsoundtype = m_Type;
    info.format = m_Format;
    info.length = unsigned(m_AudioData.size());
    info.defaultfrequency = m_Frequency;
    info.numchannels = m_Channels;
    // The static callbacks find their clip through this pointer, so the clip must outlive its
    // sounds; the destructor releases them.
    info.userdata = const_cast<AudioClip*>(this);
    if (m_ScriptCreated)
    {
        // In bytes, four to a float: 44100 frames of two channels give 352800. InitUserSound has
        // already refused lengths that are too large.
        info.length = unsigned(m_Channels) * unsigned(m_ScriptLength) * 4u;
        info.pcmreadcallback = &AudioClip::PCMReaderCallback;
        info.pcmsetposcallback = &AudioClip::PCMSetPositionCallback;
    }
    else if (!m_StreamedPath.empty())
    {
        info.length = unsigned(m_StreamedSize);
        info.fileoffset = unsigned(m_StreamedOffset);
    }
}

// Opens a new sound and leaves m_Sound alone; the caller owns the result and must store or release
// it. Null means that there is no manager, that there are no bytes, or that the kit refused.
Sound* AudioClip::CreateSound()
{
    AudioManager* manager = GetAudioManagerIfExists();
    if (manager == nullptr)
        return nullptr;
    CreateSoundExInfo info;
    FillCreateInfo(info);
    const uint32_t mode = GetKitMode();
    Sound* sound = nullptr;
    if (m_ScriptCreated)
        sound = manager->CreateSound(GetName(), mode, &info, m_UseHardware);
    else if (m_StreamedPath.empty())
    {
        if (m_AudioData.empty())
            return nullptr;
        // The kit is given the array's own memory. A stream goes on reading from it, so those
        // bytes must stay until its sounds are released.
        sound = manager->CreateSound(m_AudioData.data(), mode, &info, m_UseHardware);
        // The kit keeps its own copy of a sample.
        if ((mode & kModeCreateStream) == 0)
            m_AudioData.clear();
    }
    else
        sound = manager->CreateSound(m_StreamedPath.c_str(), mode, &info, m_UseHardware);
    // Other refusals stay the kit's last error; this one says what to change.
    if (sound == nullptr && manager->GetLastKitError() == kResultTooManyChannels)
        ErrorStringObject(FormatToString("The audio clip \"%s\" has more channels than the audio kit can mix (at "
                                         "most %d); it has no sound",
                                         GetName(), int(kMaxSoundChannels))
                              .c_str(),
                          this);
    else if (sound == nullptr && manager->GetLastKitError() == kResultMemory && (mode & kModeCreateStream) == 0)
        ErrorStringObject(FormatToString("The audio clip \"%s\" decodes to more samples than the audio kit holds in "
                                         "memory (at most %u MB), or memory ran out; it has no sound (a stream plays "
                                         "it)",
                                         GetName(), unsigned(kMaxSampleBytes >> 20))
                              .c_str(),
                          this);
    return sound;
}

bool AudioClip::LoadSound()
{
    // The old sounds go first, so a failed load leaves the clip with none.
    ReleaseSounds();
    // Taken before ReadSoundFormat, which may fill in m_Type and so change what GetKitMode
    // returns.
    const uint32_t mode = GetKitMode();
    Sound* sound = CreateSound();
    if (sound == nullptr)
        return false;
    m_Sound = sound;
    // The first instance of a software stream is m_Sound itself, with no channel and no owner yet,
    // so the first playback uses it instead of opening another.
    if ((mode & kModeCreateStream) != 0 && !m_UseHardware)
        m_StreamInstances.push_back({sound, SoundKit::Channel(), 0});
    ReadSoundFormat(sound);
    unsigned nonFinite = 0;
    if (sound->getNonFiniteSampleCount(&nonFinite) == kResultOk && nonFinite != 0)
        WarningStringObject(FormatToString("The audio clip \"%s\" holds %u sample(s) that are not finite numbers; "
                                           "they play as silence",
                                           GetName(), nonFinite)
                                .c_str(),
                            this);
    // A hardware stream is opened here only to learn its format. CreateChannel opens it again for
    // playing, and until then the clip has no sound and reports a length of 0.
    if ((mode & kModeCreateStream) != 0 && m_UseHardware)
    {
        sound->release();
        m_Sound = nullptr;
    }
    return true;
}

void AudioClip::ReadSoundFormat(Sound* sound)
{
    int type = 0, format = 0, channels = 0, bits = 0;
    sound->getFormat(&type, &format, &channels, &bits);
    // A stored type or format is kept and only a 0 is filled in, while channels, bits and
    // frequency are always replaced by the kit's values.
    if (m_Type == 0)
        m_Type = type;
    if (m_Format == 0)
        m_Format = format;
    m_Channels = channels;
    m_BitsPerSample = bits;
    float frequency = 0;
    sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
    m_Frequency = int(frequency);
    m_3D = (GetKitMode() & kMode3D) != 0;
}

void AudioClip::ReleaseSounds()
{
    // When there are instances, m_Sound is one of them, so releasing it separately as well would
    // release it twice.
    if (m_StreamInstances.empty())
    {
        if (m_Sound != nullptr)
            m_Sound->release();
    }
    else
    {
        for (StreamInstance& instance : m_StreamInstances)
        {
            // Each channel is stopped before the sound it plays is released.
            instance.channel.stop();
            instance.sound->release();
        }
        m_StreamInstances.clear();
    }
    m_Sound = nullptr;
}

void AudioClip::Reload()
{
    // The bytes of a sample are gone once the kit has them, so a clip that still has data, or
    // makes it in a script, is opened again directly, and one without has to be read again from
    // its file. A clip with neither data nor a file is left as it is.
    if (!m_AudioData.empty() || m_ScriptCreated)
        LoadSound();
    else if (PersistentManager* pm = IsPersistent() ? PersistentManagerInstanceIfAny() : nullptr)
        pm->RereadFromFile(*this);
}

bool AudioClip::IsStream() const
{
    // False without an open sound, even when the mode asks for a stream.
    return m_Sound != nullptr && (GetKitMode() & kModeCreateStream) != 0;
}

// The source matters only for software streams, which remember whom each instance was handed to.
// The returned channel is null when there is no manager or nothing could be played.
SoundKit::Channel AudioClip::CreateChannel(void* source)
{
    AudioManager* manager = GetAudioManagerIfExists();
    SoundKit::Channel channel;
    if (manager == nullptr)
        return channel;
    const uint32_t mode = GetKitMode();
    if ((mode & kModeCreateStream) == 0)
    {
        if (m_Sound != nullptr)
            channel = manager->PlaySound(m_Sound, true);
    }
    else if (m_UseHardware)
    {
        // A hardware stream has a single sound, so each new playback releases the one behind the
        // previous channel and opens the stream again.
        ReleaseSounds();
        m_Sound = CreateSound();
        if (m_Sound != nullptr)
            channel = manager->PlaySound(m_Sound, true);
    }
    else
        channel = AcquireStreamChannel(source);
    if (!channel.IsNull())
        channel.setMode(m_3D ? kMode3D : kMode2D);
    return channel;
}

// Reuses the first instance that is not busy and opens another only when none can be used: three
// playbacks at once need three instances. The list shrinks only in ReleaseSounds, so it stays at
// the highest number reached. CreateChannel has already checked that the manager exists.
SoundKit::Channel AudioClip::AcquireStreamChannel(void* source)
{
    AudioManager* manager = GetAudioManagerIfExists();
    // An ID of 0 stands for no source and is skipped in the owner lookup below.
    const int asking = source != nullptr ? static_cast<AudioSource*>(source)->GetInstanceID() : 0;
    for (StreamInstance& instance : m_StreamInstances)
    {
        bool playing = false, paused = false;
        instance.channel.isPlaying(&playing);
        // A paused stream is still in use and must not be taken over. If the kit no longer knows
        // the channel, getPaused fails and the instance counts as free.
        if (instance.channel.getPaused(&paused) == kResultOk && (playing || paused))
            continue;
        // The source that played the instance last forgets that channel. The
        // kit forgets an ended channel's user data, so the instance keeps
        // who it was handed to.
        AudioSource* owner = AudioSource::FromChannel(instance.channel);
        // Looking the owner up by ID instead of keeping a pointer means that a source destroyed in
        // the meantime is simply not found.
        if (owner == nullptr && instance.ownerID != 0)
            owner = dynamic_cast<AudioSource*>(FindObjectByInstanceID(instance.ownerID));
        if (owner != nullptr)
            owner->StopChannel(instance.channel);
        // If this instance will not play, the next one is tried, and in the end a new sound.
        SoundKit::Channel channel = manager->PlaySound(instance.sound, true);
        if (channel.IsNull())
            continue;
        instance.channel = channel;
        instance.ownerID = asking;
        return channel;
    }
    Sound* sound = CreateSound();
    if (sound == nullptr)
        return SoundKit::Channel();
    SoundKit::Channel channel = manager->PlaySound(sound, true);
    if (channel.IsNull())
    {
        // The new sound is not in the list yet, so nothing else would release it.
        sound->release();
        return channel;
    }
    m_StreamInstances.push_back({sound, channel, asking});
    return channel;
}

bool AudioClip::InitUserSound(const EngineString& name, int lengthSamples, int channels, int frequency, bool is3D,
                              bool stream)
{
    // What the kit cannot mix is refused here, the clip left as it was.
    const uint64_t bytes = uint64_t(std::max(lengthSamples, 0)) * uint64_t(std::max(channels, 0)) * 4u;
    // Both refusals come before any field changes or any sound is released, so a rejected call
    // leaves a clip that is playing as it was.
    if (channels < 1 || channels > kMaxSoundChannels || frequency < 1 || frequency > kMaxSoundFrequency)
    {
        ErrorStringObject(FormatToString("AudioClip.Create(\"%s\"): %d channel(s) at %d Hz are beyond what the "
                                         "audio kit can mix (1 to %d channels, 1 to %d Hz)",
                                         name.c_str(), channels, frequency, int(kMaxSoundChannels),
                                         int(kMaxSoundFrequency))
                              .c_str(),
                          this);
        return false;
    }
    // A sample is held whole in memory, within the kit's cap; a stream only counts its samples.
    const uint64_t most = stream ? uint64_t(UINT32_MAX) : SoundKit::kMaxSampleBytes;
    // Negative counts went into the product as 0, so a negative length needs its own test. For a
    // stereo stream, 536870911 frames make 4294967288 bytes and pass; one frame more reaches
    // 4294967296 and is refused.
    if (lengthSamples < 0 || bytes > most)
    {
        ErrorStringObject(FormatToString("AudioClip.Create(\"%s\"): %d sample(s) of %d channel(s) do not fit an "
                                         "audio clip (at most %llu bytes of samples)",
                                         name.c_str(), lengthSamples, channels, (unsigned long long)most)
                              .c_str(),
                          this);
        return false;
    }
    ReleaseSounds();
    // These fields must all be set before CreateSound, because GetKitMode and FillCreateInfo read
    // them and the name is passed to the kit.
    m_ScriptCreated = true;
    m_ScriptLength = lengthSamples;
    m_ScriptStream = stream;
    m_Channels = channels;
    m_Frequency = frequency;
    m_3D = is3D;
    m_Format = kFormatPcmFloat;
    m_BitsPerSample = 32;
    SetName(name.c_str());
    // Must come before CreateSound: a reader callback that finds no method returns without filling
    // the kit's buffer.
    BindScriptCallbacks();
    m_Sound = CreateSound();
    if (m_Sound != nullptr && stream)
        m_StreamInstances.push_back({m_Sound, SoundKit::Channel(), 0});
    // True means that the arguments were accepted. m_Sound can still be null, with no manager or
    // after the kit's refusal.
    return true;
}

void AudioClip::BindScriptCallbacks()
{
    // Remembered because the callbacks run on the kit's thread, which has to be attached to this
    // domain before it can run managed code.
    m_Domain = mono_domain_get();
    if (static_cast<MonoObject*>(GetManagedObject()) == nullptr)
        return;
    MonoClass* klass = mono_object_get_class(static_cast<MonoObject*>(GetManagedObject()));
    // The 1 is the number of parameters. A lookup that finds nothing gives null, which both
    // callbacks check for.
    m_ReaderMethod = mono_class_get_method_from_name(klass, "InvokePCMReaderCallback_Internal", 1);
    m_SetPositionMethod = mono_class_get_method_from_name(klass, "InvokePCMSetPositionCallback_Internal", 1);
}

// Has the script fill a managed float array lent by the manager, then copies it into the kit's
// buffer. With no manager, array, managed object or method it reports success and leaves the
// buffer untouched.
Result AudioClip::PCMReaderCallback(Sound* sound, void* data, unsigned length)
{
    void* user = nullptr;
    sound->getUserData(&user);
    AudioClip* clip = static_cast<AudioClip*>(user);
    if (clip == nullptr || length > kLargestPcmRead)
        return kResultInvalidParam;
    AudioManager* manager = GetAudioManagerIfExists();
    if (manager == nullptr)
        return kResultOk;
    // Held through both the script call and the copy, since another reader would overwrite the
    // same lent array.
    std::lock_guard<std::mutex> guard(g_ReaderLock);
    AudioScriptThreadAttachment attachment(clip->m_Domain);
    AudioScriptBuffers* buffers = manager->GetScriptBuffers();
    MonoObject* managed = static_cast<MonoObject*>(clip->GetManagedObject());
    MonoArray* array = buffers != nullptr ? buffers->LendReader(int(length / 4)) : nullptr;
    if (array == nullptr || managed == nullptr || clip->m_ReaderMethod == nullptr)
        return kResultOk;
    void* args[1] = {array};
    MonoObject* exception = nullptr;
    // Collecting the exception here keeps it from unwinding through the kit's own frames. It is
    // logged against the clip, and the script's array is then not copied.
    mono_runtime_invoke(clip->m_ReaderMethod, managed, args, &exception);
    if (exception != nullptr)
        LogManagedException(reinterpret_cast<MonoException*>(exception), clip->GetInstanceID(), "");
    else
        std::memcpy(data, mono_array_addr_with_size(array, 4, 0), length);
    return kResultOk;
}

Result AudioClip::PCMSetPositionCallback(Sound* sound, int, unsigned position, unsigned)
{
    void* user = nullptr;
    sound->getUserData(&user);
    AudioClip* clip = static_cast<AudioClip*>(user);
    if (clip == nullptr)
        return kResultOk;
    // No reader lock is needed here, as the position is passed without the shared array.
    AudioScriptThreadAttachment attachment(clip->m_Domain);
    MonoObject* managed = static_cast<MonoObject*>(clip->GetManagedObject());
    if (managed == nullptr || clip->m_SetPositionMethod == nullptr)
        return kResultOk;
    int32_t value = int32_t(position);
    // Mono takes a value type argument as a pointer to the value, so the local must live until the
    // call returns.
    void* args[1] = {&value};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(clip->m_SetPositionMethod, managed, args, &exception);
    if (exception != nullptr)
        LogManagedException(reinterpret_cast<MonoException*>(exception), clip->GetInstanceID(), "");
    return kResultOk;
}

float AudioClip::GetLengthInSeconds() const
{
    unsigned ms = 0;
    if (m_Sound == nullptr || m_Sound->getLength(&ms, kTimeUnitMs) != kResultOk)
        return 0.0f;
    // The kit answers in whole milliseconds, so 1500 gives 1.5 and anything finer is lost.
    return float(ms) / 1000.0f;
}

int AudioClip::GetLengthInSamples() const
{
    unsigned samples = 0;
    if (m_Sound == nullptr || m_Sound->getLength(&samples, kTimeUnitPcm) != kResultOk)
        return 0;
    return int(samples);
}

// The kit's bytes of frames [offset, offset + frames), in the format the
// kit holds them (a clip's stored format may name the encoded data's). The
// spans never hold more values than the caller's frames x channels.
bool AudioClip::LockSamples(int frames, int offset, SampleSpans& spans) const
{
    // Needs an open sound, and after a true result the caller must unlock the same spans. For
    // 16-bit stereo a frame is 4 bytes, so offset 100 and 50 frames lock 200 bytes from byte 400,
    // holding 100 values.
    int type = 0, channels = 0, bits = 0;
    m_Sound->getFormat(&type, &spans.format, &channels, &bits);
    spans.width = bits / 8;
    const int64_t frameBytes = int64_t(channels) * spans.width;
    const int64_t start = int64_t(offset) * frameBytes, length = int64_t(frames) * frameBytes;
    Result locked = kResultInvalidPosition;
    // The products are 64-bit, so a range too large for the kit's unsigned arguments is refused
    // here instead of wrapping to a wrong place. The result set beforehand then reports an invalid
    // position.
    if (offset >= 0 && frames >= 0 && start <= int64_t(UINT32_MAX) && length <= int64_t(UINT32_MAX))
        locked = m_Sound->lock(unsigned(start), unsigned(length), &spans.p[0], &spans.p[1], &spans.l[0], &spans.l[1]);
    if (locked != kResultOk)
    {
        RAROD_REPORT(AudioKitErrorText(locked), kLogModeError, GetInstanceID());
        return false;
    }
    spans.requested = uint64_t(length);
    // Counted with the clip's own channels, because that is how the caller's array was sized.
    spans.values = size_t(frames) * size_t(std::max(m_Channels, 0));
    return true;
}

void AudioClip::SetSampleData(const float* data, int samples, int offset)
{
    if (m_Sound == nullptr)
        return;
    if (IsStream())
    {
        RAROD_REPORT("Cannot set data on streamed sample", kLogModeError, GetInstanceID());
        return;
    }
    const int length = GetLengthInSamples();
    // For 150 frames offered to a clip of 100, the count is cut to 100 and the warning says 50
    // were discarded.
    if (samples > length)
    {
        RAROD_REPORT(FormatToString("Data too long to fit the audioclip: %s. %i sample(s) discarded",
                                           GetName(), samples - length).c_str(), kLogModeWarning, GetInstanceID());
        samples = length;
    }
    SampleSpans spans;
    if (!LockSamples(samples, offset, spans))
        return;
    // A format outside the plain PCM range is left unwritten, but the lock is still given back
    // below.
    if (spans.format >= kFormatPcm8 && spans.format <= kFormatPcmFloat && spans.width > 0)
    {
        size_t next = 0;
        // The locked range can come in two pieces, and next runs on across both, so the second
        // continues where the first stopped. A piece ends at its last whole value, and the values
        // limit stops reading past the caller's array.
        for (int k = 0; k < 2; ++k)
            for (unsigned b = 0; spans.p[k] != nullptr && b + unsigned(spans.width) <= spans.l[k] && next < spans.values;
                 b += unsigned(spans.width))
                ConvertToPcm(data[next++], static_cast<uint8_t*>(spans.p[k]) + b, spans.format);
    }
    m_Sound->unlock(spans.p[0], spans.p[1], spans.l[0], spans.l[1]);
}

void AudioClip::GetSampleData(float* data, int samples, int offset) const
{
    if (m_Sound == nullptr)
        return;
    if (IsStream())
    {
        RAROD_REPORT("Cannot get data from streamed sample", kLogModeError, GetInstanceID());
        return;
    }
    const int length = GetLengthInSamples();
    // Only the frames that exist are copied; the rest of the caller's array keeps what it held.
    if (samples > length)
    {
        RAROD_REPORT(FormatToString("Data longer than the AudioClip: %s. %i sample(s) copied", GetName(),
                                           length).c_str(), kLogModeWarning, GetInstanceID());
        samples = length;
    }
    SampleSpans spans;
    if (!LockSamples(samples, offset, spans))
        return;
    const uint64_t locked = uint64_t(spans.l[0]) + spans.l[1];
    // When the kit returns a second piece and more bytes than were asked for, nothing is copied at
    // all, so the caller's array cannot overflow.
    if (spans.p[1] != nullptr && locked > spans.requested)
        RAROD_REPORT(FormatToString("Array can not hold the number of samples (%d)", int(locked - spans.requested))
                                .c_str(), kLogModeWarning, GetInstanceID());
    else
    {
        size_t next = 0;
        for (int k = 0; k < 2; ++k)
        {
            if (spans.p[k] == nullptr)
                continue;
            if (spans.format < kFormatPcm8 || spans.format > kFormatPcmFloat || spans.width == 0)
            {
                RAROD_REPORT("Conversion from this format NOT supported", kLogModeError, GetInstanceID());
                continue;
            }
            for (unsigned b = 0; b + unsigned(spans.width) <= spans.l[k] && next < spans.values; b += unsigned(spans.width))
                data[next++] = ConvertFromPcm(static_cast<const uint8_t*>(spans.p[k]) + b, spans.format);
        }
    }
    // Reached after a copy, a refused size and an unknown format alike, so each successful lock is
    // matched by one unlock.
    m_Sound->unlock(spans.p[0], spans.p[1], spans.l[0], spans.l[1]);
}

int AudioClip::GetRuntimeMemorySize() const
{
    unsigned used = 0;
    // For this load type the answer is the buffer size the kit's system uses for streams, which is
    // a setting of the system and not a measure of this clip.
    if (m_LoadType == 2)
    {
        if (AudioManager* manager = GetAudioManagerIfExists())
            if (manager->GetSystem() != nullptr)
                manager->GetSystem()->getStreamBufferSize(&used, nullptr);
        return int(used);
    }
    if (m_Sound != nullptr)
        m_Sound->getMemoryInfo(~0u, ~0u, &used);
    // Here the clip's own array is the whole answer. The next case adds the kit's memory to it,
    // and the remaining load types up to 2 count the kit's memory alone.
    if (m_LoadType == 1 && (m_Type == 9 || m_Type == 22))
        return int(m_AudioData.capacity());
    if (m_LoadType == 1 && m_Type == 14)
        return int(m_AudioData.capacity()) + int(used);
    if (m_LoadType > 2)
        return 0;
    return int(used);
}

int AudioClip::GetMemoryFootprint() const
{
    return Super::GetMemoryFootprint() + GetRuntimeMemorySize();
}
