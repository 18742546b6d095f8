#pragma once
// The global manager of sound: starts the audio kit, builds the four
// top-level channel groups, keeps the playing, paused and scheduled sources
// and the listeners, runs the frame and fixed-step updates, pauses with the
// application, and makes sounds and channels for clips.
#include <cstdint>
#include <mutex>
#include "Kits/SoundKit/SoundKit.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/EngineString.h"

namespace Rarod { class GameObject; }
using Rarod::GameObject;

// What the manager needs of a source and a listener (their components come
// with the sources); each embeds its list nodes.
struct AudioListNode
{
    AudioListNode* prev = nullptr;
    AudioListNode* next = nullptr;
    void* owner = nullptr;
    bool IsLinked() const { return prev != nullptr; }
    void Unlink()
    {
        if (prev == nullptr)
            return;
        prev->next = next;
        next->prev = prev;
        prev = next = nullptr;
    }
};

class AudioSourceLink
{
public:
    // A source gone leaves the manager's lists.
    virtual ~AudioSourceLink()
    {
        playingNode.Unlink();
        scheduleNode.Unlink();
    }
    virtual bool IsPlaying() = 0;
    virtual void Pause() = 0;
    virtual void PauseOneShots() = 0;
    virtual void ResumeOneShots() = 0;
    virtual void Play(double time) = 0;
    virtual bool HasPendingDelay() const = 0;
    virtual void SetPendingDelay(bool pending) = 0;
    virtual void ShiftScheduledDelays(uint64_t frames) = 0;
    virtual bool IsPausedBySource() const = 0;
    virtual SoundKit::Channel GetChannel() = 0;
    virtual void FrameUpdate() = 0;
    virtual void FixedFrameUpdate() = 0;
    virtual void Cleanup() = 0;
    virtual void Reawake() = 0;

    AudioListNode playingNode{nullptr, nullptr, this};
    AudioListNode scheduleNode{nullptr, nullptr, this};
    double scheduledTime = 0.0;
};

class AudioListenerLink
{
public:
    virtual ~AudioListenerLink() { listenerNode.Unlink(); }
    virtual void FrameUpdate() = 0;
    virtual void FixedFrameUpdate() = 0;
    virtual void AttachFilters() = 0;
    AudioListNode listenerNode{nullptr, nullptr, this};
};

// An intrusive list head: a sentinel node.
struct AudioList
{
    AudioList() { head.prev = head.next = &head; }
    bool Empty() const { return head.next == &head; }
    void PushBack(AudioListNode& node)
    {
        node.Unlink();
        node.prev = head.prev;
        node.next = &head;
        head.prev->next = &node;
        head.prev = &node;
    }
    void Clear()
    {
        while (!Empty())
            head.next->Unlink();
    }
    AudioListNode head;
};

// The two managed float arrays lent to script callbacks, each pinned.
class AudioScriptBuffers
{
public:
    AudioScriptBuffers(int readerFloats, int filterFloats);
    ~AudioScriptBuffers();
    // The array with its length word set to floats (at most its made length).
    MonoArray* LendReader(int floats);
    MonoArray* LendFilter(int floats);
    int ReaderCapacity() const { return m_ReaderFloats; }
    int FilterCapacity() const { return m_FilterFloats; }

private:
    MonoArray* m_Reader;
    MonoArray* m_Filter;
    uint32_t m_ReaderHandle;
    uint32_t m_FilterHandle;
    int m_ReaderFloats;
    int m_FilterFloats;
};

class AudioManager : public GlobalGameManager
{
    RAROD_DECLARE_CLASS(AudioManager, GlobalGameManager)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    AudioManager(MemLabelId label, ObjectCreationMode mode);
    ~AudioManager() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    bool InitAudioKit();
    bool SetupOutput();
    bool CheckKitResult(SoundKit::Result result, const char* prefix);
    void Reinitialize();
    void ShutdownAudioKit();
    void SetPause(bool pause);
    void ProcessScheduledSources();
    void Update();
    void FixedUpdate();

    SoundKit::Sound* CreateSound(const void* nameOrData, uint32_t mode, SoundKit::CreateSoundExInfo* info,
                                 bool useHardware);
    SoundKit::Channel PlaySound(SoundKit::Sound* sound, bool paused);
    void SetListenerAttributes(const SoundKit::Vector& position, const SoundKit::Vector& velocity,
                               const SoundKit::Vector& up, const SoundKit::Vector& forward);
    static int ChooseUpdateMode(GameObject& gameObject);

    void AddListener(AudioListenerLink& listener);
    void RemoveListener(AudioListenerLink& listener);
    AudioListenerLink* GetFirstListener();
    void AddPlayingSource(AudioSourceLink& source, bool paused);
    void ScheduleSource(AudioSourceLink& source, double time);
    void RemoveSource(AudioSourceLink& source);

    // Made once, on whichever thread asks first.
    AudioScriptBuffers* GetScriptBuffers();
    void CreateScriptBuffers();

    SoundKit::System* GetSystem() const { return m_System; }
    SoundKit::ChannelGroup* GetGroupFXIgnoreVol() const { return m_FXIgnoreVol; }
    SoundKit::ChannelGroup* GetGroupFXUseVol() const { return m_FXUseVol; }
    SoundKit::ChannelGroup* GetGroupNoFXIgnoreVol() const { return m_NoFXIgnoreVol; }
    SoundKit::ChannelGroup* GetGroupNoFXUseVol() const { return m_NoFXUseVol; }
    SoundKit::ChannelGroup* GetMasterGroup() const { return m_MasterGroup; }
    const EngineString& GetLastKitErrorText() const { return m_LastErrorText; }
    SoundKit::Result GetLastKitError() const { return m_LastError; }
    bool IsPaused() const { return m_IsPaused; }
    uint64_t GetTotalPausedTime() const { return m_TotalPausedTime; }
    int GetSpeakerModeInUse() const { return m_SpeakerModeInUse; }
    int GetDriverSpeakerMode() const { return m_DriverSpeakerMode; }

    float m_Volume;
    float m_RolloffScale;
    float m_SpeedOfSound;
    float m_DopplerFactor;
    int32_t m_DefaultSpeakerMode;
    int m_DSPBufferSize;
    bool m_DisableAudio;

private:
    void StoreKitError(SoundKit::Result result);
    static SoundKit::Result DeviceChangedCallback(SoundKit::System* system, int type, void*, void*);
    SoundKit::Result CreateGroup(const char* name, SoundKit::ChannelGroup** group);
    template <class Visit>
    void ForEachLiveSource(Visit&& visit);

    float m_AppliedVolume;
    bool m_IsPaused;
    AudioList m_Playing;
    AudioList m_Paused;
    AudioList m_Listeners;
    AudioList m_Scheduled;
    SoundKit::System* m_System;
    SoundKit::ChannelGroup* m_MasterGroup;
    SoundKit::ChannelGroup* m_FXIgnoreVol;
    SoundKit::ChannelGroup* m_FXUseVol;
    SoundKit::ChannelGroup* m_NoFXIgnoreVol;
    SoundKit::ChannelGroup* m_NoFXUseVol;
    int m_SpeakerModeInUse;
    unsigned m_DriverCaps;
    int m_DriverSpeakerMode;
    EngineString m_LastErrorText;
    SoundKit::Result m_LastError;
    AudioScriptBuffers* m_ScriptBuffers;
    std::mutex m_ScriptBuffersLock;
    uint64_t m_DSPClockAtPause;
    uint64_t m_TotalPausedTime;
};

AudioManager& GetAudioManager();
AudioManager* GetAudioManagerIfExists();
const char* AudioKitErrorText(SoundKit::Result result);

// The kit's memory callbacks: 16-byte aligned blocks under the kit's label.
void* AudioKitAlloc(unsigned size, unsigned type);
void* AudioKitRealloc(void* pointer, unsigned size, unsigned type);
void AudioKitFree(void* pointer, unsigned type);

// The kit's 3D rolloff callback, installed at start-up (the sources' own).
void SetAudioRolloffCallback(SoundKit::RolloffCallback callback);

// The player loop's audio steps; nothing without the manager.
void AudioManagerFixedUpdate();
void AudioManagerUpdate();
void AudioManagerSetPause(bool paused);
