/*
 * Owns the sound kit: starts it, builds its channel groups, drives it from the player loop and
 * restarts it when the speaker mode changes. A scheduled source waits in m_Scheduled until the
 * next Update sets its delay and files it under m_Playing or m_Paused; SetPause later moves
 * sources between those two. The list nodes live inside the sources and listeners, so the lists
 * own nothing. Sources, clips and filters hold kit handles, which is why shutdown and restart
 * visit those objects in a fixed order.
 */
#include "Runtime/Audio/AudioManager.h"

#include <mono/metadata/object.h>
#include <mono/metadata/appdomain.h>
#include <cstring>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Threads/EngineThreads.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace SoundKit;

RAROD_IMPLEMENT_CLASS(AudioManager, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(AudioManager)

void AudioManager::DeclareClass()
{
    // Takes over from the stand-in manager of the class table.
    ReplaceClassCallbacks(kClassID, &AudioManager::RegisterClass, nullptr, nullptr, nullptr);
}

AudioManager& GetAudioManager()
{
    return *static_cast<AudioManager*>(GetManagerSlot(kAudioManager));
}

// The slot may be empty or hold a manager of another class; the dynamic_cast gives null for both.
// GetAudioManager makes neither test, so it needs the real manager to be in place.
AudioManager* GetAudioManagerIfExists()
{
    return dynamic_cast<AudioManager*>(GetManagerSlotOrNull(kAudioManager));
}

static RolloffCallback g_RolloffCallback = nullptr;

// InitAudioKit hands the callback to the kit, so one set later takes effect at the next kit start.
void SetAudioRolloffCallback(RolloffCallback callback)
{
    g_RolloffCallback = callback;
}

const char* AudioKitErrorText(Result result)
{
    return ResultText(result);
}

// The three memory hooks must keep the same label, since a block made by one is resized or freed
// by another. Blocks are aligned to 16 bytes.
void* AudioKitAlloc(unsigned size, unsigned)
{
    return RAROD_MALLOC_ALIGNED(kMemFMOD, size, 16);
}

void* AudioKitRealloc(void* pointer, unsigned size, unsigned)
{
    return RAROD_REALLOC_ALIGNED(kMemFMOD, pointer, size, 16);
}

void AudioKitFree(void* pointer, unsigned)
{
    RAROD_FREE(kMemFMOD, pointer);
}

// ---------------------------------------------------------------------------
// Script buffers

namespace
{
// Where the runtime keeps an array's length: found once, on an array of a
// known length, past the object header.
size_t ArrayLengthWordOffset()
{
    static size_t offset = [] {
        // A length of 23063, unlikely to turn up by chance in another word of the array's head.
        const uintptr_t probe = 0x5A17;
        MonoArray* array = mono_array_new(mono_domain_get(), mono_get_byte_class(), probe);
        const uintptr_t* words = reinterpret_cast<const uintptr_t*>(array);
        // The search starts past the object header. If that header takes two 8-byte words and the
        // length sits in word 3, the offset is 24.
        for (size_t i = sizeof(MonoObject) / sizeof(uintptr_t); i < 8; ++i)
            if (words[i] == probe)
                return i * sizeof(uintptr_t);
        // Zero can't be a real offset, as the search begins after the header, so Lend reads it as
        // not found.
        return size_t(0);
    }();
    return offset;
}

// The pinned handle keeps the array alive and at one address while native code holds a bare
// pointer to it. The handle must be freed, or the array is never collected.
MonoArray* MakePinnedFloats(int count, uint32_t& handle)
{
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_single_class(), uintptr_t(count));
    handle = mono_gchandle_new(reinterpret_cast<MonoObject*>(array), true);
    return array;
}

// Rewrites the length word instead of allocating an array for each audio block. With a capacity of
// 4096, a request for 512 floats makes the script see an array of length 512 over the same
// storage. A request above the capacity must be refused, because the runtime checks script indices
// against this word.
MonoArray* Lend(MonoArray* array, int floats, int capacity)
{
    const size_t offset = ArrayLengthWordOffset();
    if (array == nullptr || offset == 0 || floats < 0 || floats > capacity)
        return nullptr;
    *reinterpret_cast<uintptr_t*>(reinterpret_cast<char*>(array) + offset) = uintptr_t(floats);
    return array;
}
} // namespace

AudioScriptBuffers::AudioScriptBuffers(int readerFloats, int filterFloats)
    : m_ReaderFloats(readerFloats), m_FilterFloats(filterFloats)
{
    m_Reader = MakePinnedFloats(readerFloats, m_ReaderHandle);
    m_Filter = MakePinnedFloats(filterFloats, m_FilterHandle);
}

AudioScriptBuffers::~AudioScriptBuffers()
{
    mono_gchandle_free(m_ReaderHandle);
    mono_gchandle_free(m_FilterHandle);
}

// There is one reader array for the whole manager, so each loan changes the length of the one
// before it. The same holds for the filter array.
MonoArray* AudioScriptBuffers::LendReader(int floats)
{
    return Lend(m_Reader, floats, m_ReaderFloats);
}

MonoArray* AudioScriptBuffers::LendFilter(int floats)
{
    return Lend(m_Filter, floats, m_FilterFloats);
}

// ---------------------------------------------------------------------------
// The manager

AudioManager::AudioManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Volume(1.0f), m_RolloffScale(1.0f), m_SpeedOfSound(347.0f),
      m_DopplerFactor(1.0f), m_DefaultSpeakerMode(2), m_DSPBufferSize(0), m_DisableAudio(false),
      m_AppliedVolume(1.0f), m_IsPaused(false), m_System(nullptr), m_MasterGroup(nullptr), m_FXIgnoreVol(nullptr),
      m_FXUseVol(nullptr), m_NoFXIgnoreVol(nullptr), m_NoFXUseVol(nullptr), m_SpeakerModeInUse(2), m_DriverCaps(0),
      m_DriverSpeakerMode(2), m_LastError(kResultOk), m_ScriptBuffers(nullptr), m_DSPClockAtPause(0),
      m_TotalPausedTime(0)
{
}

AudioManager::~AudioManager()
{
    // Runs before the release, because sources, clips and groups still hold handles of this
    // system.
    ShutdownAudioKit();
    if (m_System != nullptr)
        m_System->release();
    m_System = nullptr;
    m_Playing.Clear();
    m_Paused.Clear();
    m_Listeners.Clear();
    m_Scheduled.Clear();
}

template <class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // No field here is a reference to another object, so a remapping pass has nothing to visit.
    if constexpr (!TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_Volume, "m_Volume", 0x800);
        transfer.Transfer(m_RolloffScale, "Rolloff Scale");
        transfer.Transfer(m_SpeedOfSound, "m_SpeedOfSound");
        transfer.Transfer(m_DopplerFactor, "Doppler Factor");
        transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
        transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
        transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    }
}

// Keeps the error without logging it. CreateSound and PlaySound use this and report failure
// through an empty result, while CheckKitResult also logs.
void AudioManager::StoreKitError(Result result)
{
    m_LastError = result;
    m_LastErrorText = AudioKitErrorText(result);
}

bool AudioManager::CheckKitResult(Result result, const char* prefix)
{
    if (result == kResultOk)
        return true;
    StoreKitError(result);
    EmitLogMessage((EngineString(prefix) + m_LastErrorText).c_str(), 0, "", __LINE__, kLogModeError, 0, 0);
    return false;
}

// Starts the kit on the first load and applies the loaded settings on each one. Volume and 3D
// settings can be changed on a running kit; a new speaker mode needs a full restart.
void AudioManager::AwakeAfterLoad(AwakeFromLoadMode)
{
    if (m_System == nullptr)
    {
        InitAudioKit();
        m_IsPaused = false;
        if (m_System == nullptr)
            return;
    }
    if (m_DefaultSpeakerMode != m_SpeakerModeInUse)
    {
        Reinitialize();
        if (m_System == nullptr)
            return;
    }
    // The volume goes to the two UseVol groups alone. Their IgnoreVol parents stay as they are, so
    // sounds placed directly in those are not scaled.
    m_AppliedVolume = m_Volume;
    // A half-started kit has no groups to carry the volume.
    if (m_FXUseVol != nullptr)
        m_FXUseVol->setVolume(m_AppliedVolume);
    if (m_NoFXUseVol != nullptr)
        m_NoFXUseVol->setVolume(m_AppliedVolume);
    m_System->set3DSettings(m_DopplerFactor, 1.0f, m_RolloffScale);
}

Result AudioManager::CreateGroup(const char* name, ChannelGroup** group)
{
    return m_System->createChannelGroup(name, group);
}

// Each step needs the one before it, and the first failure ends the start. m_System may then be
// set while some groups are still null, so other code tests the groups one by one.
bool AudioManager::InitAudioKit()
{
    const EngineString level = GetCommandLineValue("fmoddebuglevel");
    Debug_SetLevel(level.empty() ? 0 : std::atoi(level.c_str()));
    // A restart closes the system but keeps the object, so creation is skipped the second time.
    // The memory hooks must be installed before the kit's first allocation, hence before
    // System_Create.
    if (m_System == nullptr)
    {
        Memory_Initialize(nullptr, 0, &AudioKitAlloc, &AudioKitRealloc, &AudioKitFree, ~0u);
        if (!CheckKitResult(System_Create(&m_System), "FMOD failed to initialize ... "))
            return false;
    }
    if (!SetupOutput())
        return false;
    if (!CheckKitResult(m_System->setStreamBufferSize(64000, kTimeUnitRawBytes), "FMOD failed to initialize ... "))
        return false;
    if (!CheckKitResult(m_System->setCallback(&AudioManager::DeviceChangedCallback),
                        "FMOD failed to setup system callbacks ... "))
        return false;
    if (!CheckKitResult(m_System->set3DRolloffCallback(g_RolloffCallback),
                        "FMOD failed to setup channel callbacks ... "))
        return false;
    const char* groups = "FMOD failed to setup channel groups ... ";
    ChannelGroup* master = nullptr;
    if (!CheckKitResult(m_System->getMasterChannelGroup(&master), groups))
        return false;
    m_MasterGroup = master;
    if (!CheckKitResult(CreateGroup("FX_IgnoreVol", &m_FXIgnoreVol), groups) ||
        !CheckKitResult(CreateGroup("FX_UseVol", &m_FXUseVol), groups) ||
        !CheckKitResult(CreateGroup("NoFX_IgnoreVol", &m_NoFXIgnoreVol), groups) ||
        !CheckKitResult(CreateGroup("NoFX_UseVol", &m_NoFXUseVol), groups))
        return false;
    // Builds two chains under the master: FX_IgnoreVol holds FX_UseVol, and NoFX_IgnoreVol holds
    // NoFX_UseVol. A listener filter on FX_IgnoreVol thus reaches both FX groups and neither of
    // the NoFX ones.
    if (!CheckKitResult(m_MasterGroup->addGroup(m_FXIgnoreVol), groups) ||
        !CheckKitResult(m_FXIgnoreVol->addGroup(m_FXUseVol), groups) ||
        !CheckKitResult(m_MasterGroup->addGroup(m_NoFXIgnoreVol), groups) ||
        !CheckKitResult(m_NoFXIgnoreVol->addGroup(m_NoFXUseVol), groups))
        return false;
    // Records the mode asked for, not the one the driver allowed. With a setting of 5 on a driver
    // of mode 2, storing 2 would make AwakeAfterLoad restart the kit on every load.
    m_SpeakerModeInUse = m_DefaultSpeakerMode;
    return true;
}

// Output, speaker mode and DSP buffer size have to be set before the system's init, so they are
// gathered here with init near the end.
bool AudioManager::SetupOutput()
{
    int drivers = 0;
    if (!CheckKitResult(m_System->getNumDrivers(&drivers), "FMOD failed to get number of drivers ... "))
        return false;
    // With no driver, or with audio disabled, the kit still runs but on the silent output, so the
    // rest of the engine needs no separate path.
    if (drivers == 0 || m_DisableAudio)
        if (!CheckKitResult(m_System->setOutput(kOutputNoSound), "FMOD failed to initialize nosound device ... "))
            return false;
    int driver = 0;
    m_System->getDriver(&driver);
    if (!CheckKitResult(m_System->getDriverCaps(driver, &m_DriverCaps, nullptr, nullptr, &m_DriverSpeakerMode),
                        "FMOD failed to get driver capabilities ... "))
        return false;
    // The lower of the two modes wins: a setting of 5 on a driver of mode 2 gives 2, and a setting
    // of 2 on a driver of mode 5 stays 2. A setting of 7 is passed on whatever the driver reports.
    int speakerMode = m_DefaultSpeakerMode;
    if (m_DriverSpeakerMode < speakerMode && speakerMode != 7)
        speakerMode = m_DriverSpeakerMode;
    Result result = m_System->setSpeakerMode(speakerMode);
    if (result != kResultOk)
    {
        ErrorString("FMOD could not set speaker mode to the one specified in the project settings. Falling back to "
                    "stereo.");
        result = m_System->setSpeakerMode(2);
    }
    if (!CheckKitResult(result, "FMOD failed to set speaker mode ... "))
        return false;
    const uint32_t flags = HasCommandLineArgument("fmodprofiler") ? uint32_t(kInitProfileEnable) : 0u;
    // The platform block: audio-session category, then two bytes.
    struct
    {
        uint32_t category;
        uint8_t reserved;
        uint8_t mixWithOthers;
    } platform = {1, 0, 1};
    if (const PlayerSettings* settings = PlayerSettingsInstanceIfAny())
    {
        // Recording is tested first, so it gives category 4 even when the iPod music override is
        // on. Without recording, the override gives 2, and neither gives 1. The mixing byte
        // follows the override alone.
        platform.category = settings->prepareIOSForRecording ? 4 : settings->overrideIPodMusic ? 2 : 1;
        platform.mixWithOthers = settings->overrideIPodMusic ? 0 : 1;
    }
    // Zero leaves the kit's own buffer size in place.
    if (m_DSPBufferSize != 0)
        if (!CheckKitResult(m_System->setDSPBufferSize(unsigned(m_DSPBufferSize), 4),
                            "FMOD failed to set DSP Buffer size ... "))
            return false;
    if (!CheckKitResult(m_System->init(100, flags, &platform), "FMOD failed to initialize ... "))
        return false;
    // Registered once init has succeeded. The system pointer is also the key by which
    // ShutdownAudioKit removes the entry.
    AddEngineThreadOwner(kStopAudioThreads, "the audio mixer",
                         [](void* system) { static_cast<System*>(system)->stopThreads(); }, m_System);
    return true;
}

// Moves the output to driver 0 when the device list changes. If no driver is left, the current one
// is kept and the callback reports success.
Result AudioManager::DeviceChangedCallback(System* system, int type, void*, void*)
{
    if (type != kSystemCallbackDeviceListChanged)
        return kResultOk;
    int drivers = 0;
    const Result counted = system->getNumDrivers(&drivers);
    if (counted != kResultOk)
        return counted;
    if (drivers == 0)
        return kResultOk;
    const Result result = system->setDriver(0);
    if (result != kResultOk)
        ErrorString(FormatToString("Default audio device was changed, but the audio system failed to initialize it "
                                   "(%s). This may be because the audio device that Rarod was started on and the "
                                   "device switched to have different sampling rates or speaker configurations. To "
                                   "get sound back you can either adjust the sampling rate on the new device (on "
                                   "Windows using the control panel, on Mac via the Audio MIDI Setup application), "
                                   "switch back to the old device or restart Rarod.",
                                   AudioKitErrorText(result))
                        .c_str());
    return result;
}

// Every source that exists, whether it plays or not.
template <class Visit>
void AudioManager::ForEachLiveSource(Visit&& visit)
{
    dynamic_array<Object*> sources;
    FindObjectsOfClass(CLASS_AudioSource, &sources, false);
    for (Object* object : sources)
        if (AudioSourceLink* source = dynamic_cast<AudioSourceLink*>(object))
            visit(*source);
}

// The order matters: the kit comes first, then the clips that need it for their sounds, then the
// filter units, and last the sources and listeners that use both.
void AudioManager::Reinitialize()
{
    ShutdownAudioKit();
    InitAudioKit();
    CreateScriptBuffers();
    dynamic_array<Object*> objects;
    FindObjectsOfClass(CLASS_AudioClip, &objects, false);
    for (Object* object : objects)
        static_cast<AudioClip*>(object)->Reload();
    dynamic_array<Object*> behaviours;
    FindObjectsOfClass(CLASS_MonoBehaviour, &behaviours, false);
    for (Object* object : behaviours)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
        // A newly made unit starts bypassed, so the state is set again from whether its script is
        // enabled.
        if (SoundKit::Dsp* dsp = behaviour->GetOrCreateAudioFilterDSP())
            dsp->setBypass(!behaviour->GetEnabled());
    }
    // Sources and listeners re-route themselves.
    ForEachLiveSource([](AudioSourceLink& source) { source.Reawake(); });
    for (AudioListNode* n = m_Listeners.head.next; n != &m_Listeners.head; n = n->next)
        static_cast<AudioListenerLink*>(n->owner)->AttachFilters();
}

// Takes the kit down from its users inward: sources, then groups, then the clips' sounds, and the
// system is closed last. Releasing a sound or group after the close would use a dead handle. The
// system object itself stays for the next InitAudioKit and is released in the destructor.
void AudioManager::ShutdownAudioKit()
{
    if (m_System != nullptr)
    {
        RemoveEngineThreadOwner(m_System);
        // Every source, stopped ones too: each holds groups of this kit.
        ForEachLiveSource([](AudioSourceLink& source) { source.Cleanup(); });
        for (ChannelGroup** group : {&m_FXIgnoreVol, &m_NoFXIgnoreVol, &m_FXUseVol, &m_NoFXUseVol})
        {
            // A start that failed partway leaves some groups null. Those released are set to null,
            // so AttachFilters finds no group until the next start.
            if (*group != nullptr)
                (*group)->release();
            *group = nullptr;
        }
        m_MasterGroup = nullptr;
        dynamic_array<Object*> clips;
        FindObjectsOfClass(CLASS_AudioClip, &clips, false);
        for (Object* clip : clips)
            static_cast<AudioClip*>(clip)->ReleaseSounds();
        m_System->close();
    }
    std::lock_guard<std::mutex> guard(m_ScriptBuffersLock);
    delete m_ScriptBuffers;
    m_ScriptBuffers = nullptr;
}

static uint64_t ReadClock(System* system)
{
    unsigned hi = 0, lo = 0;
    system->getDSPClock(&hi, &lo);
    // Joins the two 32-bit halves: hi 1 and lo 5 give 4294967301. Both start at 0, so a failed
    // read that leaves them alone gives 0.
    return uint64_t(hi) << 32 | lo;
}

void AudioManager::SetPause(bool pause)
{
    // A second pause in a row would overwrite m_DSPClockAtPause and lose the time already spent
    // paused.
    if (pause == m_IsPaused)
        return;
    m_IsPaused = pause;
    if (m_System == nullptr)
        return;
    const uint64_t now = ReadClock(m_System);
    if (pause)
    {
        m_DSPClockAtPause = now;
        for (AudioListNode* n = m_Playing.head.next; n != &m_Playing.head;)
        {
            // Read ahead, since AddPlayingSource moves the node to the paused list and its next
            // pointer then belongs there.
            AudioListNode* next = n->next;
            AudioSourceLink* source = static_cast<AudioSourceLink*>(n->owner);
            if (source->IsPlaying())
            {
                source->Pause();
                AddPlayingSource(*source, true);
            }
            // Outside the test above, since one-shots can still sound when the source's own
            // channel is not playing.
            source->PauseOneShots();
            n = next;
        }
        return;
    }
    // A pause at clock 480000 and a resume at 576000 give a stretch of 96000 samples. It is added
    // to the total, which ProcessScheduledSources uses to place later absolute start times.
    const uint64_t stretch = now - m_DSPClockAtPause;
    m_TotalPausedTime += stretch;
    for (AudioListNode* n = m_Paused.head.next; n != &m_Paused.head;)
    {
        AudioListNode* next = n->next;
        AudioSourceLink* source = static_cast<AudioSourceLink*>(n->owner);
        source->Play(0.0);
        // A pending start is held as a fixed clock value, and the clock ran on during the pause.
        // Moving it by the stretch keeps the wait that was left.
        if (source->HasPendingDelay())
            source->ShiftScheduledDelays(stretch);
        n = next;
    }
    for (AudioListNode* n = m_Playing.head.next; n != &m_Playing.head; n = n->next)
        static_cast<AudioSourceLink*>(n->owner)->ResumeOneShots();
}

// Starts the sources queued since the last Update. The delay is set before the channel is
// unpaused, or the sound could begin at once.
void AudioManager::ProcessScheduledSources()
{
    const uint64_t now = ReadClock(m_System);
    for (AudioListNode* n = m_Scheduled.head.next; n != &m_Scheduled.head; n = n->next)
    {
        AudioSourceLink* source = static_cast<AudioSourceLink*>(n->owner);
        SoundKit::Channel channel = source->GetChannel();
        const double t = source->scheduledTime;
        if (t != 0.0)
        {
            int rate = 0;
            m_System->getSoftwareFormat(&rate, nullptr, nullptr);
            // A negative time is a wait from now: -0.5 at 48000 Hz starts 24000 samples after the
            // present clock. A positive time is a point on the clock without its pauses: 2.0 gives
            // 96000 plus m_TotalPausedTime. Zero skips this block and starts with no delay.
            const uint64_t start =
                t < 0.0 ? now + uint64_t(-t * rate) : uint64_t(t * rate) + m_TotalPausedTime;
            channel.setDelay(kDelayDspClockStart, unsigned(start >> 32), unsigned(start));
            source->SetPendingDelay(true);
        }
        // The source's own pause and the manager's both hold the channel, and the same value picks
        // its list.
        const bool paused = source->IsPausedBySource() || m_IsPaused;
        channel.setPaused(paused);
        AddPlayingSource(*source, paused);
    }
    // Emptied after the walk. The loop follows scheduleNode while AddPlayingSource links
    // playingNode, so filing a source doesn't disturb the walk.
    m_Scheduled.Clear();
}

void AudioManager::Update()
{
    if (m_System == nullptr)
        return;
    // Done first, so a source started here gets its FrameUpdate in the same pass. The kit's own
    // update comes last and sees the new positions.
    ProcessScheduledSources();
    for (AudioListNode* n = m_Listeners.head.next; n != &m_Listeners.head; n = n->next)
        static_cast<AudioListenerLink*>(n->owner)->FrameUpdate();
    for (AudioListNode* n = m_Playing.head.next; n != &m_Playing.head;)
    {
        // Read ahead, since a source may leave the list during its own update.
        AudioListNode* next = n->next;
        static_cast<AudioSourceLink*>(n->owner)->FrameUpdate();
        n = next;
    }
    m_System->update();
}

// Lets listeners and sources that follow physics take their new places at the fixed step. The kit
// itself is not updated here; that waits for Update.
void AudioManager::FixedUpdate()
{
    if (m_System == nullptr)
        return;
    for (AudioListNode* n = m_Listeners.head.next; n != &m_Listeners.head; n = n->next)
        static_cast<AudioListenerLink*>(n->owner)->FixedFrameUpdate();
    for (AudioListNode* n = m_Playing.head.next; n != &m_Playing.head;)
    {
        AudioListNode* next = n->next;
        static_cast<AudioSourceLink*>(n->owner)->FixedFrameUpdate();
        n = next;
    }
}

// Makes a kit sound from a path, memory or user callbacks, as the mode says. A failure is stored,
// not logged, and gives null. The passed info may be changed, so a caller that reuses it should
// not expect its sound type and queue policy to stay the same.
Sound* AudioManager::CreateSound(const void* nameOrData, uint32_t mode, CreateSoundExInfo* info, bool useHardware)
{
    // Must outlive both createSound calls, because name points into it after the conversion.
    std::vector<uint16_t> wide;
    const char* name = static_cast<const char*>(nameOrData);
    // With any of these flags the pointer is data, already UTF-16 or not a path, so it must not be
    // decoded.
    if ((mode & (kModeOpenMemoryPoint | kModeUnicode | kModeOpenMemory | kModeOpenUser)) == 0 && name != nullptr)
    {
        // A file path goes to the kit as UTF-16.
        for (size_t i = 0; name[i] != 0;)
        {
            const unsigned char c = static_cast<unsigned char>(name[i]);
            uint32_t code = c;
            // The lead byte tells how many bytes follow. For C3 A9, C3 gives one extra byte and
            // the bits 03, and A9 adds 29, which makes E9.
            int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
            code = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
            ++i;
            // The zero test stops a sequence cut short at the end of the string from running past
            // its terminator.
            for (int k = 0; k < extra && name[i] != 0; ++k, ++i)
                code = (code << 6) | (static_cast<unsigned char>(name[i]) & 0x3F);
            if (code >= 0x10000)
            {
                // Codes above FFFF need a surrogate pair: 1F600 less 10000 is F600, which gives
                // D83D and DE00.
                code -= 0x10000;
                wide.push_back(uint16_t(0xD800 + (code >> 10)));
                wide.push_back(uint16_t(0xDC00 + (code & 0x3FF)));
            }
            else
                wide.push_back(uint16_t(code));
        }
        wide.push_back(0);
        wide.push_back(0);
        mode |= kModeUnicode;
        name = reinterpret_cast<const char*>(wide.data());
    }
    if ((mode & kModeCreateStream) != 0 && info != nullptr)
    {
        // Streams marked as MPEG are first offered to the audio queue; the retry below goes back
        // to the MPEG decoder if the kit rejects the format.
        if (info->suggestedsoundtype == kSoundTypeMpeg)
            info->suggestedsoundtype = kSoundTypeAudioQueue;
        info->audioqueuepolicy = useHardware ? 0 : 1;
    }
    Sound* sound = nullptr;
    Result result = m_System != nullptr ? m_System->createSound(name, mode, info, &sound) : kResultInvalidHandle;
    // Tried once more as MPEG. The system can't be null here, as that case gives a different
    // result.
    if (result == kResultFormat && info != nullptr)
    {
        info->suggestedsoundtype = kSoundTypeMpeg;
        result = m_System->createSound(name, mode, info, &sound);
    }
    if (result != kResultOk)
    {
        StoreKitError(result);
        return nullptr;
    }
    sound->setMode(kModeLoopOff);
    return sound;
}

SoundKit::Channel AudioManager::PlaySound(Sound* sound, bool paused)
{
    SoundKit::Channel channel;
    if (m_System == nullptr)
        return channel;
    // While the manager is paused, a new channel starts paused whatever the caller asked. The
    // index -1 lets the kit pick a free channel.
    const Result result = m_System->playSound(-1, sound, paused || m_IsPaused, &channel);
    if (result != kResultOk)
    {
        StoreKitError(result);
        return SoundKit::Channel();
    }
    return channel;
}

void AudioManager::SetListenerAttributes(const Vector& position, const Vector& velocity, const Vector& up,
                                         const Vector& forward)
{
    if (m_System != nullptr)
        m_System->set3DListenerAttributes(0, &position, &velocity, &forward, &up);
}

// Climbs from the object to the root of its hierarchy. A Rigidbody on any level gives 1, since
// physics moves the object in fixed steps, and measuring its speed per frame would give uneven
// values. Otherwise the answer is 2.
int AudioManager::ChooseUpdateMode(GameObject& gameObject)
{
    for (Transform* t = gameObject.QueryComponent<Transform>(); t != nullptr; t = t->GetParent())
    {
        GameObject& go = t->GetGameObject();
        for (int i = 0; i < go.GetComponentCount(); ++i)
            if (Component* c = go.GetComponentPtrAtIndex(i))
                if (c->IsDerivedFromClassID(CLASS_Rigidbody))
                    return 1;
    }
    return 2;
}

void AudioManager::AddListener(AudioListenerLink& listener)
{
    m_Listeners.PushBack(listener.listenerNode);
}

void AudioManager::RemoveListener(AudioListenerLink& listener)
{
    listener.listenerNode.Unlink();
}

AudioListenerLink* AudioManager::GetFirstListener()
{
    return m_Listeners.Empty() ? nullptr : static_cast<AudioListenerLink*>(m_Listeners.head.next->owner);
}

// A source has one playingNode for both lists, so it can be in just one of them at a time.
void AudioManager::AddPlayingSource(AudioSourceLink& source, bool paused)
{
    (paused ? m_Paused : m_Playing).PushBack(source.playingNode);
}

// Nothing starts until the next Update. The time is zero for no delay, negative for a wait in
// seconds, or positive for a point on the clock.
void AudioManager::ScheduleSource(AudioSourceLink& source, double time)
{
    source.scheduledTime = time;
    m_Scheduled.PushBack(source.scheduleNode);
}

// Both nodes are unlinked, as a source can wait in the schedule while it is also in the playing or
// paused list.
void AudioManager::RemoveSource(AudioSourceLink& source)
{
    source.scheduleNode.Unlink();
    source.playingNode.Unlink();
}

// Makes the buffers on first use, and gives null while there is no kit or no managed domain, so
// callers must test the result.
AudioScriptBuffers* AudioManager::GetScriptBuffers()
{
    CreateScriptBuffers();
    return m_ScriptBuffers;
}

void AudioManager::CreateScriptBuffers()
{
    // Kit threads ask too: the buffers are made once, under the lock.
    std::lock_guard<std::mutex> guard(m_ScriptBuffersLock);
    if (m_ScriptBuffers != nullptr || m_System == nullptr || mono_domain_get() == nullptr)
        return;
    unsigned length = 0;
    int outputs = 0, inputs = 0;
    m_System->getDSPBufferSize(&length, nullptr);
    m_System->getSoftwareFormat(nullptr, &outputs, &inputs);
    // The filter array must hold a whole mixer block at the larger channel count: 1024 frames with
    // 2 outputs and 6 inputs need 6144 floats.
    m_ScriptBuffers = new AudioScriptBuffers(4096, int(length) * std::max(outputs, inputs));
}

// ---------------------------------------------------------------------------
// The player loop

void AudioManagerFixedUpdate()
{
    // The player loop may run with no audio manager in the slot, and then this step does nothing.
    if (AudioManager* m = GetAudioManagerIfExists())
        m->FixedUpdate();
}

void AudioManagerUpdate()
{
    if (AudioManager* m = GetAudioManagerIfExists())
        m->Update();
}

void AudioManagerSetPause(bool paused)
{
    if (AudioManager* m = GetAudioManagerIfExists())
        m->SetPause(paused);
}
